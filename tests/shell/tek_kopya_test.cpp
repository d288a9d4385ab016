// The instance lock's contract on both backends. Holders on other threads
// stand for other processes: a named mutex is owned by a thread, and each
// POSIX TekKopya opens its own lock file description.
#include "platform/tek_kopya.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "destek.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include "platform/tek_kopya_posix.hpp"
#endif

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

class TekKopyaTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    // Short: a socket path has room for 107 bytes only.
    char sablon[] = "/tmp/kv-calisma-XXXXXX";
    ASSERT_NE(mkdtemp(sablon), nullptr);
    klasor_ = sablon;
    setenv("XDG_RUNTIME_DIR", sablon, 1);
#endif
  }
  void TearDown() override {
    std::error_code ec;
    if (!klasor_.empty()) fs::remove_all(klasor_, ec);
  }
  fs::path klasor_;
};

// Holds the lock on its own thread until told to let go (or to end without
// letting go).
class Tutucu {
 public:
  explicit Tutucu(bool birakmadan_bit = false) {
    iplik_ = std::thread([this, birakmadan_bit] {
      TekKopya k;
      sonuc_ = k.al(0);
      hazir_ = true;
      while (!bitir_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!birakmadan_bit) k.birak();
    });
    while (!hazir_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Tutucu() { birak(); }
  void birak() {
    bitir_ = true;
    if (iplik_.joinable()) iplik_.join();
  }
  KilitSonucu sonuc() const { return sonuc_; }

 private:
  std::thread iplik_;
  std::atomic<bool> hazir_{false}, bitir_{false};
  KilitSonucu sonuc_ = KilitSonucu::hata;
};

TEST_F(TekKopyaTest, IkinciSahipBeklerVeZamanAsimindaAlamaz) {
  Tutucu ilk;
  ASSERT_EQ(ilk.sonuc(), KilitSonucu::alindi);
  TekKopya ikinci;
  const auto bas = std::chrono::steady_clock::now();
  EXPECT_EQ(ikinci.al(300), KilitSonucu::zaman_asimi);
  EXPECT_GE(std::chrono::steady_clock::now() - bas, std::chrono::milliseconds(290));
}

TEST_F(TekKopyaTest, BirakilanKilitBekleyeneGecer) {
  Tutucu ilk;
  ASSERT_EQ(ilk.sonuc(), KilitSonucu::alindi);
  std::thread birakan([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ilk.birak();
  });
  TekKopya ikinci;
  EXPECT_EQ(ikinci.al(5000), KilitSonucu::alindi);
  birakan.join();
  ikinci.birak();

  // Released again: the next one gets it at once.
  TekKopya ucuncu;
  EXPECT_EQ(ucuncu.al(0), KilitSonucu::alindi);
  ucuncu.birak();
}

TEST_F(TekKopyaTest, BirakmadanBitenSahibinKilidiTerkEdilmisSayilir) {
#ifndef _WIN32
  GTEST_SKIP() << "a POSIX lock belongs to the open file, not to a thread";
#else
  { Tutucu ilk(true); }
  TekKopya sonraki;
  EXPECT_EQ(sonraki.al(1000), KilitSonucu::terk_edildi);
  sonraki.birak();
#endif
}

#ifndef _WIN32
TEST_F(TekKopyaTest, CalismaKlasoruYoksaKullaniciyaOzelTmpKlasoru) {
  unsetenv("XDG_RUNTIME_DIR");
  const std::string klasor = "/tmp/qorvan-" + std::to_string(geteuid());
  {
    TekKopya k;
    EXPECT_EQ(k.al(0), KilitSonucu::alindi);
    struct stat st {};
    ASSERT_EQ(lstat(klasor.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    k.birak();
  }
  // A folder that others may write is not trusted: no protection rather than
  // a lock someone else can hold or fake.
  ASSERT_EQ(chmod(klasor.c_str(), 0777), 0);
  TekKopya k;
  EXPECT_EQ(k.al(0), KilitSonucu::kilit_yok);
  chmod(klasor.c_str(), 0700);
}

TEST_F(TekKopyaTest, OneGetirCagrisiDinleyeneUlasir) {
  calisani_one_getir();  // nobody listens: nothing happens
  OneCagriDinleyici d;
  ASSERT_TRUE(d.dinle());
  EXPECT_FALSE(d.cagri_geldi());
  calisani_one_getir();
  calisani_one_getir();
  EXPECT_TRUE(d.cagri_geldi());
  EXPECT_FALSE(d.cagri_geldi()) << "every waiting call was read";

  // A stale socket file of an earlier owner is replaced.
  OneCagriDinleyici yeni;
  ASSERT_TRUE(yeni.dinle());
  calisani_one_getir();
  EXPECT_TRUE(yeni.cagri_geldi());

  // Closing removes the socket file: nobody is found any more.
  const fs::path soket = klasor_ / "QorvanLauncher.soket";
  EXPECT_TRUE(fs::exists(soket));
  yeni.kapat();
  EXPECT_FALSE(fs::exists(soket));
}
#endif

#ifdef _WIN32
// The running copy's window, minimised, is restored as well as brought
// forward: SetForegroundWindow alone leaves it on the taskbar.
TEST_F(TekKopyaTest, OneGetirSimgeDurumundakiPencereyiAcar) {
  const wchar_t* sinif = reinterpret_cast<const wchar_t*>(PENCERE_SINIFI);
  WNDCLASSEXW s{};
  s.cbSize = sizeof(s);
  s.lpfnWndProc = DefWindowProcW;
  s.hInstance = GetModuleHandleW(nullptr);
  s.lpszClassName = sinif;
  RegisterClassExW(&s);
  HWND p = CreateWindowExW(0, sinif, L"deneme", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  if (p == nullptr) GTEST_SKIP() << "no display (scripts/test.sh gives Wine one)";
  ShowWindow(p, SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(IsIconic(p));
  calisani_one_getir();
  EXPECT_FALSE(IsIconic(p));
  EXPECT_TRUE(IsWindowVisible(p));
  DestroyWindow(p);
  UnregisterClassW(sinif, GetModuleHandleW(nullptr));
}
#endif

}  // namespace
}  // namespace kv::platform
