// kv-yayin hazirla: what it writes is judged by the launcher's own parsers;
// what it refuses leaves the published pointer alone.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>

#include "release/imzala.hpp"
#include "yayin/bicim.hpp"
#include "yayin_ortam.hpp"

namespace kv::test {
namespace {

using yayin::HazirlaOzeti;
using yayin::HazirlaSecenekleri;
using yayin::Rapor;

// The game folder of the main case: the launcher at the top, Turkish names
// with spaces, deep folders, an empty file, a settings file, two paths with
// the same content, a file of several read blocks and enough small files to
// keep every hashing thread busy.
std::map<std::string, std::string> ornek_oyun() {
  std::map<std::string, std::string> d = {
      {"QorvanLauncher.exe", "MZ launcher"},
      {"Kovrax_Release.exe", "MZ oyun"},
      {"Veri/Şehir haritası.dat", "harita"},
      {"Veri/alt klasör/derin/çok derin/ğüşiöç ÇĞİÖŞÜ.bin", "derin"},
      {"boş.txt", ""},
      {"ayarlar/oyun.cfg", "ses=5\n"},
      {"B.txt", "aynı içerik"},
      {"a.txt", "aynı içerik"},
      {"büyük.pck", std::string(3 * 1024 * 1024 + 17, 'x')},
  };
  for (int i = 0; i < 150; ++i) d["kucuk/" + std::to_string(i) + ".dat"] = std::to_string(i * 7);
  return d;
}

TEST(Hazirla, WritesWhatTheLauncherAccepts) {
  YayinOrtami o;
  const auto oyun = ornek_oyun();
  uint64_t toplam = 0;
  for (const auto& [yol, icerik] : oyun) {
    o.yaz(yol, icerik);
    toplam += icerik.size();
  }
  HazirlaSecenekleri s = o.secenekler("2.4.1-rc_1");
  s.ilk = {"Ayarlar/OYUN.cfg"};  // matched as Windows would, case aside
  s.zorunlu = true;
  s.zaman = "1 Mart 2025 10:00";
  HazirlaOzeti ozet = o.hazirla_tamam(s);

  Isaretci i = o.isaretci();
  EXPECT_EQ(i.surum, "2.4.1-rc_1");
  EXPECT_EQ(i.sira, 1u);
  EXPECT_TRUE(i.zorunlu);
  EXPECT_EQ(i.zaman, "1 Mart 2025 10:00");

  Bildirim b = o.bildirim();
  ASSERT_EQ(b.dosyalar.size(), oyun.size());
  EXPECT_TRUE(std::is_sorted(b.dosyalar.begin(), b.dosyalar.end(),
                             [](const Dosya& x, const Dosya& y) { return x.yol < y.yol; }));
  EXPECT_EQ(b.dosyalar.front().yol, "B.txt");  // byte order: 'B' < 'K' < 'Q' < 'a'
  for (const Dosya& d : b.dosyalar) {
    ASSERT_TRUE(oyun.count(d.yol)) << d.yol;
    const std::string& icerik = oyun.at(d.yol);
    EXPECT_EQ(d.ozet, sha256(icerik)) << d.yol;
    EXPECT_EQ(d.boyut, icerik.size()) << d.yol;
    EXPECT_EQ(d.ilk, d.yol == "ayarlar/oyun.cfg") << d.yol;
    EXPECT_EQ(dosya_icerigi(o.govde_yolu(d.ozet)), icerik) << d.yol;
  }

  EXPECT_EQ(ozet.sira, 1u);
  EXPECT_EQ(ozet.bildirim, i.bildirim);
  EXPECT_EQ(ozet.dosya, oyun.size());
  EXPECT_EQ(ozet.bayt, toplam);
  EXPECT_EQ(ozet.yeni_dosya, oyun.size());
  EXPECT_EQ(ozet.yazilan_govde, oyun.size() - 1);  // a.txt and B.txt share one body

  // No temporary file is left for the upload to pick up.
  for (const auto& e : fs::recursive_directory_iterator(o.yayin)) {
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }
  Rapor r;
  EXPECT_TRUE(o.denetle(r)) << satirlar(r.hatalar);
}

TEST(Hazirla, NextReleaseCountsWhatPlayersDownload) {
  YayinOrtami o;
  o.yaz("oyun.exe", "v1");
  o.yaz("veri/sabit.dat", std::string(1000, 's'));
  o.yaz("veri/silinecek.dat", "eski");
  o.yaz("ayar.cfg", "varsayılan");
  HazirlaSecenekleri s = o.secenekler("1.0");
  s.ilk = {"ayar.cfg"};
  o.hazirla_tamam(s);
  s.ilk_yayin = false;
  const std::string sabit_govde = sha256(std::string(1000, 's'));
  const auto sabit_zaman = fs::last_write_time(o.govde_yolu(sabit_govde));

  o.yaz("oyun.exe", "v2 daha uzun");  // changed
  o.yaz("veri/yeni.dat", "yeni");     // added
  fs::remove(o.oyun / "veri/silinecek.dat");
  o.yaz("ayar.cfg", "yeni varsayılan");  // an "ilk" file a player already has
  s.surum = "1.1";
  HazirlaOzeti ozet = o.hazirla_tamam(s);

  EXPECT_EQ(o.isaretci().sira, 2u);
  EXPECT_EQ(ozet.yeni_dosya, 2u);
  EXPECT_EQ(ozet.yeni_bayt, std::string("v2 daha uzun").size() + 4);
  EXPECT_EQ(ozet.kalkan_dosya, 1u);
  EXPECT_EQ(ozet.yazilan_govde, 3u);  // oyun.exe, yeni.dat, ayar.cfg
  EXPECT_EQ(fs::last_write_time(o.govde_yolu(sabit_govde)), sabit_zaman)
      << "a present, correct body is not rewritten";

  // A damaged body is found and rewritten by the next run.
  dosya_yaz(o.govde_yolu(sabit_govde), std::string(1000, 't'));
  s.surum = "1.2";
  s.sira = 40;
  s.zorla = true;  // the game folder is unchanged
  Rapor r;
  ASSERT_TRUE(o.hazirla(s, ozet, r)) << satirlar(r.hatalar);
  EXPECT_EQ(ozet.yazilan_govde, 1u);
  EXPECT_EQ(o.isaretci().sira, 40u);
  Rapor d;
  EXPECT_TRUE(o.denetle(d)) << satirlar(d.hatalar);
}

struct Red {
  const char* ad;
  std::function<void(YayinOrtami&, HazirlaSecenekleri&)> kur;
  std::vector<std::string> beklenen;  // each must appear in the faults
};

// Every refusal runs against a tree that already holds release 1: the
// failed run must leave its pointer and its single manifest as they were.
TEST(Hazirla, RefusesWithAMessageAndKeepsThePointer) {
  const Red durumlar[] = {
      {"yasak karakter",
       [](YayinOrtami& o, HazirlaSecenekleri&) { o.yaz("Veri/kötü:ad.txt", "x"); },
       {"Veri/kötü:ad.txt"}},
      {"ayrılmış ad",
       [](YayinOrtami& o, HazirlaSecenekleri&) { o.yaz("ses/AUX.tar.gz", "x"); },
       {"ses/AUX.tar.gz"}},
      {"sonu noktalı klasör",
       [](YayinOrtami& o, HazirlaSecenekleri&) { o.yaz("klasör./x.txt", "x"); },
       {"klasör.:"}},
      {"UTF-8 olmayan ad",
       [](YayinOrtami& o, HazirlaSecenekleri&) {
         dosya_yaz(o.oyun / std::string("ad\xff.txt"), "x");
       },
       {"ad\\xff.txt"}},
      {"dosya bağlantısı",
       [](YayinOrtami& o, HazirlaSecenekleri&) {
         fs::create_symlink(o.oyun / "oyun.exe", o.oyun / "kisayol.exe");
       },
       {"kisayol.exe", "bağlantı"}},
      {"klasör bağlantısı",
       [](YayinOrtami& o, HazirlaSecenekleri&) {
         fs::create_directory_symlink(o.kok, o.oyun / "dis");
       },
       {"dis:", "bağlantı"}},
      {"FIFO",
       [](YayinOrtami& o, HazirlaSecenekleri&) {
         ASSERT_EQ(::mkfifo((o.oyun / "boru").c_str(), 0600), 0);
       },
       {"boru:", "düz dosya değil"}},
      {"harf farkıyla aynı yol",
       [](YayinOrtami& o, HazirlaSecenekleri&) {
         o.yaz("Veri/Şehir.txt", "1");
         o.yaz("veri/şEHIR.txt", "2");
       },
       {"Veri/Şehir.txt", "veri/şEHIR.txt"}},
      {"aynı adda dosya ve klasör",
       [](YayinOrtami& o, HazirlaSecenekleri&) {
         o.yaz("Ses", "dosya");
         o.yaz("ses/a.ogg", "klasörde");
       },
       {"Ses:", "ses/"}},
      {"launcher'ın durum dosyası",
       [](YayinOrtami& o, HazirlaSecenekleri&) { o.yaz(".yama_durum", "sira 3"); },
       {".yama_durum"}},
      {"indirme artığı",
       [](YayinOrtami& o, HazirlaSecenekleri&) { o.yaz("veri/a.dat.yeni", "yarım"); },
       {"veri/a.dat.yeni"}},
      {"launcher'ın adları klasör olarak",
       [](YayinOrtami& o, HazirlaSecenekleri&) {
         o.yaz(".yama_durum/x.txt", "x");
         o.yaz("Launcher.log/y", "y");
         o.yaz("oyun.exe.eski/z", "z");
       },
       {".yama_durum/x.txt: launcher'ın oyun klasöründe kendi kullandığı ad",
        "Launcher.log/y: launcher'ın", "oyun.exe.eski/z: launcher'ın"}},
      {"dosya adı ve .yeni olan klasör",
       [](YayinOrtami& o, HazirlaSecenekleri&) {
         o.yaz("veri.pak", "paket");
         o.yaz("Veri.PAK.yeni/not.txt", "not");
       },
       {"Veri.PAK.yeni/not.txt: launcher'ın oyun klasöründe kendi kullandığı ad"}},
      {"ilk: launcher",
       [](YayinOrtami&, HazirlaSecenekleri& s) { s.ilk = {"oyun.exe"}; },
       {"--ilk oyun.exe", "'ilk'"}},
      {"ilk: klasördeki DLL",
       [](YayinOrtami& o, HazirlaSecenekleri& s) {
         o.yaz("bin/Motor.DLL", "x");
         s.ilk = {"bin/Motor.DLL"};
       },
       {"--ilk bin/Motor.DLL"}},
      {"ilk: oyunda yok",
       [](YayinOrtami&, HazirlaSecenekleri& s) { s.ilk = {"yok/ayar.cfg"}; },
       {"--ilk yok/ayar.cfg", "yok"}},
      {"sıra büyümüyor",
       [](YayinOrtami&, HazirlaSecenekleri& s) { s.sira = 1; },
       {"--sira 1", "mevcut sıra 1"}},
      {"başka anahtar",
       [](YayinOrtami& o, HazirlaSecenekleri& s) {
         s.anahtar = o.kok / "baska.pem";
         dosya_yaz(s.anahtar, Imzalayici::yeni()->ozel_pem());
       },
       {"windows/son.txt", "IMZA TUTMUYOR"}},
      {"okunamayan anahtar",
       [](YayinOrtami& o, HazirlaSecenekleri& s) { s.anahtar = o.kok / "yok.pem"; },
       {"--anahtar", "yok.pem"}},
      {"anahtar olmayan dosya",
       [](YayinOrtami& o, HazirlaSecenekleri& s) {
         s.anahtar = o.kok / "metin.pem";
         dosya_yaz(s.anahtar, "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
       },
       {"metin.pem", "P-256"}},
      {"anahtar oyun klasöründe",
       [](YayinOrtami& o, HazirlaSecenekleri& s) {
         s.anahtar = o.oyun / "ozel.pem";
         fs::copy_file(o.anahtar.ozel_yol, s.anahtar);
       },
       {"ozel.pem", "yayınlanırdı"}},
      {"geçersiz sürüm",
       [](YayinOrtami&, HazirlaSecenekleri& s) { s.surum = "2.0 beta"; },
       {"--surum '2.0 beta'"}},
      {"ASCII olmayan zaman",
       [](YayinOrtami&, HazirlaSecenekleri& s) { s.zaman = "1 Şubat"; },
       {"--zaman"}},
      // A pointer of exactly 4096 bytes while the manifest size has one digit:
      // the real size has more, so it cannot fit; refused before the manifest
      // is written.
      {"işaretçiye sığmayan zaman",
       [](YayinOrtami&, HazirlaSecenekleri& s) {
         const Isaretci i{s.surum, 2, std::string(64, '0'), 1, s.zorunlu, ""};
         const size_t imza_satiri = 5 + 88 + 1;
         s.zaman =
             std::string(4096 - imza_satiri - yayin::isaretci_govdesi("windows", i).size(), 'z');
       },
       {"isaretci cok buyuk"}},
      {"gövde yazılamıyor",
       [](YayinOrtami& o, HazirlaSecenekleri&) {
         o.yaz("yeni.dat", "yeni içerik");
         // The body's folder is taken by a file: writing fails after hashing.
         dosya_yaz(o.yayin / "dosya" / sha256("yeni içerik").substr(0, 2), "engel");
       },
       {"dosya/" + sha256("yeni içerik").substr(0, 2)}},
  };
  for (const Red& c : durumlar) {
    YayinOrtami o;
    o.yaz("oyun.exe", "v1");
    o.yaz("ayar.cfg", "a=1");
    o.hazirla_tamam(o.secenekler("1.0"));
    const std::string onceki = o.isaretci_metni();

    HazirlaSecenekleri s = o.secenekler("1.1");
    c.kur(o, s);
    HazirlaOzeti ozet;
    Rapor r;
    EXPECT_FALSE(o.hazirla(s, ozet, r)) << c.ad;
    const std::string hatalar = satirlar(r.hatalar);
    for (const std::string& b : c.beklenen) {
      EXPECT_NE(hatalar.find(b), std::string::npos) << c.ad << ": '" << b << "' in\n" << hatalar;
    }
    EXPECT_EQ(o.isaretci_metni(), onceki) << c.ad;
    size_t bildirimler = 0;
    for (const auto& e : fs::directory_iterator(o.yayin / "windows" / "bildirim")) {
      (void)e;
      ++bildirimler;
    }
    EXPECT_EQ(bildirimler, 1u) << c.ad;
  }
}

// All faults of a folder are listed in one run, not only the first.
TEST(Hazirla, ListsEveryRefusedPath) {
  YayinOrtami o;
  o.yaz("a<b.txt", "1");
  o.yaz("com1.log", "2");
  o.yaz("iyi.txt", "3");
  HazirlaOzeti ozet;
  Rapor r;
  EXPECT_FALSE(o.hazirla(o.secenekler(), ozet, r));
  ASSERT_EQ(r.hatalar.size(), 2u) << satirlar(r.hatalar);
  EXPECT_NE(r.hatalar[0].find("a<b.txt"), std::string::npos);
  EXPECT_NE(r.hatalar[1].find("com1.log"), std::string::npos);
  EXPECT_FALSE(fs::exists(o.yayin / "windows" / "son.txt"));
}

}  // namespace
}  // namespace kv::test
