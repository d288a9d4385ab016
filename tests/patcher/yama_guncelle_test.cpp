// The update run up to manifest acceptance, against the test patch server.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/metin.hpp"
#include "destek.hpp"
#include "patcher/yama.hpp"
#include "sunucu_istemci.hpp"
#include "yayin_kur.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Compared byte for byte, so the field order and the empty surum count. It fits a run on a Yama
// that has not accepted a manifest yet; a later run on the same object sends the surum it kept.
const std::string ILK_ILETI =
    "{\"t\":\"durum\",\"asama\":\"baglanti\",\"mesaj\":\"Sürüm bilgisi alınıyor…\",\"yuzde\":0,"
    "\"i\":0,\"n\":0,\"dosya\":\"\",\"surum\":\"\",\"launcher\":false}";
const std::string BASLADI = "basladi; launcher 0.1.0";

// The status that hata_bildir sends while no file is being handled.
std::string hata_iletisi(const std::string& metin, const std::string& surum = "") {
  // The text goes into the JSON without escaping, so metin must hold no double quote or backslash;
  // the refusals here quote with apostrophes. surum is the version the Yama already holds, not
  // that of the refused release.
  return "{\"t\":\"durum\",\"asama\":\"hata\",\"mesaj\":\"" + metin +
         "\",\"yuzde\":0,\"i\":0,\"n\":0,\"dosya\":\"\",\"surum\":\"" + surum +
         "\",\"launcher\":false}";
}

// Two ordinary entries of 4 and 3000 bytes and a third whose last field marks it as ilk. Later
// tests count on these sizes and this order.
test::Yayin ornek_yayin(uint64_t sira = 1) {
  test::Yayin y;
  y.surum = "1.0.0";
  y.sira = sira;
  y.dosyalar = {
      {"a.txt", "alfa"}, {"veri/b.bin", std::string(3000, 'b')}, {"ayar.cfg", "x=1\n", true}};
  return y;
}

// One install folder, one release tree on the server and one Yama that reads it.
struct Ortam {
  // The counters are copied when the message arrives, because the run goes on changing them and
  // their state at an early message could not be read afterwards.
  struct Ileti {
    std::string metin;
    uint64_t toplam_bayt, dosya_adedi;
  };

  fs::path kurulum;
  std::unique_ptr<test::YayinKurucu> yayin;
  YamaSecenekleri secenek;
  uint32_t saat = 0;
  std::vector<Ileti> iletiler;
  std::unique_ptr<Yama> yama;

  // The clock and the message callback capture this, so an Ortam has to stay where it was built: a
  // moved one would leave both pointing at the old object.
  explicit Ortam(const std::string& ad) {
    kurulum = test::yeni_klasor() / ad;
    fs::create_directories(kurulum);
    std::string klasor = test::benzersiz();
    fs::path kok = test::sunucu_kok();
    if (kok.empty()) {
      // Without the server fixture, keep the tree out of the working folder.
      ADD_FAILURE() << "KV_SUNUCU_KOK is not set: run through CTest";
      kok = kurulum.parent_path() / "sunucu-yok";
    }
    yayin = std::make_unique<test::YayinKurucu>(kok / klasor);
    secenek.taban_url = test::sunucu_http() + u"/" + genislet(klasor) + u"/";
    secenek.anahtar = yayin->anahtar();
    // Every message is a second after the last, so none is throttled away.
    secenek.saat = [this] { return saat += 1000; };
    secenek.bekleme_adimi_ms = 1;
    secenek.eszamanli_indirme = test::eszamanli_indirme();
    yama = std::make_unique<Yama>(
        test::u16(kurulum), test::u16(kurulum / "QorvanLauncher.exe"),
        [this](const std::string& m) {
          // Reads the counters through yama, which is still null while make_unique runs: this
          // relies on the Yama constructor sending no message.
          iletiler.push_back({m, yama->toplam_bayt, yama->dosya_adedi});
        },
        &secenek);
  }

  fs::path sunucu_dosyasi(const std::string& yol) const { return yayin->kok() / yol; }
  // The file is named after the digest taken when it was written. A case that changes its bytes
  // afterwards leaves both this name and the signed pointer as they were.
  fs::path bildirim_dosyasi(const test::BildirimBilgisi& b) const {
    return sunucu_dosyasi("windows/bildirim/" + b.ozet + ".txt");
  }

  std::vector<std::string> ileti_metinleri() const {
    std::vector<std::string> v;
    for (const auto& i : iletiler) v.push_back(i.metin);
    return v;
  }

  // The log's lines without their 20-byte time prefix.
  std::vector<std::string> satirlar() const {
    std::string icerik = test::dosya_icerigi(kurulum / "launcher.log");
    std::vector<std::string> v;
    static const std::regex onek(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
    size_t bas = 0;
    while (bas < icerik.size()) {
      size_t son = icerik.find("\r\n", bas);
      if (son == std::string::npos) {
        ADD_FAILURE() << "line without CR LF: " << icerik.substr(bas);
        break;
      }
      std::string satir = icerik.substr(bas, son - bas);
      // The prefix is ten characters of date, a space, eight of time and a space: 20. A shorter
      // line fails here but is still added whole, so the later comparison shows it.
      EXPECT_TRUE(satir.size() >= 20 && std::regex_match(satir.substr(0, 20), onek)) << satir;
      v.push_back(satir.size() >= 20 ? satir.substr(20) : satir);
      bas = son + 2;
    }
    return v;
  }

  // Folders are listed too, so an empty one left behind would show up. generic_string gives
  // forward slashes on both platforms.
  std::set<std::string> kurulum_icerigi() const {
    std::set<std::string> v;
    for (const auto& g : fs::recursive_directory_iterator(kurulum))
      v.insert(fs::relative(g.path(), kurulum).generic_string());
    return v;
  }
};

std::string oku(const fs::path& p) { return test::dosya_icerigi(p); }

// Each case prepares the server, runs the update once and expects the same outcome apart from the
// text: return value 1, two log lines, two messages, empty surum and dosyalar, and no new file
// except the log.
TEST(Guncelle, RefusalsBeforeAcceptanceReportTheExactTextAndWriteNothing) {
  struct Durum {
    const char* ad;
    std::string durum_dosyasi;  // ".yama_durum" before the run; empty: none
    std::function<void(Ortam&)> hazirla;
    std::string hata;
  };
  // The sample release with one more entry at `yol`, a name the launcher keeps.
  auto ayrilmis = [](const char* ad, std::string yol) {
    // The path is captured by value because hazirla runs after this helper has returned. It
    // appears in the expected text with its case as published.
    return Durum{ad, "",
                 [yol](Ortam& o) {
                   test::Yayin y = ornek_yayin();
                   y.dosyalar.push_back({yol, "x"});
                   o.yayin->yayinla(y);
                 },
                 "Bildirim reddedildi: bu ad launcher'ın kendi dosyalarına ayrılmış: " + yol};
  };
  const Durum durumlar[] = {
      {"isaretci_4097_bayt", "",
       [](Ortam& o) {
         o.yayin->yayinla(ornek_yayin());
         // Overwrites the signed pointer with one byte more than the 4096 the run accepts, so it
         // is refused for its size before the missing signature matters.
         o.yayin->isaretci_yaz(std::string(4097, 'x'));
       },
       "Yama sunucusuna ulaşılamadı: yanit beklenenden buyuk"},
      {"isaretci_yok", "", [](Ortam&) {}, "Yama sunucusuna ulaşılamadı: HTTP 404"},
      {"isaretci_degistirilmis", "",
       [](Ortam& o) {
         o.yayin->yayinla(ornek_yayin());
         std::string s = oku(o.sunucu_dosyasi("windows/son.txt"));
         // The newlines on both sides tie the match to a whole line. Counting from the first one,
         // index 6 is the digit, so sira 1 becomes sira 2 with the length unchanged and the old
         // signature no longer fits.
         size_t i = s.find("\nsira 1\n");
         ASSERT_NE(i, std::string::npos);
         s[i + 6] = '2';
         o.yayin->isaretci_yaz(s);
       },
       "Sürüm bilgisi reddedildi: IMZA TUTMUYOR: isaretci bu anahtarla imzalanmamis ya da "
       "degistirilmis"},
      {"isaretci_baska_platform", "",
       [](Ortam& o) {
         test::Yayin y = ornek_yayin();
         y.platform = "linux";
         test::BildirimBilgisi b = o.yayin->bildirim_yaz(test::YayinKurucu::bildirim_metni(y));
         // Signed after the platform was changed, so the signature holds and the platform check is
         // what refuses it.
         o.yayin->isaretci_yaz(o.yayin->imzala(test::YayinKurucu::isaretci_govdesi(y, b)));
       },
       "Sürüm bilgisi reddedildi: isaretci baska platform icin"},
      {"sira_bir_eksik", "42\n", [](Ortam& o) { o.yayin->yayinla(ornek_yayin(41)); },
       "GERİYE DÖNÜŞ REDDEDİLDİ: sunucudaki sıra 41, bu kurulumda uygulanan 42"},
      {"sira_32_biti_asar", "100000000000\nveri/b.bin\n",
       [](Ortam& o) { o.yayin->yayinla(ornek_yayin(9999999999)); },
       "GERİYE DÖNÜŞ REDDEDİLDİ: sunucudaki sıra 9999999999, bu kurulumda uygulanan "
       "100000000000"},
      {"bildirim_bir_bayt_uzun", "",
       [](Ortam& o) {
         fs::path p = o.bildirim_dosyasi(o.yayin->yayinla(ornek_yayin()));
         // The size was fixed when the pointer was signed, so one extra byte fails the download
         // itself. The next case, a byte short, gets past the size limit and fails on the digest
         // instead.
         test::dosya_yaz(p, oku(p) + "\n");
       },
       "Sürüm bildirimi indirilemedi: yanit beklenenden buyuk"},
      {"bildirim_bir_bayt_kisa", "",
       [](Ortam& o) {
         fs::path p = o.bildirim_dosyasi(o.yayin->yayinla(ornek_yayin()));
         std::string s = oku(p);
         test::dosya_yaz(p, s.substr(0, s.size() - 1));
       },
       "Bildirim özeti imzalı sürüm bilgisiyle uyuşmuyor"},
      {"bildirim_ayni_boy_baska_bayt", "",
       [](Ortam& o) {
         fs::path p = o.bildirim_dosyasi(o.yayin->yayinla(ornek_yayin()));
         std::string s = oku(p);
         size_t i = s.find(" a.txt\n");
         ASSERT_NE(i, std::string::npos);
         // Turns a.txt into c.txt: same length and still a well-formed line, so the digest is what
         // gives it away.
         s[i + 1] = 'c';
         test::dosya_yaz(p, s);
       },
       "Bildirim özeti imzalı sürüm bilgisiyle uyuşmuyor"},
      {"bildirim_yok", "",
       [](Ortam& o) { fs::remove(o.bildirim_dosyasi(o.yayin->yayinla(ornek_yayin()))); },
       "Sürüm bildirimi indirilemedi: HTTP 404"},
      {"bildirim_bozuk", "",
       [](Ortam& o) {
         test::Yayin y = ornek_yayin();
         test::BildirimBilgisi b =
             o.yayin->bildirim_yaz("KvYAMA 1\nplatform windows\nsurum 1.0.0\ndosya x\n");
         // The pointer carries the digest of the malformed text and a valid signature, so the run
         // gets as far as parsing the manifest.
         o.yayin->isaretci_yaz(o.yayin->imzala(test::YayinKurucu::isaretci_govdesi(y, b)));
       },
       "Bildirim reddedildi: bildirim satiri gecersiz"},
      {"bildirim_baska_surum", "",
       [](Ortam& o) {
         test::Yayin isaretteki = ornek_yayin();
         test::Yayin bildirimdeki = isaretteki;
         // Each half is valid alone: the pointer says 1.0.0 and names by digest a manifest that
         // says 1.0.1. Comparing the two versions reveals it.
         bildirimdeki.surum = "1.0.1";
         test::BildirimBilgisi b =
             o.yayin->bildirim_yaz(test::YayinKurucu::bildirim_metni(bildirimdeki));
         o.yayin->isaretci_yaz(o.yayin->imzala(test::YayinKurucu::isaretci_govdesi(isaretteki, b)));
       },
       "Bildirimdeki sürüm, imzalı sürüm bilgisindekiyle aynı değil"},
      {"ilk_dll", "",
       [](Ortam& o) {
         test::Yayin y = ornek_yayin();
         y.dosyalar.push_back({"Eklenti/Motor.DLL", "mz", true});
         y.dosyalar.push_back({"Eklenti/Diger.exe", "mz", true});
         o.yayin->yayinla(y);
       },
       "Bildirim reddedildi: 'ilk' satırı yalnız ayar dosyası olabilir: Eklenti/Motor.DLL"},
      // Names the run writes itself: installing such a file would end with it
      // cut, deleted or overwritten while the folder is reported up to date.
      // Folders of those names would stand where the run writes its own files:
      // the state file could never be written again, nor the file updated.
      ayrilmis("yeni_ekli_dosya", "veri/b.bin.yeni"),
      ayrilmis("durum_dosyasi", ".Yama_Durum"),
      ayrilmis("gunluk", "launcher.log"),
      ayrilmis("durum_klasoru", ".yama_durum/x.txt"),
      ayrilmis("gecici_durum_klasoru", ".Yama_Durum.TMP/a/b"),
      ayrilmis("gunluk_klasoru", "Launcher.log/x"),
      ayrilmis("eski_klasoru", "QorvanLauncher.exe.eski/x"),
      ayrilmis("launcher_klasoru", "qorvanlauncher.EXE/x.txt"),
      ayrilmis("indirme_adinda_klasor", "Veri/B.BIN.yeni/not.txt"),
  };

  for (const auto& c : durumlar) {
    SCOPED_TRACE(c.ad);
    Ortam o(c.ad);
    if (!c.durum_dosyasi.empty()) test::dosya_yaz(o.kurulum / ".yama_durum", c.durum_dosyasi);
    c.hazirla(o);
    // A fatal assertion inside hazirla returns from that lambda alone, so without this check the
    // run would go on with a half-prepared server.
    if (HasFatalFailure()) return;

    EXPECT_EQ(o.yama->guncelle(), 1);
    EXPECT_EQ(o.satirlar(), (std::vector<std::string>{BASLADI, "HATA: " + c.hata}));
    EXPECT_EQ(o.ileti_metinleri(), (std::vector<std::string>{ILK_ILETI, hata_iletisi(c.hata)}));
    EXPECT_TRUE(o.yama->surum.empty());
    EXPECT_TRUE(o.yama->dosyalar.empty());
    EXPECT_FALSE(o.yama->guncel.load());
    // The log is the one new file allowed. A state file written before the run must keep its old
    // sira, or a refused release would have moved the rollback limit.
    std::set<std::string> beklenen{"launcher.log"};
    if (!c.durum_dosyasi.empty()) {
      beklenen.insert(".yama_durum");
      EXPECT_EQ(oku(o.kurulum / ".yama_durum"), c.durum_dosyasi);
    }
    EXPECT_EQ(o.kurulum_icerigi(), beklenen);
  }
}

TEST(Guncelle, FirstRunAcceptsTheManifestAndCountsOnlyOrdinaryEntries) {
  Ortam o("ilk");
  o.yayin->yayinla(ornek_yayin());
  EXPECT_EQ(o.yama->guncelle(), 0);

  std::vector<std::string> satirlar = o.satirlar();
  ASSERT_FALSE(satirlar.empty());
  EXPECT_EQ(satirlar[0], BASLADI);
  ASSERT_GE(o.iletiler.size(), 2u);
  EXPECT_EQ(o.iletiler[0].metin, ILK_ILETI);
  for (const auto& i : o.iletiler) EXPECT_EQ(i.metin.find("\"asama\":\"hata\""), std::string::npos);

  EXPECT_EQ(o.yama->surum, "1.0.0");
  ASSERT_EQ(o.yama->dosyalar.size(), 3u);
  EXPECT_EQ(o.yama->dosyalar[0].yol, "a.txt");
  EXPECT_EQ(o.yama->dosyalar[1].yol, "veri/b.bin");
  EXPECT_EQ(o.yama->dosyalar[2].yol, "ayar.cfg");
  EXPECT_TRUE(o.yama->dosyalar[2].ilk);
  // The first verification status shows what acceptance set: the ilk entry is
  // not in the verification total.
  const Ortam::Ileti& denetim = o.iletiler[1];
  EXPECT_EQ(denetim.metin.rfind("{\"t\":\"durum\",\"asama\":\"denetim\"", 0), 0u) << denetim.metin;
  EXPECT_NE(denetim.metin.find("\"surum\":\"1.0.0\""), std::string::npos) << denetim.metin;
  // 4 bytes of a.txt and 3000 of veri/b.bin make 3004. The 4 bytes of ayar.cfg are left out, yet
  // that entry does count among the 3 files below.
  EXPECT_EQ(denetim.toplam_bayt, 3004u);
  EXPECT_EQ(denetim.dosya_adedi, 3u);
  EXPECT_TRUE(o.yama->guncel.load());
}

// Sequence 7 over an applied 7 is no step back, so a folder can be checked again against the
// release it already has. The empty file list leaves nothing to fetch after acceptance.
TEST(Guncelle, EqualSequencePasses) {
  Ortam o("ayni_sira");
  test::dosya_yaz(o.kurulum / ".yama_durum", "7\n");
  test::Yayin y = ornek_yayin(7);
  y.dosyalar.clear();
  o.yayin->yayinla(y);
  EXPECT_EQ(o.yama->guncelle(), 0);
  EXPECT_EQ(o.yama->surum, "1.0.0");
  for (const auto& i : o.iletiler) EXPECT_EQ(i.metin.find("\"asama\":\"hata\""), std::string::npos);
}

TEST(Guncelle, PointerOfExactlyTheCapIsAccepted) {
  Ortam o("isaretci_4096");
  test::Yayin y = ornek_yayin();
  y.dosyalar.clear();
  test::BildirimBilgisi b = o.yayin->bildirim_yaz(test::YayinKurucu::bildirim_metni(y));
  size_t boy = o.yayin->imzala(test::YayinKurucu::isaretci_govdesi(y, b)).size();
  ASSERT_LT(boy, 4096u);
  // Pads one signed field by the bytes still missing: a first pointer of 300 bytes would get 3796
  // more. The manifest stays as written, so b still describes it.
  y.zaman += std::string(4096 - boy, 'z');
  std::string isaretci = o.yayin->imzala(test::YayinKurucu::isaretci_govdesi(y, b));
  ASSERT_EQ(isaretci.size(), 4096u);
  o.yayin->isaretci_yaz(isaretci);
  EXPECT_EQ(o.yama->guncelle(), 0);
  EXPECT_EQ(o.yama->surum, "1.0.0");
}

TEST(Guncelle, StopDuringTheFetchesDoesNotInterruptThem) {
  Ortam o("durdur");
  o.yayin->yayinla(ornek_yayin());
  // Set before the run starts, so the test shows that guncelle neither clears the flag on entry
  // nor acts on it before the manifest is accepted: surum and dosyalar are filled, then it returns
  // 2 with no further log line or message.
  o.yama->durdur.exchange(true);
  EXPECT_EQ(o.yama->guncelle(), 2);
  EXPECT_EQ(o.yama->surum, "1.0.0");
  EXPECT_EQ(o.yama->dosyalar.size(), 3u);
  EXPECT_EQ(o.satirlar(), std::vector<std::string>{BASLADI});
  EXPECT_EQ(o.ileti_metinleri(), std::vector<std::string>{ILK_ILETI});
}

TEST(Guncelle, FailedRunKeepsThePreviousManifestAndResetsProgress) {
  Ortam o("hatadan_sonra");
  o.yayin->yayinla(ornek_yayin(1));
  ASSERT_EQ(o.yama->guncelle(), 0);
  ASSERT_TRUE(o.yama->guncel.load());
  // A copy, since comparing dosyalar with itself after the second run would prove nothing.
  const std::vector<Dosya> onceki = o.yama->dosyalar;

  test::Yayin y = ornek_yayin(2);
  y.surum = "2.0.0";
  // An ilk entry with a DLL name gets the second release refused after its manifest was fetched
  // and read, so 2.0.0 was known by then and still must not replace the kept 1.0.0.
  y.dosyalar.push_back({"eklenti.dll", "mz", true});
  o.yayin->yayinla(y);
  o.iletiler.clear();
  const std::string hata =
      "Bildirim reddedildi: 'ilk' satırı yalnız ayar dosyası olabilir: eklenti.dll";
  EXPECT_EQ(o.yama->guncelle(), 1);

  EXPECT_FALSE(o.yama->guncel.load());
  EXPECT_EQ(o.yama->surum, "1.0.0");
  ASSERT_EQ(o.yama->dosyalar.size(), onceki.size());
  for (size_t i = 0; i < onceki.size(); ++i) {
    EXPECT_EQ(o.yama->dosyalar[i].yol, onceki[i].yol);
    EXPECT_EQ(o.yama->dosyalar[i].ozet, onceki[i].ozet);
  }
  // The completed run left its counters at 1 of 1: the new run starts from 0.
  EXPECT_EQ(o.ileti_metinleri(),
            (std::vector<std::string>{
                "{\"t\":\"durum\",\"asama\":\"baglanti\",\"mesaj\":\"Sürüm bilgisi alınıyor…\","
                "\"yuzde\":0,\"i\":0,\"n\":0,\"dosya\":\"\",\"surum\":\"1.0.0\","
                "\"launcher\":false}",
                hata_iletisi(hata, "1.0.0")}));
  std::vector<std::string> satirlar = o.satirlar();
  // The log is appended to across runs, so the second run's lines are the last two.
  ASSERT_GE(satirlar.size(), 2u);
  EXPECT_EQ(satirlar[satirlar.size() - 2], BASLADI);
  EXPECT_EQ(satirlar.back(), "HATA: " + hata);
}

}  // namespace
}  // namespace kv
