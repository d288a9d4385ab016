// The page bridge with fake platform hooks and a real windowed Yama against
// the test patch server: the commands, one run at a time, pause and resume,
// the close during a pause, the game start, the relaunch, the links and the
// warnings.
#include "shell/kopru.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/metin.hpp"
#include "destek.hpp"
#include "patcher/is_baslat.hpp"
#include "patcher/yama.hpp"
#include "sahte.hpp"
#include "shell/icerik.hpp"
#include "sunucu_istemci.hpp"
#include "yayin_kur.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::SahteKancalar;

// Compared as a whole string with the first text posted, so the field order, the version and the
// title are all part of what is checked.
constexpr char kAyar[] = "{\"t\":\"ayar\",\"launcher\":\"0.1.0\",\"baslik\":\"Qorvan\"}";
constexpr char kDogrulanmadi[] = "Dosyalar henüz doğrulanmadı.";
constexpr char kBaglantiAcilamaz[] = "Bu bağlantı açılamaz (izin verilen adreslerden değil).";
constexpr char16_t kIzinli[] = u"qorvan.com;discord.gg;discord.com";
// The body holds escaped quotes of its own. It must be escaped a second time inside the "metin"
// field, and a decoder must give back exactly these bytes.
constexpr char kIcerik[] = "{\"duyurular\":[{\"baslik\":\"Yeni \\\"sezon\\\"\"}]}";

#ifdef _WIN32
constexpr char kIstemciProgrami[] = "kv_test_istemci.exe";
#else
constexpr char kIstemciProgrami[] = "kv_test_istemci";
#endif

// Fixture with a real bridge and a real patcher that know each other: the patcher reports through
// the bridge, and the bridge drives the patcher. SetUp prepares only the folders and the server
// side; a test calls kur() before it sends a command, usually after publishing its release. What
// the page would receive is collected by the fake hooks and read through metinler().
class KopruTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oyun_ = test::yeni_klasor() / "oyun";
    fs::create_directories(oyun_);
    ad_ = test::benzersiz();
    yayin_ = std::make_unique<test::YayinKurucu>(test::sunucu_kok() / ad_);
    secenek_.anahtar = yayin_->anahtar();
    secenek_.bekleme_adimi_ms = 1;
    // The address of a plain int stands for the window. These tests need only a non-null handle,
    // and PencereYokkenMetinDusurulur stores null to play the missing window.
    ana_.store(&ana_yeri_);
    test::dosya_yaz(test::sunucu_kok() / ad_ / "launcher" / "icerik", kIcerik);
  }

  // The order matters: ask the run to stop, wait for it, destroy the bridge, then the patcher. The
  // worker uses the patcher, so the patcher has to outlive it. Left to the implicit destruction,
  // yama_ would go first, because members are destroyed in reverse order of declaration. The null
  // checks cover a test that ends before kur().
  void TearDown() override {
    if (yama_) yama_->durdur.exchange(true);
    if (kopru_) kopru_->isci_bekle(30000);
    kopru_.reset();  // joins the worker and the content thread
    yama_.reset();
  }

  // Fault rules become a path part in front of the test's own folder, so one file can be fetched
  // normally or with a fault just by changing the address.
  std::u16string icerik_url(std::string_view kurallar = {}) const {
    return test::sunucu_http() + (kurallar.empty() ? u"" : test::ariza(kurallar)) + u"/" +
           genislet(ad_) + u"/launcher/icerik";
  }

  // Builds the pair under test. The rules in "kurallar" affect the release downloads alone; the
  // content address is separate and free of faults unless a test passes its own. The address in
  // secenek_ is set first because the patcher receives a pointer to these options.
  void kur(std::string_view kurallar = {}, std::u16string icerik = {}) {
    secenek_.taban_url = test::sunucu_http() + (kurallar.empty() ? u"" : test::ariza(kurallar)) +
                         u"/" + genislet(ad_) + u"/";
    KopruAyarlari a;
    a.icerik_url = icerik.empty() ? icerik_url() : icerik;
    a.izinli_adresler = kIzinli;
    kopru_ = std::make_unique<Kopru>(kancalar_, ana_, launcher_yolu(), &a);
    Kopru* k = kopru_.get();
    // The callback holds a raw pointer to the bridge, so the bridge is built first, and no run may
    // still be reporting once it is destroyed.
    yama_ = std::make_unique<Yama>(
        test::u16(oyun_), launcher_yolu(), [k](const std::string& m) { k->pencereye_ilet(m); },
        &secenek_);
    // Closes the circle: the bridge could not be given the patcher at construction, because the
    // patcher's callback already needed the bridge.
    kopru_->yama_bagla(*yama_);
  }

  std::u16string launcher_yolu() const { return test::u16(oyun_ / "KvLauncher.exe"); }

  // A release with the stand-in client as the game client and one more file.
  test::Yayin yayin(size_t buyuk = 0) {
    test::Yayin y;
    const fs::path istemci = test::ortam_yolu("KV_INSA") / "tests" / "shell" / kIstemciProgrami;
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(fs::exists(istemci)) << istemci << " is not built";
    y.dosyalar = {{"Kovrax_Release.exe", test::dosya_icerigi(istemci)}, {"veri/a.txt", "A"}};
    if (buyuk > 0) y.dosyalar.push_back({"veri/buyuk.bin", std::string(buyuk, 'b')});
    return y;
  }

  // Every text posted so far, in order (the message loop's view).
  const std::vector<std::string>& metinler() {
    // al() hands over what was posted since the last call, and metinler_ keeps the whole history.
    // To start afresh a test must empty both. The returned reference shows later texts too, and
    // iterators into it may be invalidated by the next call.
    for (auto& m : kancalar_.al()) metinler_.push_back(*m);
    return metinler_;
  }
  // Matches the start of the text up to and including the closing quote of the type, so a longer
  // type name with the same beginning is not counted.
  std::vector<std::string> turler(const std::string& t) {
    std::vector<std::string> v;
    for (const auto& m : metinler())
      if (m.rfind("{\"t\":\"" + t + "\"", 0) == 0) v.push_back(m);
    return v;
  }
  std::vector<std::string> uyarilar() {
    std::vector<std::string> v;
    for (const auto& m : turler("uyari")) v.push_back(test::json_alani(m, "mesaj"));
    return v;
  }
  // Looks through every status so far, not just the latest, so a stage left by an earlier run also
  // satisfies it. After run_bitti() the tests pass 0, because the status must already be there.
  bool asama_geldi(const std::string& asama, int ms = 60000) {
    return test::bekle(
        [&] {
          for (const auto& m : turler("durum"))
            if (test::json_alani(m, "asama") == asama) return true;
          return false;
        },
        ms);
  }
  // Says only that the worker is no longer running, not that it succeeded; tests that need success
  // also look for the "guncel" stage.
  bool run_bitti(int ms = 60000) {
    return test::bekle([&] { return !kopru_->isci_calisiyor(); }, ms);
  }
  // Used as the count of runs: a run asks for this file once. The path contains the test's unique
  // folder, so requests from other tests do not mix in.
  size_t isaretci_istekleri() { return test::istekler(ad_ + "/windows/son.txt").size(); }
  size_t icerik_istekleri() { return test::istekler(ad_ + "/launcher/icerik").size(); }

  int ana_yeri_ = 0;
  std::atomic<YerelPencere> ana_{nullptr};
  fs::path oyun_;
  std::string ad_;
  std::unique_ptr<test::YayinKurucu> yayin_;
  YamaSecenekleri secenek_;
  SahteKancalar kancalar_;
  std::unique_ptr<Kopru> kopru_;
  std::unique_ptr<Yama> yama_;
  std::vector<std::string> metinler_;
};

TEST_F(KopruTest, HazirIkiKezBirAyarBirCalismaBirIcerik) {
  yayin_->yayinla(yayin());
  kur();
  kopru_->komut_isle(u"hazir");
  kopru_->komut_isle(u"hazir");
  ASSERT_TRUE(run_bitti());
  ASSERT_TRUE(test::bekle([&] { return !turler("icerik").empty(); }, 30000));
  // Sent after the run has ended, so the check for a run in progress cannot be what stops it;
  // "hazir" must be remembered as already handled.
  kopru_->komut_isle(u"hazir");

  ASSERT_FALSE(metinler().empty());
  EXPECT_EQ(metinler().front(), kAyar) << "ayar comes before any status";
  EXPECT_EQ(turler("ayar").size(), 1u);
  ASSERT_EQ(turler("icerik").size(), 1u);
  EXPECT_EQ(turler("icerik")[0], icerik_iletisi(kIcerik));
  EXPECT_EQ(test::json_alani(turler("icerik")[0], "metin"), kIcerik);
  EXPECT_EQ(isaretci_istekleri(), 1u) << "one run";
  EXPECT_EQ(icerik_istekleri(), 1u) << "one content fetch";
  EXPECT_TRUE(asama_geldi("guncel", 0));
  EXPECT_TRUE(kancalar_.olaylar.empty());
}

// Where the system gives no thread for the run, the page gets the error a
// run would send (and the log its line) instead of nothing at all, and a
// retry once threads are there runs the update.
TEST_F(KopruTest, CalismaIsParcacigiAlamazsaHataBildirilir) {
  yayin_->yayinla(yayin());
  kur();
  // The limit belongs to a free function and not to this bridge, so it is lifted right after the
  // command. Left at 0, the "yeniden" below would fail as well.
  is_baslatma_siniri(0);
  kopru_->komut_isle(u"hazir");
  is_baslatma_siniri(-1);
  EXPECT_FALSE(kopru_->isci_calisiyor());
  // No waiting here: with no thread to report it, the error must be posted before komut_isle
  // returns.
  ASSERT_TRUE(asama_geldi("hata", 0));
  const std::string beklenen = "Güncelleme başlatılamadı (sistem yeni bir iş parçacığı vermedi)";
  EXPECT_EQ(test::json_alani(turler("durum").back(), "mesaj"), beklenen);
  EXPECT_NE(test::dosya_icerigi(oyun_ / "launcher.log").find("HATA: " + beklenen),
            std::string::npos);
  EXPECT_EQ(isaretci_istekleri(), 0u);
  kopru_->komut_isle(u"yeniden");
  ASSERT_TRUE(run_bitti());
  EXPECT_TRUE(asama_geldi("guncel", 0));
}

TEST_F(KopruTest, BuyukKucukHarfVeBoslukFarkliKomutlarYokSayilir) {
  yayin_->yayinla(yayin());
  kur();
  const char16_t* komutlar[] = {
      u"Hazir",
      u"hazir ",
      u" hazir",
      u"HAZIR",
      u"hazır",
      u"oyna ",
      u"Oyna",
      u"duraklat\n",
      u"Duraklat",
      u"surdur ",
      u"yeniden ",
      u"Yeniden",
      u"yeniden_baslat ",
      u"yenidenbaslat",
      u"ac",
      u"ac ",
      u"AC:https://qorvan.com/",
      u"ac;https://qorvan.com/",
      u" ac:https://qorvan.com/",
      u"",
  };
  for (const char16_t* k : komutlar) kopru_->komut_isle(k);
  // The explicit length keeps the NUL: five letters and one NUL make 6 units. Without it the
  // string would end at the NUL and become the valid command "hazir".
  kopru_->komut_isle(std::u16string(u"hazir\0", 6));  // followed by a NUL unit
  EXPECT_TRUE(metinler().empty());
  EXPECT_FALSE(kopru_->isci_calisiyor());
  EXPECT_FALSE(yama_->duraklat.load());
  EXPECT_TRUE(kancalar_.acilan_baglantilar.empty());
  EXPECT_TRUE(kancalar_.baslatilanlar.empty());
  EXPECT_EQ(kancalar_.kapat_istekleri, 0);
  EXPECT_EQ(isaretci_istekleri(), 0u);

  // The exact word still works.
  kopru_->komut_isle(u"hazir");
  EXPECT_EQ(metinler().front(), kAyar);
  EXPECT_TRUE(run_bitti());
}

// "oyna" is refused while a run is in progress, started once the folder is
// up to date, and the launcher then closes.
TEST_F(KopruTest, OynaCalismaSirasindaReddedilirSonraOyunuBaslatir) {
  yayin_->yayinla(yayin());
  kur();
  kopru_->komut_isle(u"oyna");  // before any run: the patcher's own reason
  ASSERT_EQ(uyarilar(), std::vector<std::string>{kDogrulanmadi});

  // Paused from the start: the run waits before its first file.
  kopru_->komut_isle(u"duraklat");
  // "hazir" must leave the earlier pause in place, unlike "yeniden", which clears it.
  kopru_->komut_isle(u"hazir");
  ASSERT_TRUE(
      test::bekle([&] { return !test::istekler(ad_ + "/windows/bildirim/").empty(); }, 60000));
  // Time for the run to go past its pause if the pause did not hold; the next line then finds it
  // still running.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(kopru_->isci_calisiyor());
  kopru_->komut_isle(u"oyna");
  EXPECT_EQ(uyarilar().size(), 2u);
  EXPECT_EQ(uyarilar().back(), kDogrulanmadi);
  EXPECT_FALSE(fs::exists(oyun_ / "istemci_cikti.txt"));
  EXPECT_EQ(kancalar_.kapat_istekleri, 0);

  kopru_->komut_isle(u"surdur");
  ASSERT_TRUE(run_bitti());
  ASSERT_TRUE(asama_geldi("guncel", 0));
  kopru_->komut_isle(u"oyna");
  // Still the two warnings from before: a successful start adds none.
  EXPECT_EQ(uyarilar().size(), 2u) << (uyarilar().empty() ? "" : uyarilar().back());
  EXPECT_EQ(kancalar_.kapat_istekleri, 1) << "the launcher closes once the game runs";
  // The client is a separate process, so its file appears some time later. It is renamed into
  // place when complete, so its presence means the client ran to its end.
  EXPECT_TRUE(test::bekle([&] { return fs::exists(oyun_ / "istemci_cikti.txt"); }, 30000));
}

TEST_F(KopruTest, OyunBaslatilamayincaNedeniUyarilir) {
  yayin_->yayinla(yayin());
  kur();
  kopru_->komut_isle(u"hazir");
  ASSERT_TRUE(run_bitti());
  // Changed after the run: the patcher refuses with its own text.
  test::dosya_yaz(oyun_ / "Kovrax_Release.exe", "baska");
  kopru_->komut_isle(u"oyna");
  EXPECT_EQ(uyarilar(),
            std::vector<std::string>{
                "Oyun dosyası doğrulamadan sonra değişmiş. Dosyaları yeniden denetleyin."});
  EXPECT_EQ(kancalar_.kapat_istekleri, 0);
}

TEST_F(KopruTest, YenidenIkiKezTekCalisma) {
  yayin_->yayinla(yayin());
  kur();
  kopru_->komut_isle(u"hazir");
  ASSERT_TRUE(run_bitti());
  ASSERT_EQ(isaretci_istekleri(), 1u);

  // Set directly on the patcher, without a "duraklat" command, to stand for a flag from an earlier
  // run. If it stayed set, the run below would wait and run_bitti() would time out.
  yama_->duraklat.exchange(true);  // a pause left over is cleared by "yeniden"
  kopru_->komut_isle(u"yeniden");
  kopru_->komut_isle(u"yeniden");
  EXPECT_FALSE(yama_->duraklat.load());
  ASSERT_TRUE(run_bitti());
  EXPECT_EQ(isaretci_istekleri(), 2u) << "the second request came while the run was on";
  EXPECT_EQ(turler("ayar").size(), 1u);
  EXPECT_EQ(icerik_istekleri(), 1u) << "the content is fetched once per process";

  // After the run returned, "yeniden" starts the next one on a new thread.
  kopru_->komut_isle(u"yeniden");
  ASSERT_TRUE(run_bitti());
  EXPECT_EQ(isaretci_istekleri(), 3u);
}

// A slow body: pause holds the download (the partial file stops growing),
// resume finishes it.
TEST_F(KopruTest, DuraklatIndirmeyiTutarSurdurDevamEttirir) {
  yayin_->yayinla(yayin(300 * 1024));
  kur("yavas=5");
  const fs::path yarim = oyun_ / "veri" / "buyuk.bin.yeni";
  kopru_->komut_isle(u"hazir");
  ASSERT_TRUE(test::bekle(
      [&] {
        std::error_code ec;
        // On an error, such as the file not existing yet, file_size returns the largest value of
        // its type, which is above 20 KiB. The check of ec is what keeps that from counting as
        // progress.
        return fs::file_size(yarim, ec) > 20 * 1024 && !ec;
      },
      60000));
  kopru_->komut_isle(u"duraklat");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a block in flight lands
  const auto boyut = fs::file_size(yarim);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(fs::file_size(yarim), boyut) << "no progress while paused";
  EXPECT_TRUE(kopru_->isci_calisiyor());

  kopru_->komut_isle(u"surdur");
  ASSERT_TRUE(run_bitti());
  EXPECT_TRUE(asama_geldi("guncel", 0));
  // The whole body is compared, so a block lost or written twice around the pause would show.
  EXPECT_EQ(test::dosya_icerigi(oyun_ / "veri" / "buyuk.bin"), std::string(300 * 1024, 'b'));
}

// Closing while paused: the stop request ends the run from its pause wait,
// well within the shutdown's 3000 ms.
TEST_F(KopruTest, DuraklatilmisCalismaKapanistaBiter) {
  yayin_->yayinla(yayin(300 * 1024));
  kur("yavas=5");
  kopru_->komut_isle(u"hazir");
  ASSERT_TRUE(test::bekle(
      [&] {
        std::error_code ec;
        return fs::file_size(oyun_ / "veri" / "buyuk.bin.yeni", ec) > 0 && !ec;
      },
      60000));
  kopru_->komut_isle(u"duraklat");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(kopru_->isci_calisiyor());
  // The pause flag stays set on purpose: the stop must be noticed inside the pause wait, without a
  // "surdur" first.
  yama_->durdur.exchange(true);
  EXPECT_TRUE(kopru_->isci_bekle(3000));
  EXPECT_FALSE(kopru_->isci_calisiyor());
  // The download goes to the ".yeni" name, so a run cut short must leave nothing under the final
  // name.
  EXPECT_FALSE(fs::exists(oyun_ / "veri" / "buyuk.bin"));
}

TEST_F(KopruTest, BaglantiIzinListesi) {
  kur();
  struct Durum {
    const char* ad;
    std::u16string url;
    bool acilir;
  };
  const std::u16string yol2000 = u"https://qorvan.com/" + std::u16string(2000 - 19, u'a');
  const Durum durumlar[] = {
      {"the domain", u"https://qorvan.com/", true},
      {"a subdomain", u"https://www.qorvan.com/haber/3", true},
      {"two labels in front", u"https://a.b.qorvan.com/", true},
      {"explicit port", u"https://qorvan.com:8443/x", true},
      {"subdomain and port", u"https://cdn.qorvan.com:443/", true},
      {"capitals in the host", u"https://QORVAN.com/", true},
      {"chat domain", u"https://discord.gg/abc", true},
      {"other chat domain", u"https://discord.com/invite/x", true},
      {"exactly 2000 units", yol2000, true},
      {"2001 units", yol2000 + u"a", false},
      {"ends in the letters only", u"https://evilqorvan.com/", false},
      {"entry followed by a label", u"https://qorvan.com.evil.net/", false},
      {"a dot alone in front", u"https://.qorvan.com/", false},
      {"plain http", u"http://qorvan.com/", false},
      {"query", u"https://qorvan.com/?a=1", false},
      {"empty query", u"https://qorvan.com/?", false},
      {"fragment", u"https://qorvan.com/#x", false},
      {"user", u"https://oyuncu@qorvan.com/", false},
      {"user and password", u"https://a:b@qorvan.com/", false},
      {"local host not listed", u"http://localhost/", false},
      {"other scheme", u"javascript:alert(1)", false},
      {"file", u"file:///etc/passwd", false},
      {"blank inside", u"https://qorvan.com/a b", false},
      {"quote inside", u"https://qorvan.com/a\"b", false},
      {"empty", u"", false},
  };
  for (const Durum& d : durumlar) {
    kancalar_.acilan_baglantilar.clear();
    metinler_.clear();
    // Discards texts still waiting in the hooks; otherwise the warning of one case could be read
    // as belonging to the next.
    kancalar_.al();
    kopru_->komut_isle(u"ac:" + d.url);
    if (d.acilir) {
      // The address must reach the system exactly as the page sent it; QORVAN.com is matched
      // without regard to case but is not rewritten.
      EXPECT_EQ(kancalar_.acilan_baglantilar, std::vector<std::u16string>{d.url}) << d.ad;
      EXPECT_TRUE(metinler().empty()) << d.ad;
    } else {
      EXPECT_TRUE(kancalar_.acilan_baglantilar.empty()) << d.ad;
      EXPECT_EQ(uyarilar(), std::vector<std::string>{kBaglantiAcilamaz}) << d.ad;
    }
  }
}

// The host rule by itself, without address parsing. A host passes if it equals an entry or ends in
// a dot plus the entry with something in front: "x.a.com" passes for "a.com", while "xa.com" and
// ".a.com" do not.
TEST(IzinliAdresTest, Kurallar) {
  struct Durum {
    const char* ad;
    std::u16string host;
    std::u16string liste;
    bool izinli;
  };
  const Durum durumlar[] = {
      {"equal", u"a.com", u"a.com", true},
      {"subdomain", u"x.a.com", u"a.com", true},
      {"list in capitals", u"x.a.com", u"A.COM", true},
      {"empty entries skipped", u"b.net", u";;a.com;;b.net;", true},
      {"one letter longer", u"xa.com", u"a.com", false},
      {"dot only in front", u".a.com", u"a.com", false},
      {"no entry", u"a.com", u"", false},
      {"only empty entries", u"a.com", u";;", false},
      {"empty host", u"", u"a.com", false},
      {"prefix of an entry", u"a.co", u"a.com", false},
  };
  for (const Durum& d : durumlar) EXPECT_EQ(izinli_adres_mi(d.host, d.liste), d.izinli) << d.ad;
}

TEST_F(KopruTest, UyariMetniOlduguGibiUlasir) {
  kur();
  // Mixes characters that JSON must escape, a control character, and a backslash and quote that
  // already look escaped, so both missing and doubled escaping change the decoded text.
  const std::u16string metin = u"tırnak \" ters \\ satır\nsatır\r\tsekme \u0001 ve \\\"";
  kopru_->uyari_gonder(metin);
  kopru_->uyari_gonder(u"");
  ASSERT_EQ(turler("uyari").size(), 2u);
  EXPECT_EQ(test::json_alani(turler("uyari")[0], "mesaj"), daralt(metin));
  // An empty warning is still sent, with an empty "mesaj", and not dropped.
  EXPECT_EQ(turler("uyari")[1], "{\"t\":\"uyari\",\"mesaj\":\"\"}");
}

TEST_F(KopruTest, YenidenBaslatma) {
  kur();
  kancalar_.baslatma_sonucu = false;
  kopru_->komut_isle(u"yeniden_baslat");
  EXPECT_EQ(kancalar_.baslatilanlar, std::vector<std::u16string>{launcher_yolu()});
  EXPECT_EQ(kancalar_.kapat_istekleri, 0) << "the launcher stays open";
  EXPECT_TRUE(metinler().empty()) << "and shows nothing";

  kancalar_.baslatma_sonucu = true;
  kopru_->komut_isle(u"yeniden_baslat");
  // Two in total, because the list still holds the failed attempt above.
  EXPECT_EQ(kancalar_.baslatilanlar.size(), 2u);
  EXPECT_EQ(kancalar_.kapat_istekleri, 1);
}

TEST_F(KopruTest, PencereYokkenMetinDusurulur) {
  kur();
  ana_.store(nullptr);
  kopru_->pencereye_ilet("{\"t\":\"a\"}");
  kopru_->uyari_gonder(u"x");
  EXPECT_EQ(kancalar_.yolla_cagrisi(), 0);

  // A failed post frees its copy (the sanitizer build sees a leak otherwise).
  ana_.store(&ana_yeri_);
  // The post is now attempted and refused, so the call is counted although no text arrives; with
  // no window, above, it was not attempted at all.
  kancalar_.yolla_sonucu = false;
  kopru_->pencereye_ilet("{\"t\":\"b\"}");
  EXPECT_EQ(kancalar_.yolla_cagrisi(), 1);
  EXPECT_TRUE(metinler().empty());
}

// A content server that answers slowly holds up only the content: the run
// finishes and the page hears of it first.
TEST_F(KopruTest, YavasIcerikGuncellemeyiBekletmez) {
  yayin_->yayinla(yayin());
  // The delay is in the content address alone, so the release itself is served without a fault.
  kur({}, icerik_url("bekle=8000"));
  kopru_->komut_isle(u"hazir");
  ASSERT_TRUE(run_bitti());
  ASSERT_TRUE(asama_geldi("guncel", 0));
  EXPECT_TRUE(turler("icerik").empty()) << "the content is still on its way";
  ASSERT_TRUE(test::bekle([&] { return !turler("icerik").empty(); }, 30000));
  const auto& m = metinler();
  // The stage is not at the start of a status text, so it is searched for anywhere in it, while
  // the content message is recognised by its beginning.
  const auto guncel = std::find_if(m.begin(), m.end(), [](const std::string& s) {
    return s.find("\"asama\":\"guncel\"") != std::string::npos;
  });
  const auto icerik = std::find_if(m.begin(), m.end(), [](const std::string& s) {
    return s.rfind("{\"t\":\"icerik\"", 0) == 0;
  });
  // Both texts are known to exist from the checks above, so neither iterator is the end and the
  // positions give the true order of posting.
  EXPECT_LT(guncel - m.begin(), icerik - m.begin());
}

}  // namespace
}  // namespace kv
