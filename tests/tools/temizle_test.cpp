// kv-yayin temizle: after pruning, a launcher on any of the last N releases
// can still install; what only older releases named is gone; and nothing at
// all is deleted when the tree or its history cannot be trusted.
#include <functional>
#include <set>

#include "release/imzala.hpp"
#include "yayin/bicim.hpp"
#include "yayin_ortam.hpp"

namespace kv::test {
namespace {

using yayin::Rapor;
using yayin::TemizleOzeti;
using yayin::TemizleSecenekleri;

std::set<std::string> dosyalar(const fs::path& kok) {
  std::set<std::string> s;
  for (const auto& e : fs::recursive_directory_iterator(kok)) {
    if (e.is_regular_file()) s.insert(e.path().lexically_relative(kok).string());
  }
  return s;
}

// Five releases: a file common to all, one that changes every release, one
// that only releases 1 and 5 carry (the same content), and one file per
// release.
struct BesYayin : YayinOrtami {
  std::vector<std::string> isaretciler;  // each release's pointer, as published

  BesYayin() {
    yaz("ortak.dat", std::string(2000, 'o'));
    for (int i = 1; i <= 5; ++i) {
      yaz("degisen.txt", "sürüm " + std::to_string(i));
      yaz("tek/" + std::to_string(i) + ".bin", std::string(100 * i, 'a' + i));
      if (i > 1) fs::remove(oyun / "tek" / (std::to_string(i - 1) + ".bin"));
      if (i == 1 || i == 5) yaz("geri gelen.dat", "1 ve 5");
      if (i == 2) fs::remove(oyun / "geri gelen.dat");
      hazirla_tamam(secenekler("1." + std::to_string(i)));
      isaretciler.push_back(isaretci_metni());
    }
  }

  TemizleSecenekleri secenek(unsigned tut) const {
    TemizleSecenekleri s;
    s.yayin = yayin;
    s.anahtar = acik;
    s.tut = tut;
    return s;
  }

  // Release i's pointer body signed again with the sequence number `sira`.
  std::string imzali(int i, uint64_t sira) const {
    std::string m = isaretciler[i - 1];
    m = m.substr(0, m.find("imza "));
    const std::string eski = "sira " + std::to_string(i) + "\n";
    m.replace(m.find(eski), eski.size(), "sira " + std::to_string(sira) + "\n");
    std::string imzali;
    EXPECT_TRUE(yayin::imzala(*Imzalayici::pem_yukle(dosya_icerigi(anahtar.ozel_yol)), m, imzali));
    return imzali;
  }

  // Whether a launcher on release i (1-based) can install it from the tree.
  bool kurulabilir(int i) const {
    const fs::path son = yayin / "windows" / "son.txt";
    const std::string simdiki = dosya_icerigi(son);
    dosya_yaz(son, isaretciler[i - 1]);
    Rapor r;
    bool tamam = denetle(r);
    dosya_yaz(son, simdiki);
    return tamam;
  }
};

TEST(Temizle, KeepsWhatTheLastReleasesNeedAndRemovesTheRest) {
  BesYayin y;
  const auto once = dosyalar(y.yayin);

  // The dry run lists exactly what the real run then deletes.
  TemizleSecenekleri s = y.secenek(3);
  s.kuru = true;
  TemizleOzeti kuru;
  Rapor rk;
  ASSERT_TRUE(yayin::temizle(s, kuru, rk)) << satirlar(rk.hatalar);
  EXPECT_EQ(dosyalar(y.yayin), once);
  std::set<std::string> listelenen;
  for (const std::string& b : rk.bilgi) {
    if (b.rfind("  silinecek: ", 0) == 0 && b.find(" (") != std::string::npos) {
      listelenen.insert(b.substr(13, b.find(" (") - 13));
    }
  }

  s.kuru = false;
  TemizleOzeti o;
  Rapor r;
  ASSERT_TRUE(yayin::temizle(s, o, r)) << satirlar(r.hatalar);
  EXPECT_EQ(o.tutulan, (std::vector<uint64_t>{5, 4, 3}));
  for (int i = 3; i <= 5; ++i) EXPECT_TRUE(y.kurulabilir(i)) << "release " << i;
  for (int i = 1; i <= 2; ++i) EXPECT_FALSE(y.kurulabilir(i)) << "release " << i;

  std::set<std::string> giden;
  const auto sonra = dosyalar(y.yayin);
  for (const std::string& f : once) {
    if (!sonra.count(f)) giden.insert(f);
  }
  EXPECT_EQ(giden, listelenen);
  // Releases 1 and 2: two manifests, two history entries, their own
  // "degisen" and "tek" bodies; "geri gelen.dat" stays for release 5.
  EXPECT_EQ(o.silinen_bildirim, 2u);
  EXPECT_EQ(o.silinen_gecmis, 2u);
  EXPECT_EQ(o.silinen_govde, 4u);
  EXPECT_EQ(kuru.silinen_govde, o.silinen_govde);
  EXPECT_EQ(kuru.silinen_bayt, o.silinen_bayt);
  EXPECT_TRUE(fs::exists(y.govde_yolu(sha256("1 ve 5"))));
  EXPECT_FALSE(fs::exists(y.govde_yolu(sha256(std::string(100, 'b')))));
  EXPECT_FALSE(fs::exists(y.yayin / "windows" / "gecmis" / "0000000002.txt"));

  // Run again: nothing more goes; with --tut 1 only the current release stays.
  Rapor r2;
  ASSERT_TRUE(yayin::temizle(s, o, r2)) << satirlar(r2.hatalar);
  EXPECT_EQ(o.silinen_govde + o.silinen_bildirim, 0u);
  ASSERT_TRUE(yayin::temizle(y.secenek(1), o, r2)) << satirlar(r2.hatalar);
  EXPECT_TRUE(y.kurulabilir(5));
  EXPECT_FALSE(y.kurulabilir(4));
}

// A tree published before the history existed: its older manifests are not
// known to be old, so they and their bodies stay.
TEST(Temizle, UnknownManifestsStayWhenTheHistoryIsShort) {
  BesYayin y;
  fs::remove_all(y.yayin / "windows" / "gecmis");
  TemizleOzeti o;
  Rapor r;
  ASSERT_TRUE(yayin::temizle(y.secenek(3), o, r)) << satirlar(r.hatalar);
  EXPECT_EQ(o.silinen_govde + o.silinen_bildirim, 0u);
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(y.kurulabilir(i)) << i;
  EXPECT_NE(satirlar(r.bilgi).find("geçmişin bilmediği bildirimler"), std::string::npos);
}

struct Guvensiz {
  const char* ad;
  std::function<void(BesYayin&, TemizleSecenekleri&)> boz;
  std::vector<std::string> beklenen;
};

TEST(Temizle, DeletesNothingWhenTheTreeCannotBeTrusted) {
  const Guvensiz durumlar[] = {
      {"başka anahtar",
       [](BesYayin&, TemizleSecenekleri& s) { s.anahtar = Imzalayici::yeni()->acik_anahtar(); },
       {"windows/son.txt", "doğrulanamadı"}},
      {"işaretçi yok",
       [](BesYayin& y, TemizleSecenekleri&) { fs::remove(y.yayin / "windows" / "son.txt"); },
       {"son.txt"}},
      {"başkasının imzaladığı geçmiş kaydı",
       [](BesYayin& y, TemizleSecenekleri&) {
         const std::string m = y.isaretciler[0];
         std::string sahte;
         ASSERT_TRUE(yayin::imzala(*Imzalayici::yeni(), m.substr(0, m.find("imza ")), sahte));
         dosya_yaz(y.yayin / "windows" / "gecmis" / "0000000001.txt", sahte);
       },
       {"windows/gecmis/0000000001.txt", "IMZA TUTMUYOR"}},
      {"adıyla uyuşmayan geçmiş kaydı",
       [](BesYayin& y, TemizleSecenekleri&) {
         dosya_yaz(y.yayin / "windows" / "gecmis" / "0000000009.txt", y.isaretciler[4]);
         fs::remove(y.yayin / "windows" / "gecmis" / "0000000001.txt");
       },
       {"0000000009.txt", "sıra 5"}},
      {"tutulan bildirim eksik",
       [](BesYayin& y, TemizleSecenekleri&) {
         Isaretci i;
         std::string h;
         ASSERT_TRUE(isaretci_coz(y.isaretciler[3], y.acik.data(), "windows", i, h));
         fs::remove(y.bildirim_yolu(i.bildirim));
       },
       {"sıra 4 (1.4)", "okunamadı"}},
      {"tutulan bildirim değişmiş",
       [](BesYayin& y, TemizleSecenekleri&) {
         Isaretci i;
         std::string h;
         ASSERT_TRUE(isaretci_coz(y.isaretciler[4], y.acik.data(), "windows", i, h));
         dosya_yaz(y.bildirim_yolu(i.bildirim), dosya_icerigi(y.bildirim_yolu(i.bildirim)) + "x");
       },
       {"sıra 5 (1.5)", "tutmuyor"}},
      {"--tut 0", [](BesYayin&, TemizleSecenekleri& s) { s.tut = 0; }, {"--tut en az 1"}},
      // The history and the live pointer disagree: which releases were live
      // is not known.
      {"yayına çıkmamış kayıt",
       [](BesYayin& y, TemizleSecenekleri&) {
         dosya_yaz(y.yayin / "windows" / "gecmis" / "0000000006.txt", y.imzali(1, 6));
       },
       {"windows/gecmis/0000000006.txt: sırası (6)", "(5) büyük"}},
      {"geri alınmış işaretçi",
       [](BesYayin& y, TemizleSecenekleri&) {
         dosya_yaz(y.yayin / "windows" / "son.txt", y.isaretciler[3]);
       },
       {"windows/gecmis/0000000005.txt: sırası (5)"}},
      {"aynı sırada başka işaretçi",
       [](BesYayin& y, TemizleSecenekleri&) {
         dosya_yaz(y.yayin / "windows" / "son.txt", y.imzali(2, 5));
       },
       {"windows/gecmis/0000000005.txt: yayındaki windows/son.txt ile aynı sırada (5)"}},
      {"geçmişte olmayan işaretçi",
       [](BesYayin& y, TemizleSecenekleri&) {
         fs::remove(y.yayin / "windows" / "gecmis" / "0000000005.txt");
       },
       {"windows/son.txt: yayındaki sıra 5 (1.5) geçmişte yok", "0000000005.txt"}},
  };
  for (const Guvensiz& c : durumlar) {
    BesYayin y;
    TemizleSecenekleri s = y.secenek(2);
    c.boz(y, s);
    const auto once = dosyalar(y.yayin);
    TemizleOzeti o;
    Rapor r;
    EXPECT_FALSE(yayin::temizle(s, o, r)) << c.ad;
    EXPECT_EQ(dosyalar(y.yayin), once) << c.ad;
    const std::string hatalar = satirlar(r.hatalar);
    for (const std::string& b : c.beklenen) {
      EXPECT_NE(hatalar.find(b), std::string::npos) << c.ad << ": '" << b << "' in\n" << hatalar;
    }
    EXPECT_NE(hatalar.find("hiçbir dosya silinmedi"), std::string::npos) << c.ad;
  }
}

// Files the tool did not name are never deleted.
TEST(Temizle, LeavesForeignFiles) {
  BesYayin y;
  dosya_yaz(y.yayin / "dosya" / "notlar.txt", "yayıncının notu");
  const std::string govde = sha256(std::string(100, 'b'));  // release 1 only
  dosya_yaz(y.yayin / "dosya" / govde.substr(0, 2) / (govde + ".tmp"), "yarım");
  dosya_yaz(y.yayin / "windows" / "bildirim" / "BENIOKU.txt", "not");

  TemizleOzeti o;
  Rapor r;
  ASSERT_TRUE(yayin::temizle(y.secenek(1), o, r)) << satirlar(r.hatalar);
  EXPECT_TRUE(fs::exists(y.yayin / "dosya" / "notlar.txt"));
  EXPECT_TRUE(fs::exists(y.yayin / "dosya" / govde.substr(0, 2) / (govde + ".tmp")));
  EXPECT_TRUE(fs::exists(y.yayin / "windows" / "bildirim" / "BENIOKU.txt"));
  EXPECT_FALSE(fs::exists(y.govde_yolu(govde)));
  EXPECT_TRUE(y.kurulabilir(5));
  EXPECT_FALSE(y.kurulabilir(4));
  EXPECT_NE(satirlar(r.uyarilar).find("BENIOKU.txt"), std::string::npos) << satirlar(r.uyarilar);
}

// A preparation whose pointer never went live (here put back by hand, as
// after a failure before the pointer's rename) is not a release: the next
// preparation removes its entry, so pruning keeps the release that was live
// until then.
TEST(Temizle, KeepsTheReleaseThatWasLiveBeforeAnUnpublishedOne) {
  BesYayin y;
  y.yaz("degisen.txt", "hiç yayına çıkmadı");
  auto s = y.secenekler("1.10");
  s.sira = 10;
  y.hazirla_tamam(s);
  dosya_yaz(y.yayin / "windows" / "son.txt", y.isaretciler[4]);

  // Meanwhile the history does not end with the live pointer: nothing goes.
  TemizleOzeti o;
  Rapor r;
  const auto once = dosyalar(y.yayin);
  EXPECT_FALSE(yayin::temizle(y.secenek(2), o, r));
  EXPECT_NE(satirlar(r.hatalar).find("windows/gecmis/0000000010.txt"), std::string::npos)
      << satirlar(r.hatalar);
  EXPECT_EQ(dosyalar(y.yayin), once);

  y.yaz("degisen.txt", "sürüm 11");
  s = y.secenekler("1.11");
  s.sira = 11;
  yayin::HazirlaOzeti ho;
  Rapor rh;
  ASSERT_TRUE(yayin::hazirla(s, ho, rh)) << satirlar(rh.hatalar);
  EXPECT_NE(satirlar(rh.uyarilar).find("windows/gecmis/0000000010.txt: sırası (10)"),
            std::string::npos)
      << satirlar(rh.uyarilar);
  EXPECT_FALSE(fs::exists(y.yayin / "windows" / "gecmis" / "0000000010.txt"));

  Rapor r2;
  ASSERT_TRUE(yayin::temizle(y.secenek(2), o, r2)) << satirlar(r2.hatalar);
  EXPECT_EQ(o.tutulan, (std::vector<uint64_t>{11, 5}));
  EXPECT_TRUE(y.kurulabilir(5));
  EXPECT_TRUE(fs::exists(y.yayin / "windows" / "gecmis" / "0000000005.txt"));
}

}  // namespace
}  // namespace kv::test
