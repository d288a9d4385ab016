// kv-yayin denetle --url: a server set up as the guide says passes; servers
// that break what the launcher relies on are each named for their fault.
// nginx with the guide's template and variants of it, and the test patch
// server for HTTPS and for faults nginx cannot be told to make.
#include <functional>

#include "common/metin.hpp"
#include "nginx_ortam.hpp"
#include "release/dilim.hpp"
#include "release/fark_listesi.hpp"
#include "sunucu_istemci.hpp"
#include "yayin_ortam.hpp"

namespace kv::test {
namespace {

using yayin::Rapor;
using yayin::UrlDenetimSecenekleri;

// A small release whose bodies are all in the sample.
struct SunucuYayini : YayinOrtami {
  explicit SunucuYayini(const fs::path& agac = {}) {
    if (!agac.empty()) yayin = agac;
    yaz("QorvanLauncher.exe", "MZ launcher");
    yaz("veri/harita.pck", std::string(70000, 'h'));
    yaz("veri/ses bankası.bnk", "ses");
    yaz("ayar.cfg", "a=1");
    auto s = secenekler("4.2");
    s.ilk = {"ayar.cfg"};
    hazirla_tamam(s);
    // nginx's workers run as nobody when it starts as root.
    fs::permissions(kok, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  }

  bool denetle_url(const std::string& taban, Rapor& r, bool hepsi = false,
                   const std::string& sertifika = "") const {
    UrlDenetimSecenekleri s;
    s.taban = taban;
    s.anahtar = acik;
    s.hepsi = hepsi;
    s.test_sertifikasi = sertifika;
    yayin::DenetimOzeti o;
    return yayin::denetle_url(s, o, r);
  }

  std::string harita() const { return sha256(std::string(70000, 'h')); }
};

// Serves the tree with the guide's nginx template, changed by `yapilandir`
// when it is set, and checks the server: it passes when `beklenen` is empty,
// otherwise its faults hold each of `beklenen`.
void nginx_ile_denetle(const char* ad, const SunucuYayini& y,
                       const std::function<bool(std::string&)>& yapilandir,
                       const std::vector<std::string>& beklenen, Rapor& r) {
  const int port = bos_port();
  ASSERT_NE(port, 0);
  std::string yapilandirma = nginx_sablonu(y.yayin, port);
  if (yapilandir) {
    ASSERT_TRUE(yapilandir(yapilandirma)) << ad << ": template changed";
  }
  const fs::path calisma = y.kok / "nginx";
  Nginx nginx(calisma, yapilandirma, port);
  ASSERT_TRUE(nginx.basladi) << ad << "\n" << dosya_icerigi(calisma / "error.log");
  const bool tamam = y.denetle_url("http://127.0.0.1:" + std::to_string(port), r, true);
  const std::string hatalar = satirlar(r.hatalar);
  EXPECT_EQ(tamam, beklenen.empty()) << ad << "\n" << hatalar;
  for (const std::string& b : beklenen) {
    EXPECT_NE(hatalar.find(b), std::string::npos) << ad << ": '" << b << "' in\n" << hatalar;
  }
}

struct NginxDurumu {
  const char* ad;
  // Changes the filled template; false when the template no longer has what it changes.
  std::function<bool(std::string&)> yapilandir;
  std::function<void(SunucuYayini&)> boz;  // changes the tree
  std::vector<std::string> beklenen;       // each in the faults; none: it passes
};

TEST(DenetleUrl, NginxTemplatePassesAndEachWrongServerIsNamed) {
  if (!nginx_var()) GTEST_SKIP() << "nginx is not installed (scripts/paketler.sh installs it)";
  const std::string son_blogu =
      "location = /windows/son.txt {\n      limit_except GET { deny all; }";
  const NginxDurumu durumlar[] = {
      {"kılavuzun şablonu", nullptr, nullptr, {}},
      {"Range yok",
       [](std::string& c) { return degistir(c, "max_ranges 1;", "max_ranges 0;"); },
       nullptr,
       {"Range: bytes=", "200 ile bütün dosya geldi", "bayt aralıklarını desteklemiyor"}},
      {"işaretçi önbellekte",
       [](std::string& c) {
         return degistir(c, "add_header Cache-Control \"no-cache\" always;",
                         "add_header Cache-Control \"public, max-age=600\" always;");
       },
       nullptr,
       {"windows/son.txt: önbelleğe alınabilir (Cache-Control: public, max-age=600)"}},
      {"işaretçide Cache-Control yok",
       [](std::string& c) {
         return degistir(c, "add_header Cache-Control \"no-cache\" always;", "");
       },
       nullptr,
       {"windows/son.txt: Cache-Control başlığı yok"}},
      {"işaretçi yönlendiriliyor",
       [&](std::string& c) {
         return degistir(c, son_blogu,
                         "location = /windows/son.txt {\n      return 302 /yeni/windows/son.txt;");
       },
       nullptr,
       {"windows/son.txt", "HTTP 302", "yönlendirme (", "/yeni/windows/son.txt)",
        "launcher yönlendirme izlemez"}},
      {"gövdeler yönlendiriliyor",
       [](std::string& c) {
         return degistir(c, "location /dosya/ {\n      limit_except GET { deny all; }",
                         "location /dosya/ {\n      return 301 https://cdn.example.com$uri;");
       },
       nullptr,
       {"veri/harita.pck", "HTTP 301", "https://cdn.example.com/dosya/"}},
      {"yanlış gövde",
       nullptr,
       [](SunucuYayini& y) {
         std::string g(70000, 'h');
         g[1234] = 'x';
         dosya_yaz(y.govde_yolu(y.harita()), g);
       },
       {"veri/harita.pck", "içeriği özetiyle tutmuyor"}},
      {"kısa gövde",
       nullptr,
       [](SunucuYayini& y) { fs::resize_file(y.govde_yolu(y.harita()), 100); },
       {"veri/harita.pck", "100 bayt geldi, bildirimde 70000"}},
      {"yüklenmemiş gövde",
       nullptr,
       [](SunucuYayini& y) { fs::remove(y.govde_yolu(sha256("ses"))); },
       {"veri/ses bankası.bnk", "HTTP 404", "sunucuda yok"}},
      {"sınırı aşan işaretçi",
       nullptr,
       [](SunucuYayini& y) {
         dosya_yaz(y.yayin / "windows" / "son.txt", y.isaretci_metni() + std::string(5000, '#'));
       },
       {"windows/son.txt", "yanit beklenenden buyuk", "launcher'ın sınırını aşıyor"}},
      {"işaretçiden büyük bildirim",
       nullptr,
       [](SunucuYayini& y) {
         const fs::path b = y.bildirim_yolu(y.isaretci().bildirim);
         dosya_yaz(b, dosya_icerigi(b) + "dosya " + std::string(64, 'a') + " 1 ek.dat\n");
       },
       {"windows/bildirim/", "yanit beklenenden buyuk"}},
      {"yüklenmemiş bildirim",
       nullptr,
       [](SunucuYayini& y) { fs::remove(y.bildirim_yolu(y.isaretci().bildirim)); },
       {"windows/bildirim/", "HTTP 404"}},
  };
  for (const NginxDurumu& c : durumlar) {
    SunucuYayini y;
    if (c.boz) c.boz(y);
    Rapor r;
    nginx_ile_denetle(c.ad, y, c.yapilandir, c.beklenen, r);
    if (c.beklenen.empty()) {
      const std::string bilgi = satirlar(r.bilgi);
      EXPECT_NE(bilgi.find("gövde: 4/4 indirilip özetlendi"), std::string::npos) << bilgi;
      EXPECT_NE(bilgi.find("Cache-Control: no-cache"), std::string::npos) << bilgi;
    }
  }
}

// Two releases of a pack with the hints beside it: the template serves the
// index, the list and the patches; a server or tree that loses or garbles one
// is named.
TEST(DenetleUrl, IpuclariSunuluyorVeBozuklukAdlandiriliyor) {
  if (!nginx_var()) GTEST_SKIP() << "nginx is not installed (scripts/paketler.sh installs it)";
  struct Durum {
    const char* ad;
    std::function<bool(std::string&)> yapilandir;
    std::function<void(SunucuYayini&, const std::string&)> boz;  // with the pack's digest
    std::vector<std::string> beklenen;
  } durumlar[] = {
      {"kılavuzun şablonu", nullptr, nullptr, {}},
      {"fark/ sunulmuyor",
       [](std::string& c) { return degistir(c, "location /fark/ {", "location /farklar/ {"); },
       nullptr,
       {"fark/", "HTTP 404", "sunucuda yok"}},
      {"yalan söyleyen dizin",
       nullptr,
       [](SunucuYayini& y, const std::string& o) {
         const fs::path d = y.yayin / fs::path(dilim_dizini_yolu(o));
         std::string m = dosya_icerigi(d);
         m[100] ^= 1;
         dosya_yaz(d, m);
       },
       {".dilim: dilimleri gövdeninkilerle tutmuyor"}},
      {"bozuk fark",
       nullptr,
       [](SunucuYayini& y, const std::string& o) {
         std::vector<FarkGirdisi> l;
         std::string hata;
         fark_listesi_coz(dosya_icerigi(y.yayin / fs::path(fark_listesi_yolu(o))), o, 1300000, l,
                          hata);
         dosya_yaz(y.yayin / fs::path(fark_yolu(l.at(0).fark_ozet)), std::string(10, 'x'));
       },
       {"boyutu ya da özeti listedekiyle tutmuyor"}},
  };
  for (const Durum& c : durumlar) {
    SunucuYayini y;
    std::string paket(1300000, '\0');
    uint32_t x = 5;
    for (char& b : paket) b = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    y.yaz("veri/paket.pck", paket);
    auto s = y.secenekler("4.3");
    s.fark_seviyesi = 3;
    y.hazirla_tamam(s);
    paket[5000] ^= 1;
    y.yaz("veri/paket.pck", paket);
    s = y.secenekler("4.4");
    s.fark_seviyesi = 3;
    y.hazirla_tamam(s);
    if (c.boz) c.boz(y, sha256(paket));
    Rapor r;
    nginx_ile_denetle(c.ad, y, c.yapilandir, c.beklenen, r);
    if (c.beklenen.empty()) {
      EXPECT_NE(satirlar(r.bilgi).find("ipuçları: indirilen gövdelerin dilim dizinleri"),
                std::string::npos)
          << satirlar(r.bilgi);
      EXPECT_TRUE(r.uyarilar.empty() || satirlar(r.uyarilar).find(".dilim") == std::string::npos)
          << satirlar(r.uyarilar);
    }
  }
}

// The test patch server sends no Cache-Control at all; every case here also
// expects that fault, beside its own.
struct SunucuDurumu {
  const char* ad;
  const char* ariza;  // fault rules, or empty
  bool https;
  bool sertifika;  // trust the server's own certificate
  std::vector<std::string> beklenen;
};

TEST(DenetleUrl, TestServerFaultsAndCertificates) {
  const std::string klasor = benzersiz();
  SunucuYayini y(sunucu_kok() / klasor);
  const SunucuDurumu durumlar[] = {
      {"https, güvenilen sertifika", "", true, true, {"Cache-Control başlığı yok"}},
      {"https, güvenilmeyen sertifika",
       "",
       true,
       false,
       {"sunucu sertifikasi dogrulanamadi", "sistemin güvendiği bir köke"}},
      {"Range'i yok sayan", "tam", false, false, {"200 ile bütün dosya geldi"}},
      {"Content-Range'siz 206",
       "araliksiz",
       false,
       false,
       {"sunucu devam istegini karsilamadi (HTTP 206)", "Content-Range: bytes N-SON/BOYUT"}},
      {"yanlış Content-Range başı",
       "aralik_kay=1",
       false,
       false,
       {"sunucu devam istegini karsilamadi (HTTP 206)"}},
      {"her şeyi yönlendiren",
       "yonlendir",
       false,
       false,
       {"windows/son.txt", "HTTP 302", "launcher yönlendirme izlemez"}},
      {"sunucu hatası", "durum=503", false, false, {"windows/son.txt", "HTTP 503"}},
  };
  for (const SunucuDurumu& c : durumlar) {
    std::string taban = daralt(c.https ? sunucu_https() : sunucu_http());
    if (*c.ariza) taban += daralt(ariza(c.ariza));
    taban += "/" + klasor + "/";
    Rapor r;
    EXPECT_FALSE(y.denetle_url(taban, r, false, c.sertifika ? sunucu_sertifikasi().string() : ""))
        << c.ad;
    const std::string hatalar = satirlar(r.hatalar);
    for (const std::string& b : c.beklenen) {
      EXPECT_NE(hatalar.find(b), std::string::npos) << c.ad << ": '" << b << "' in\n" << hatalar;
    }
    if (std::string(c.ad) == "https, güvenilen sertifika") {
      EXPECT_EQ(r.hatalar.size(), 1u) << "the certificate is trusted: only the header\n" << hatalar;
    }
  }
}

TEST(DenetleUrl, RefusesAddressesTheLauncherRefuses) {
  SunucuYayini y;
  for (const char* taban : {"http://yama.example.com/", "ftp://127.0.0.1/", "https://a@b.com/",
                            "https://yama.example.com/?x=1"}) {
    Rapor r;
    EXPECT_FALSE(y.denetle_url(taban, r)) << taban;
    EXPECT_NE(satirlar(r.hatalar).find("launcher bu adresi kabul etmez"), std::string::npos)
        << taban << "\n"
        << satirlar(r.hatalar);
  }
}

}  // namespace
}  // namespace kv::test
