// kv-yayin hazirla against the previous release: the change list and its
// JSON, the dry run, and the guard rails that stop the easy mistakes.
#include <algorithm>
#include <functional>
#include <map>

#include "common/metin.hpp"
#include "release/base64.hpp"
#include "release/imzala.hpp"
#include "yayin/bicim.hpp"
#include "yayin_ortam.hpp"

namespace kv::test {
namespace {

using yayin::Degisiklik;
using yayin::HazirlaOzeti;
using yayin::HazirlaSecenekleri;
using yayin::Rapor;

// Every file below `kok` with its bytes and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> resim(const fs::path& kok) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> r;
  if (!fs::exists(kok)) return r;
  for (const auto& e : fs::recursive_directory_iterator(kok)) {
    r[e.path().lexically_relative(kok).string()] = {
        e.is_regular_file() ? dosya_icerigi(e.path()) : "<klasör>", e.last_write_time()};
  }
  return r;
}

// Release 1 of a small game, then the edits of release 2 in its folder.
struct IkiSurum : YayinOrtami {
  IkiSurum() {
    yaz("oyun.exe", "v1");
    yaz("veri/büyük.pck", std::string(300000, 'b'));
    yaz("veri/sabit.dat", "sabit");
    yaz("veri/silinecek.dat", "eski içerik");
    yaz("ayar.cfg", "varsayılan");
    HazirlaSecenekleri s = secenekler("1.0");
    s.ilk = {"ayar.cfg"};
    hazirla_tamam(s);

    std::string b(300000, 'b');
    b[150000] = 'c';  // one byte of a large pack
    yaz("veri/büyük.pck", b);
    yaz("oyun.exe", "v2 daha uzun");
    yaz("veri/yeni dosya.txt", "yeni");
    fs::remove(oyun / "veri/silinecek.dat");
    yaz("ayar.cfg", "yeni varsayılan");  // "ilk": installed copies stay
  }

  HazirlaSecenekleri ikinci() const {
    HazirlaSecenekleri s = secenekler("2.0");
    s.ilk = {"ayar.cfg"};
    return s;
  }
};

TEST(Degisiklik, ListsAddedChangedRemovedByDownloadCost) {
  IkiSurum o;
  HazirlaSecenekleri s = o.ikinci();
  s.liste = o.kok / "liste.json";
  HazirlaOzeti ozet;
  Rapor r;
  ASSERT_TRUE(o.hazirla(s, ozet, r)) << satirlar(r.hatalar);

  using T = Degisiklik::Tur;
  const struct {
    T tur;
    const char* yol;
    uint64_t indirilen;
  } beklenen[] = {
      {T::degisen, "veri/büyük.pck", 300000}, {T::degisen, "oyun.exe", 12},
      {T::eklenen, "veri/yeni dosya.txt", 4}, {T::degisen, "ayar.cfg", 0},
      {T::kalkan, "veri/silinecek.dat", 0},
  };
  ASSERT_EQ(ozet.degisiklikler.size(), std::size(beklenen)) << satirlar(r.bilgi);
  for (size_t i = 0; i < std::size(beklenen); ++i) {
    const Degisiklik& c = ozet.degisiklikler[i];
    EXPECT_EQ(c.tur, beklenen[i].tur) << beklenen[i].yol;
    EXPECT_EQ(c.yol, beklenen[i].yol);
    EXPECT_EQ(c.indirilen, beklenen[i].indirilen) << c.yol;
  }
  EXPECT_EQ(ozet.degisiklikler[0].onceki_ozet, sha256(std::string(300000, 'b')));
  EXPECT_EQ(ozet.degisiklikler[4].onceki_boyut, std::string("eski içerik").size());
  EXPECT_EQ(ozet.yeni_dosya, 3u);
  EXPECT_EQ(ozet.yeni_bayt, 300000u + 12 + 4);
  EXPECT_EQ(ozet.kalkan_dosya, 1u);

  // The printed list, costliest first, and the total a player downloads.
  const std::string cikti = satirlar(r.bilgi);
  const size_t pck = cikti.find("değişen  293.0 KiB  veri/büyük.pck");
  const size_t eklenen = cikti.find("eklenen  4 bayt");
  const size_t kalkan = cikti.find("kalkan   -          veri/silinecek.dat");
  EXPECT_NE(pck, std::string::npos) << cikti;
  EXPECT_NE(eklenen, std::string::npos) << cikti;
  EXPECT_NE(kalkan, std::string::npos) << cikti;
  EXPECT_TRUE(pck < eklenen && eklenen < kalkan) << cikti;
  EXPECT_NE(cikti.find("'ilk': kurulu kopyaya dokunulmaz"), std::string::npos) << cikti;
  EXPECT_NE(cikti.find("yeni ya da değişen: 3 dosya, 300016 bayt"), std::string::npos) << cikti;

  const std::string json = dosya_icerigi(s.liste);
  EXPECT_EQ(json, yayin::degisiklik_json(ozet));
  for (const std::string& parca :
       {std::string("\"surum\": \"2.0\""), std::string("\"sira\": 2"),
        std::string("\"kuru\": false"),
        std::string("\"onceki\": {\"surum\": \"1.0\", \"sira\": 1}"),
        std::string("\"indirilecek_bayt\": 300016"),
        std::string("{\"tur\": \"degisen\", \"yol\": \"veri/büyük.pck\", \"boyut\": 300000"),
        std::string("{\"tur\": \"eklenen\", \"yol\": \"veri/yeni dosya.txt\", \"boyut\": 4, "
                    "\"ozet\": \"") +
            sha256("yeni") + "\", \"ilk\": false, \"indirilen\": 4, \"oyuncular\": [{\"sira\": 1, "
                             "\"butun\": 4, \"fark\": null, \"dilim\": null, \"indirilen\": 4}]}",
        std::string("{\"tur\": \"kalkan\", \"yol\": \"veri/silinecek.dat\", \"onceki_boyut\": 12"),
        std::string("\"bildirim\": \"") + o.isaretci().bildirim + "\""}) {
    EXPECT_NE(json.find(parca), std::string::npos) << parca << "\n" << json;
  }
  // The object, onceki, the one earlier release, the hints, five changes and
  // the previous release's player for each of the four that are not removals.
  EXPECT_EQ(std::count(json.begin(), json.end(), '{'), 13);
}

TEST(Degisiklik, DryRunWritesNothingAndTellsTheSame) {
  IkiSurum o;
  const auto once = resim(o.yayin);
  const auto oyun_once = resim(o.oyun);
  HazirlaSecenekleri s = o.ikinci();
  s.kuru = true;
  s.liste = o.kok / "kuru.json";
  HazirlaOzeti kuru;
  Rapor r;
  ASSERT_TRUE(o.hazirla(s, kuru, r)) << satirlar(r.hatalar);
  EXPECT_EQ(resim(o.yayin), once) << "the tree is byte-identical, no temporary file";
  EXPECT_EQ(resim(o.oyun), oyun_once);
  EXPECT_NE(satirlar(r.bilgi).find("kuru çalışma: hiçbir şey yazılmadı"), std::string::npos);
  EXPECT_NE(dosya_icerigi(s.liste).find("\"kuru\": true"), std::string::npos);
  EXPECT_EQ(kuru.yazilan_govde, 4u);  // büyük.pck, oyun.exe, yeni dosya.txt, ayar.cfg

  // The real run then does and reports exactly what the dry run said.
  s.kuru = false;
  HazirlaOzeti gercek;
  Rapor g;
  ASSERT_TRUE(o.hazirla(s, gercek, g)) << satirlar(g.hatalar);
  EXPECT_EQ(gercek.bildirim, kuru.bildirim);
  EXPECT_EQ(gercek.yazilan_govde, kuru.yazilan_govde);
  EXPECT_EQ(gercek.yazilan_bayt, kuru.yazilan_bayt);
  std::string kuru_json = yayin::degisiklik_json(kuru);
  kuru_json.replace(kuru_json.find("\"kuru\": true"), 12, "\"kuru\": false");
  EXPECT_EQ(yayin::degisiklik_json(gercek), kuru_json);
  EXPECT_EQ(o.isaretci().bildirim, kuru.bildirim);

  // A dry run of a new tree creates no folder at all.
  YayinOrtami yeni;
  yeni.yaz("a.txt", "a");
  HazirlaSecenekleri y = yeni.secenekler();
  y.kuru = true;
  yeni.hazirla_tamam(y);
  EXPECT_FALSE(fs::exists(yeni.yayin));
}

// A private key as PKCS#8 DER, from its PEM.
std::string der(const std::string& pem) {
  std::string govde;
  for (std::string_view satir : bol(pem, '\n')) {
    if (!satir.empty() && satir[0] != '-') govde += satir;
  }
  std::vector<unsigned char> b;
  EXPECT_TRUE(base64_coz(govde, b));
  return std::string(b.begin(), b.end());
}

struct Korkuluk {
  const char* ad;
  std::function<void(IkiSurum&, HazirlaSecenekleri&)> kur;
  std::vector<std::string> beklenen;                          // each in the faults
  std::function<void(IkiSurum&, HazirlaSecenekleri&)> cikis;  // the way out; then it succeeds
};

TEST(Degisiklik, GuardRailsRefuseAndTheirWayOutWorks) {
  const std::string baska_pem = Imzalayici::yeni()->ozel_pem();
  const Korkuluk durumlar[] = {
      {"oyunda PEM özel anahtar",
       [&](IkiSurum& o, HazirlaSecenekleri&) { o.yaz("araclar/ozel_anahtar.pem", baska_pem); },
       {"araclar/ozel_anahtar.pem", "özel anahtar içeriyor", "PEM 'BEGIN PRIVATE KEY'",
        "oyun klasöründen çıkarın"},
       [](IkiSurum& o, HazirlaSecenekleri&) { fs::remove(o.oyun / "araclar/ozel_anahtar.pem"); }},
      // In a large file, split across the read blocks of 1 MiB.
      {"büyük dosyanın içinde, blok sınırında",
       [](IkiSurum& o, HazirlaSecenekleri&) {
         std::string v(3 << 20, 'v');
         const std::string ek = "\n-----BEGIN EC PRIVATE KEY-----\nMHcCAQEE\n";
         v.replace((1 << 20) - 12, ek.size(), ek);
         o.yaz("veri/arşiv.pck", v);
       },
       {"veri/arşiv.pck", "PEM 'BEGIN EC PRIVATE KEY'"},
       [](IkiSurum& o, HazirlaSecenekleri&) { fs::remove(o.oyun / "veri/arşiv.pck"); }},
      {"oyunda DER özel anahtar",
       [&](IkiSurum& o, HazirlaSecenekleri&) { o.yaz("veri/anahtar.bin", der(baska_pem)); },
       {"veri/anahtar.bin", "DER özel anahtar"},
       [](IkiSurum& o, HazirlaSecenekleri&) { fs::remove(o.oyun / "veri/anahtar.bin"); }},
      {"imza anahtarının kopyası",
       [](IkiSurum& o, HazirlaSecenekleri&) {
         fs::copy_file(o.anahtar.ozel_yol, o.oyun / "yedek.txt");
       },
       {"yedek.txt", "imza anahtarının kopyası"},
       [](IkiSurum& o, HazirlaSecenekleri&) { fs::remove(o.oyun / "yedek.txt"); }},
      {"işaretçisiz ağaç",
       [](IkiSurum& o, HazirlaSecenekleri& s) { s.yayin = o.kok / "yazim hatasi"; },
       {"yazim hatasi", "böyle bir klasör yok", "--ilk-yayin"},
       [](IkiSurum&, HazirlaSecenekleri& s) { s.ilk_yayin = true; }},
      {"işaretçili ağaçta --ilk-yayin",
       [](IkiSurum&, HazirlaSecenekleri& s) { s.ilk_yayin = true; },
       {"--ilk-yayin", "zaten bir yayın var (sürüm 1.0, sıra 1)"},
       [](IkiSurum&, HazirlaSecenekleri& s) { s.ilk_yayin = false; }},
      {"hiçbir şey değişmiyor",
       [](IkiSurum& o, HazirlaSecenekleri& s) {
         HazirlaSecenekleri iki = o.ikinci();
         o.hazirla_tamam(iki);
         s.surum = "2.0";
       },
       {"hiçbir dosyayı değiştirmiyor", "sürüm 2.0, sıra 2", "sürümü de aynı", "--zorla"},
       [](IkiSurum&, HazirlaSecenekleri& s) { s.zorla = true; }},
      {"aynı sürüm başka içerik",
       [](IkiSurum&, HazirlaSecenekleri& s) { s.surum = "1.0"; },
       {"--surum 1.0", "sürümü de bu, ama dosyalar farklı (5 değişiklik)", "--zorla"},
       [](IkiSurum&, HazirlaSecenekleri& s) { s.zorla = true; }},
      {"launcher'ın anahtarı değil",
       [](IkiSurum&, HazirlaSecenekleri& s) {
         s.beklenen_anahtar = Imzalayici::yeni()->acik_anahtar();
       },
       {"--anahtar", "--anahtar-hex ile verilen anahtar", "reddederdi"},
       [](IkiSurum& o, HazirlaSecenekleri& s) { s.beklenen_anahtar = o.acik; }},
  };
  for (const Korkuluk& c : durumlar) {
    IkiSurum o;
    HazirlaSecenekleri s = o.ikinci();
    c.kur(o, s);
    const std::string isaretci = o.isaretci_metni();
    const auto agac = resim(s.yayin);
    HazirlaOzeti ozet;
    Rapor r;
    EXPECT_FALSE(o.hazirla(s, ozet, r)) << c.ad;
    const std::string hatalar = satirlar(r.hatalar);
    for (const std::string& b : c.beklenen) {
      EXPECT_NE(hatalar.find(b), std::string::npos) << c.ad << ": '" << b << "' in\n" << hatalar;
    }
    EXPECT_EQ(o.isaretci_metni(), isaretci) << c.ad;
    EXPECT_EQ(resim(s.yayin), agac) << c.ad << ": nothing written";

    c.cikis(o, s);
    Rapor r2;
    EXPECT_TRUE(o.hazirla(s, ozet, r2)) << c.ad << "\n" << satirlar(r2.hatalar);
  }
}

// Key-like text that is not private-key material is published.
TEST(Degisiklik, PublicKeysAndCertificatesAreNotKeys) {
  YayinOrtami o;
  o.yaz("sertifika.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
  o.yaz("acik.pem", "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----\n");
  o.yaz("belge.txt", "PRIVATE KEY----- alone, and -----BEGIN without an end");
  o.yaz("der.bin", std::string("\x30\x03\x02\x01\x01", 5));
  o.hazirla_tamam(o.secenekler());
}

TEST(Degisiklik, NameRefusalsNameTheRuleAndShowTheInvisible) {
  const struct {
    const char* ad;
    std::string yol;
    std::vector<std::string> beklenen;
  } durumlar[] = {
      {"sonda boşluk", "Veri/harita ", {"Veri/harita\\x20:", "'harita\\x20' boşlukla bitiyor"}},
      {"klasör sonunda boşluk", "Ses /a.ogg", {"Ses\\x20:", "boşlukla bitiyor"}},
      {"sonda nokta", "notlar.", {"notlar.:", "'notlar.' noktayla bitiyor"}},
      {"yasak karakter", "a?b.txt", {"a?b.txt:", "'?' karakterine izin vermez"}},
      {"denetim karakteri", "a\tb.txt", {"a\\x09b.txt:", "'\\x09' karakterine"}},
      {"aygıt adı", "ses/Com3.ogg", {"ses/Com3.ogg:", "'Com3.ogg': Com3 Windows'ta aygıt adı"}},
      {"uzun yol", std::string(241, 'u'), {"yol 241 karakter; launcher en çok 240"}},
      {"UTF-8 değil", "ad\xfe.txt", {"ad\\xfe.txt:", "UTF-8 değil"}},
  };
  for (const auto& c : durumlar) {
    YayinOrtami o;
    dosya_yaz(o.oyun / "iyi.txt", "1");
    const fs::path p = o.oyun / c.yol;
    fs::create_directories(p.parent_path());
    dosya_yaz(p, "x");
    HazirlaOzeti ozet;
    Rapor r;
    EXPECT_FALSE(o.hazirla(o.secenekler(), ozet, r)) << c.ad;
    const std::string hatalar = satirlar(r.hatalar);
    EXPECT_EQ(r.hatalar.size(), 1u) << c.ad << "\n" << hatalar;
    for (const std::string& b : c.beklenen) {
      EXPECT_NE(hatalar.find(b), std::string::npos) << c.ad << ": '" << b << "' in\n" << hatalar;
    }
    EXPECT_EQ(hatalar.find("CON, PRN, AUX") == std::string::npos, c.yol != "ses/Com3.ogg")
        << c.ad << ": only the broken rule is named\n"
        << hatalar;
  }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// A rename that only changes case and a settings file that lost its "ilk"
// mark cost nothing to download, yet both are listed; the lost mark warns,
// since players' own settings would be overwritten.
TEST(Degisiklik, CaseRenamesAndLostIlkMarksAreShown) {
  YayinOrtami o;
  o.yaz("Veri/Harita.pck", "harita");
  o.yaz("ayar.cfg", "a=1");
  HazirlaSecenekleri s = o.secenekler("1.0");
  s.ilk = {"ayar.cfg"};
  o.hazirla_tamam(s);
  fs::rename(o.oyun / "Veri/Harita.pck", o.oyun / "Veri/harita.pck");
  HazirlaOzeti ozet;
  Rapor r;
  ASSERT_TRUE(o.hazirla(o.secenekler("1.1"), ozet, r)) << satirlar(r.hatalar);
  ASSERT_EQ(ozet.degisiklikler.size(), 2u);
  EXPECT_EQ(ozet.yeni_bayt, 0u);
  const std::string cikti = satirlar(r.bilgi);
  EXPECT_NE(cikti.find("Veri/harita.pck (6 -> 6 bayt; içerik aynı; önceki adı Veri/Harita.pck)"),
            std::string::npos)
      << cikti;
  EXPECT_NE(cikti.find("ayar.cfg (3 -> 3 bayt; içerik aynı; artık 'ilk' değil)"), std::string::npos)
      << cikti;
  EXPECT_NE(satirlar(r.uyarilar).find("ayar.cfg: önceki yayında 'ilk' idi"), std::string::npos)
      << satirlar(r.uyarilar);
  const std::string json = yayin::degisiklik_json(ozet);
  EXPECT_NE(json.find("\"onceki_yol\": \"Veri/Harita.pck\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"ilk\": false, \"indirilen\": 0"), std::string::npos) << json;
}

}  // namespace
}  // namespace kv::test
