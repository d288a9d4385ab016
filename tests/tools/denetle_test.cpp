// kv-yayin denetle: a published tree tampered in any way the launcher would
// notice is reported, naming what is wrong.
#include <functional>

#include "release/imzala.hpp"
#include "yayin/bicim.hpp"
#include "yayin_ortam.hpp"

namespace kv::test {
namespace {

using yayin::Rapor;

// A release with four files, one of them an "ilk" settings file.
struct Yayinlanmis : YayinOrtami {
  Yayinlanmis() {
    yaz("oyun.exe", "launcher");
    yaz("veri/harita.dat", std::string(5000, 'h'));
    yaz("veri/ses bankası.bnk", "ses");
    yaz("ayar.cfg", "a=1");
    auto s = secenekler("3.0");
    s.ilk = {"ayar.cfg"};
    hazirla_tamam(s);
  }

  // Writes `bildirim` by its digest and a pointer to it signed by `imzalayan`.
  void yeniden_yayinla(const std::string& bildirim, const std::string& surum,
                       const Imzalayici& imzalayan) const {
    Isaretci i;
    i.surum = surum;
    i.sira = 2;
    i.bildirim = sha256(bildirim);
    i.boyut = static_cast<uint32_t>(bildirim.size());
    i.zaman = "z";
    dosya_yaz(bildirim_yolu(i.bildirim), bildirim);
    std::string metin;
    ASSERT_TRUE(yayin::imzala(imzalayan, yayin::isaretci_govdesi("windows", i), metin));
    dosya_yaz(yayin / "windows" / "son.txt", metin);
  }

  std::unique_ptr<Imzalayici> kendi_anahtari() const {
    return Imzalayici::pem_yukle(dosya_icerigi(anahtar.ozel_yol));
  }
};

struct Bozma {
  const char* ad;
  std::function<void(Yayinlanmis&)> boz;
  std::vector<std::string> beklenen;  // each must appear in the faults
};

TEST(Denetle, PassesAnUntouchedTree) {
  Yayinlanmis y;
  Rapor r;
  yayin::DenetimOzeti o;
  EXPECT_TRUE(yayin::denetle(y.yayin, y.acik, o, r)) << satirlar(r.hatalar);
  EXPECT_TRUE(r.hatalar.empty());
  EXPECT_EQ(o.surum, "3.0");
  EXPECT_EQ(o.dosya, 4u);
  EXPECT_EQ(o.bayt, 8u + 5000 + 3 + 3);
}

TEST(Denetle, FindsTampering) {
  const std::string harita = sha256(std::string(5000, 'h'));
  const Bozma durumlar[] = {
      {"gövdede bir bayt değişti",
       [&](Yayinlanmis& y) {
         std::string g = dosya_icerigi(y.govde_yolu(harita));
         g[2500] ^= 1;
         dosya_yaz(y.govde_yolu(harita), g);
       },
       {"dosya/" + harita.substr(0, 2) + "/" + harita, "veri/harita.dat", "tutmuyor"}},
      {"gövde eksik",
       [&](Yayinlanmis& y) { fs::remove(y.govde_yolu(harita)); },
       {harita, "veri/harita.dat", "eksik"}},
      {"gövde kısaldı",
       [&](Yayinlanmis& y) { fs::resize_file(y.govde_yolu(harita), 4999); },
       {harita, "boyutu 4999"}},
      {"gövde yerinde bağlantı",
       [&](Yayinlanmis& y) {
         fs::rename(y.govde_yolu(harita), y.kok / "tasindi");
         fs::create_symlink(y.kok / "tasindi", y.govde_yolu(harita));
       },
       {harita, "düz dosya değil"}},
      {"bildirim imzadan sonra değişti",
       [](Yayinlanmis& y) {
         fs::path b = y.bildirim_yolu(y.isaretci().bildirim);
         std::string m = dosya_icerigi(b);
         m.replace(m.find("ses bankası"), 3, "SES");
         dosya_yaz(b, m);
       },
       {"Bildirim özeti imzalı sürüm bilgisiyle uyuşmuyor"}},
      {"bildirime satır eklendi",
       [](Yayinlanmis& y) {
         fs::path b = y.bildirim_yolu(y.isaretci().bildirim);
         dosya_yaz(b, dosya_icerigi(b) + "dosya " + std::string(64, 'a') + " 1 ek.dat\n");
       },
       {"boyutu", "büyük"}},
      {"bildirim eksik",
       [](Yayinlanmis& y) { fs::remove(y.bildirim_yolu(y.isaretci().bildirim)); },
       {"windows/bildirim/"}},
      {"işaretçi başka anahtarla imzalı",
       [](Yayinlanmis& y) {
         std::string m = y.isaretci_metni();
         std::string yeni;
         ASSERT_TRUE(yayin::imzala(*Imzalayici::yeni(), m.substr(0, m.find("imza ")), yeni));
         dosya_yaz(y.yayin / "windows" / "son.txt", yeni);
       },
       {"windows/son.txt", "IMZA TUTMUYOR"}},
      {"işaretçide sıra değişti",
       [](Yayinlanmis& y) {
         std::string m = y.isaretci_metni();
         m.replace(m.find("sira 1\n"), 7, "sira 9\n");
         dosya_yaz(y.yayin / "windows" / "son.txt", m);
       },
       {"IMZA TUTMUYOR"}},
      {"işaretçi yok",
       [](Yayinlanmis& y) { fs::remove(y.yayin / "windows" / "son.txt"); },
       {"son.txt"}},
      // Correctly signed, yet refused by the launcher's checks after the digest.
      {"bildirim biçimi bozuk",
       [](Yayinlanmis& y) {
         y.yeniden_yayinla(
             "KvYAMA 1\nplatform windows\nsurum 3.1\ndosya " + sha256("x") + " 1 a:b\n", "3.1",
             *y.kendi_anahtari());
       },
       {"Bildirim reddedildi: bildirim satiri gecersiz"}},
      {"sürüm ve ilk satırı",
       [](Yayinlanmis& y) {
         y.yeniden_yayinla(
             "KvYAMA 1\nplatform windows\nsurum 3.2\nilk " + sha256("x") + " 1 bin/eklenti.dll\n",
             "3.3", *y.kendi_anahtari());
       },
       {"3.2", "3.3", "'ilk' satırı yalnız ayar dosyası olabilir: bin/eklenti.dll",
        "dosya/" + sha256("x").substr(0, 2)}},
      // Names the run writes itself, as a folder at the top, or a folder
      // where a file's download is written.
      {"launcher'ın kendi adları",
       [](Yayinlanmis& y) {
         const std::string x = "dosya " + sha256("x") + " 1 ";
         y.yeniden_yayinla("KvYAMA 1\nplatform windows\nsurum 3.4\n" + x + ".yama_durum/a\n" + x +
                               "Veri.pak\n" + x + "veri.PAK.yeni/not.txt\n" + x + "b.yeni\n",
                           "3.4", *y.kendi_anahtari());
       },
       {"Bildirim reddedildi: bu ad launcher'ın kendi dosyalarına ayrılmış: .yama_durum/a",
        "Bildirim reddedildi: bu ad launcher'ın kendi dosyalarına ayrılmış: veri.PAK.yeni/not.txt",
        "Bildirim reddedildi: bu ad launcher'ın kendi dosyalarına ayrılmış: b.yeni"}},
  };
  for (const Bozma& c : durumlar) {
    Yayinlanmis y;
    c.boz(y);
    Rapor r;
    EXPECT_FALSE(y.denetle(r)) << c.ad;
    const std::string hatalar = satirlar(r.hatalar);
    for (const std::string& b : c.beklenen) {
      EXPECT_NE(hatalar.find(b), std::string::npos) << c.ad << ": '" << b << "' in\n" << hatalar;
    }
  }
}

TEST(Denetle, ListsEveryFaultyBody) {
  Yayinlanmis y;
  for (const char* icerik : {"launcher", "ses"}) fs::remove(y.govde_yolu(sha256(icerik)));
  dosya_yaz(y.govde_yolu(sha256("a=1")), "a=2");
  Rapor r;
  EXPECT_FALSE(y.denetle(r));
  EXPECT_EQ(r.hatalar.size(), 3u) << satirlar(r.hatalar);
}

TEST(Denetle, RefusesAnotherKey) {
  Yayinlanmis y;
  std::array<unsigned char, 64> baska = Imzalayici::yeni()->acik_anahtar();
  Rapor r;
  yayin::DenetimOzeti o;
  EXPECT_FALSE(yayin::denetle(y.yayin, baska, o, r));
  EXPECT_NE(satirlar(r.hatalar).find("IMZA TUTMUYOR"), std::string::npos) << satirlar(r.hatalar);
}

}  // namespace
}  // namespace kv::test
