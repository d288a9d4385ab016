// Black-box tests of the launcher executable (its test variant, which takes
// the patch server and key from the environment) against the test patch
// server: exit codes, the switch rule, the single instance, the old launcher.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "cocuk.hpp"
#include "common/metin.hpp"
#include "destek.hpp"
#include "platform/tek_kopya.hpp"
#include "sunucu_istemci.hpp"
#include "yayin_kur.hpp"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Cocuk;

#ifdef _WIN32
constexpr char kLauncherAdi[] = "QorvanLauncher.exe";
#else
constexpr char kLauncherAdi[] = "QorvanLauncher";
#endif

bool iceriyor(const fs::path& dosya, const std::string& parca) {
  return test::dosya_icerigi(dosya).find(parca) != std::string::npos;
}

test::Yayin ilk_yayin() {
  test::Yayin y;
  y.surum = "1.0.0";
  y.sira = 1;
  y.dosyalar = {{"Kovrax_Release.exe", "istemci govdesi"}, {"veri/a.txt", "A"}};
  return y;
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kok_ = test::yeni_klasor();
    oyun_ = kok_ / "oyun";
    fs::create_directories(oyun_);
    calisma_ = test::calisma_klasoru();
    const fs::path kaynak = test::ortam_yolu("KV_DENEME_LAUNCHER");
    ASSERT_FALSE(kaynak.empty()) << "KV_DENEME_LAUNCHER is not set";
    launcher_ = oyun_ / kLauncherAdi;
    fs::copy_file(kaynak, launcher_);
    // The instance lock of this test alone (POSIX); Windows ignores it.
    test::ortam_ayarla("XDG_RUNTIME_DIR", calisma_.string());
    const std::string ad = test::benzersiz();
    yayin_ = std::make_unique<test::YayinKurucu>(test::sunucu_kok() / ad);
    test::ortam_ayarla("KV_DENEME_TABAN_URL", daralt(test::sunucu_http()) + "/" + ad + "/");
    test::ortam_ayarla("KV_DENEME_ANAHTAR", yayin_->anahtar_metni());
  }

  int calistir(const std::vector<std::string>& argumanlar) {
    Cocuk c;
    if (!c.baslat(launcher_, argumanlar)) return -2;
    return c.bekle(60000);
  }

  bool kuruldu() {
    return test::dosya_icerigi(oyun_ / "veri" / "a.txt") == "A" &&
           fs::exists(oyun_ / ".yama_durum");
  }

  fs::path gunluk() const { return oyun_ / "launcher.log"; }
  fs::path eski() const { return fs::path(launcher_.native() + fs::path(".eski").native()); }

  void TearDown() override {
    std::error_code ec;
    if (!calisma_.empty()) fs::remove_all(calisma_, ec);
  }

  fs::path kok_, oyun_, calisma_, launcher_;
  std::unique_ptr<test::YayinKurucu> yayin_;
};

TEST_F(LauncherTest, SessizCalismaGuncelKlasordeSifirlaBiter) {
  yayin_->yayinla(ilk_yayin());
  test::dosya_yaz(eski(), "onceki launcher");
  test::dosya_yaz(oyun_ / "WebView2Loader.dll.eski", "onceki yukleyici");

  EXPECT_EQ(calistir({"--sessiz"}), 0);
  EXPECT_TRUE(kuruldu());
  EXPECT_FALSE(fs::exists(eski())) << "the old launcher is removed at start";
  EXPECT_FALSE(fs::exists(oyun_ / "WebView2Loader.dll.eski"))
      << "the web view loader moved aside by the last update is removed at start";
  EXPECT_TRUE(iceriyor(gunluk(), "basladi; launcher 0.1.0"));

  // Already up to date: verified again, same answer.
  EXPECT_EQ(calistir({"--sessiz"}), 0);
}

TEST_F(LauncherTest, SessizCalismaHatadaBirleBiter) {
  // Nothing published yet: the pointer cannot be fetched.
  EXPECT_EQ(calistir({"--sessiz"}), 1);
  EXPECT_TRUE(iceriyor(gunluk(), "HATA: Yama sunucusuna ulaşılamadı: "));
  EXPECT_FALSE(fs::exists(oyun_ / ".yama_durum"));

  // A rollback is refused with both numbers and leaves the state alone.
  test::Yayin y = ilk_yayin();
  y.sira = 5;
  yayin_->yayinla(y);
  ASSERT_EQ(calistir({"--sessiz"}), 0);
  const std::string durum = test::dosya_icerigi(oyun_ / ".yama_durum");
  y.sira = 4;
  yayin_->yayinla(y);
  EXPECT_EQ(calistir({"--sessiz"}), 1);
  EXPECT_TRUE(iceriyor(
      gunluk(), "HATA: GERİYE DÖNÜŞ REDDEDİLDİ: sunucudaki sıra 4, bu kurulumda uygulanan 5"));
  EXPECT_EQ(test::dosya_icerigi(oyun_ / ".yama_durum"), durum);
}

// Under a task limit for the launcher's user the system refuses most of the
// threads a run asks for (RLIMIT_NPROC counts each thread): the run carries
// on with the ones it gets, on its own thread at worst, and installs the
// release as with every thread. With no thread beside its own at all, this
// build's HTTP client (whose transfers one thread of its own drives) cannot
// open a session: the run ends with its error, logged, and exit 1. Root is
// not held by the limit, so the launcher runs as a user id of its own.
TEST_F(LauncherTest, SessizCalismaIsParcacigiSiniriyla) {
#ifdef _WIN32
  GTEST_SKIP() << "no task limit on Windows (the pools' tests give them no threads instead)";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the launcher as a user of its own";
  test::Yayin y = ilk_yayin();
  for (int i = 0; i < 24; ++i)
    y.dosyalar.push_back({"veri/" + std::to_string(i) + ".bin", std::string(60000 + i, 'a' + i)});
  yayin_->yayinla(y);
  // A user nobody else has, so that only this launcher's tasks count.
  const uid_t kullanici = 40000 + static_cast<uid_t>(::getpid() % 20000);
  for (const fs::path& p : {kok_, calisma_}) {
    ASSERT_EQ(::chown(p.c_str(), kullanici, kullanici), 0);
    for (const auto& g : fs::recursive_directory_iterator(p))
      ASSERT_EQ(::lchown(g.path().c_str(), kullanici, kullanici), 0) << g.path();
  }
  struct Durum {
    rlim_t sinir;
    int kod;
  };
  for (const Durum c : {Durum{1, 1}, Durum{3, 0}, Durum{6, 0}, Durum{10, 0}}) {
    const rlim_t sinir = c.sinir;
    fs::remove_all(oyun_ / "veri");
    fs::remove(oyun_ / ".yama_durum");
    fs::remove(gunluk());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const rlimit r{sinir, sinir};
      // The leak checker's own thread at exit would fail under the limit.
      ::setenv("ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0", 1);
      if (::setgid(kullanici) != 0 || ::setuid(kullanici) != 0 ||
          ::setrlimit(RLIMIT_NPROC, &r) != 0)
        ::_exit(90);
      const std::string program = launcher_.string();
      char sessiz[] = "--sessiz";
      char* argv[] = {const_cast<char*>(program.c_str()), sessiz, nullptr};
      ::execv(program.c_str(), argv);
      ::_exit(91);
    }
    int durum = 0;
    ASSERT_EQ(::waitpid(pid, &durum, 0), pid);
    ASSERT_TRUE(WIFEXITED(durum)) << sinir << ": ended by signal " << WTERMSIG(durum);
    EXPECT_EQ(WEXITSTATUS(durum), c.kod) << sinir;
    if (c.kod != 0) {
      EXPECT_TRUE(iceriyor(gunluk(), "HATA: ")) << sinir;
      EXPECT_FALSE(fs::exists(oyun_ / ".yama_durum")) << sinir;
      continue;
    }
    EXPECT_TRUE(kuruldu()) << sinir;
    for (const auto& d : y.dosyalar)
      EXPECT_EQ(test::dosya_icerigi(oyun_ / d.yol), d.icerik) << sinir << " " << d.yol;
    EXPECT_FALSE(iceriyor(gunluk(), "HATA:")) << sinir;
  }
#endif
}

// Not silent: a windowed start. With a display the window opens and is closed
// (exit 0); without one the start fails (exit 2).
void pencereli_basladi(Cocuk& c, const fs::path& calisma, const std::string& ad) {
  if (test::ekran_var()) {
    ASSERT_TRUE(test::pencere_bekle(c, calisma, 30000)) << ad << ": no window";
    c.kapat();
    EXPECT_EQ(c.bekle(30000), 0) << ad;
  } else {
    EXPECT_EQ(c.bekle(30000), 2) << ad;
  }
}

TEST_F(LauncherTest, SessizAnahtariDuzMetinParcasiVeHarfDuyarli) {
  yayin_->yayinla(ilk_yayin());
  struct Durum {
    const char* ad;
    std::vector<std::string> argumanlar;
    bool sessiz;
  };
  const Durum durumlar[] = {
      {"inside a longer word", {"x--sessizy"}, true},
      {"after another argument", {"-a", "b--sessiz"}, true},
      {"capitals", {"--SESSIZ"}, false},
      {"split by a blank", {"--ses", "siz"}, false},
  };
  for (const Durum& d : durumlar) {
    fs::remove_all(oyun_ / "veri");
    fs::remove(oyun_ / ".yama_durum");
    fs::remove(gunluk());
    Cocuk c;
    ASSERT_TRUE(c.baslat(launcher_, d.argumanlar)) << d.ad;
    if (d.sessiz) {
      EXPECT_EQ(c.bekle(60000), 0) << d.ad;
      EXPECT_TRUE(kuruldu()) << d.ad;
    } else {
      // Windowed: it stays open until it is closed (a silent run ends by
      // itself and never opens the window the helper waits for).
      pencereli_basladi(c, calisma_, d.ad);
    }
  }
}

TEST_F(LauncherTest, KilitTutulurkenIkinciKopyaBekleyipUcleCikar) {
  yayin_->yayinla(ilk_yayin());
  platform::TekKopya kilit;
  ASSERT_EQ(kilit.al(0), platform::KilitSonucu::alindi);

  const auto bas = std::chrono::steady_clock::now();
  EXPECT_EQ(calistir({"--sessiz"}), 3);
  const auto gecen = std::chrono::steady_clock::now() - bas;
  EXPECT_GE(gecen, std::chrono::milliseconds(4900)) << "it waits for the running copy first";
  EXPECT_FALSE(fs::exists(gunluk())) << "nothing runs";
  EXPECT_FALSE(fs::exists(oyun_ / "veri"));
  kilit.birak();
}

TEST_F(LauncherTest, YenidenBaslatilanKopyaKilidiBirakilincaDevralir) {
  yayin_->yayinla(ilk_yayin());
  test::dosya_yaz(eski(), "kendini guncelleyen launcher");
  platform::TekKopya kilit;
  ASSERT_EQ(kilit.al(0), platform::KilitSonucu::alindi);

  Cocuk c;
  ASSERT_TRUE(c.baslat(launcher_, {"--sessiz"}));
  // The closing copy still shuts down for a while, then lets go.
  EXPECT_EQ(c.bekle(1500), -1) << "the new copy waits";
  kilit.birak();
  EXPECT_EQ(c.bekle(60000), 0);
  EXPECT_TRUE(kuruldu());
  EXPECT_FALSE(fs::exists(eski()));
}

TEST_F(LauncherTest, PencereAcilirOrtalanirVeKapaninca0) {
  if (!test::ekran_var()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Cocuk c;
  ASSERT_TRUE(c.baslat(launcher_, {}));
  ASSERT_TRUE(test::pencere_bekle(c, calisma_, 30000));
  int g = 0, y = 0, bg = 0, by = 0;
  if (test::pencere_boyutu(g, y, bg, by)) {
    EXPECT_EQ(g, bg);
    EXPECT_EQ(y, by);
  }

  // A second copy while the window is open: it waits, brings the window
  // forward and gives up with 3, whatever its mode.
  EXPECT_EQ(calistir({"--sessiz"}), 3);

  c.kapat();
  EXPECT_EQ(c.bekle(30000), 0);
}

// Wine has no WebView2 runtime: the player sees the missing-component box,
// owned by the launcher's window, and the launcher ends with 0 once it is
// dismissed.
TEST_F(LauncherTest, BilesenYokkenKutuGosterilirVeSifirlaKapanir) {
#ifndef _WIN32
  GTEST_SKIP() << "the WebView2 runtime is a Windows component (the Linux view is built in)";
#endif
  if (!test::ekran_var()) GTEST_SKIP() << "no display";
  Cocuk c;
  ASSERT_TRUE(c.baslat(launcher_, {}));
  std::u16string metin;
  ASSERT_TRUE(test::mesaj_kutusu_kapat(c, 30000, metin)) << "no message box";
  EXPECT_EQ(daralt(metin),
            "Arayüz bileşeni (Microsoft Edge WebView2) bu bilgisayarda bulunamadı.\n"
            "Windows güncellemelerini yükleyip yeniden deneyin.");
  EXPECT_EQ(c.bekle(30000), 0);
  EXPECT_FALSE(fs::exists(gunluk())) << "no run without a page, and the failure is not logged";
}

TEST(LauncherKaynakTest, UygulamaBildirimiGomulu) {
#ifndef _WIN32
  GTEST_SKIP() << "the application manifest is a Windows resource";
#endif
  const fs::path exe = test::ortam_yolu("KV_LAUNCHER");
  ASSERT_FALSE(exe.empty()) << "KV_LAUNCHER is not set";
  const std::string bildirim = test::gomulu_kaynak(exe, 24, 1);  // RT_MANIFEST 1
  ASSERT_FALSE(bildirim.empty()) << "no manifest resource 1";
  for (const char* parca :
       {"level=\"asInvoker\"", "uiAccess=\"false\"", ">true</dpiAware>",
        ">PerMonitorV2</dpiAwareness>", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
    EXPECT_NE(bildirim.find(parca), std::string::npos) << parca;
}

}  // namespace
}  // namespace kv
