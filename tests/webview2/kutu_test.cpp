// The launcher's Windows executable (its test variant) on a machine without the
// WebView2 runtime, as Wine is: the windowed start shows the "not found"
// message box, owned by the main window, and ends with 0 once the player
// dismisses it, whether the loader DLL sits beside the launcher or is missing;
// a silent start never needs the loader.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "cocuk.hpp"
#include "common/metin.hpp"
#include "destek.hpp"
#include "sunucu_istemci.hpp"
#include "yayin_kur.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kBulunamadi[] =
    L"Arayüz bileşeni (Microsoft Edge WebView2) bu bilgisayarda bulunamadı.\n"
    L"Windows güncellemelerini yükleyip yeniden deneyin.";

std::wstring sinif_adi(HWND p) {
  wchar_t ad[64] = {};
  GetClassNameW(p, ad, 64);
  return ad;
}

std::wstring metni(HWND p) {
  std::wstring s(static_cast<size_t>(GetWindowTextLengthW(p)) + 1, L'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(p, s.data(), static_cast<int>(s.size()))));
  return s;
}

// The program file of the process that owns window `p`.
std::wstring surec_yolu(HWND p) {
  DWORD kimlik = 0;
  GetWindowThreadProcessId(p, &kimlik);
  HANDLE s = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, kimlik);
  if (s == nullptr) return {};
  wchar_t yol[MAX_PATH * 4] = {};
  DWORD n = MAX_PATH * 4;
  const bool tamam = QueryFullProcessImageNameW(s, 0, yol, &n) != 0;
  CloseHandle(s);
  return tamam ? std::wstring(yol, n) : std::wstring();
}

// A visible dialog captioned "Qorvan" of the launcher at `exe`: its message
// box. Launchers of other test runs in the same Wine session are not looked at.
HWND kutu_bul(const fs::path& exe) {
  struct Arama {
    std::wstring exe;
    HWND bulunan = nullptr;
  } a{exe.wstring()};
  EnumWindows(
      [](HWND p, LPARAM l) -> BOOL {
        auto& a = *reinterpret_cast<Arama*>(l);
        if (IsWindowVisible(p) && sinif_adi(p) == L"#32770" && metni(p) == L"Qorvan" &&
            _wcsicmp(surec_yolu(p).c_str(), a.exe.c_str()) == 0) {
          a.bulunan = p;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&a));
  return a.bulunan;
}

HWND kutu_bekle(const fs::path& exe, int ms) {
  for (int t = 0; t < ms; t += 50) {
    if (HWND k = kutu_bul(exe)) return k;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

// The box's message: its longest static text (the other static is the icon).
std::wstring kutu_metni(HWND kutu) {
  std::wstring en_uzun;
  EnumChildWindows(
      kutu,
      [](HWND p, LPARAM l) -> BOOL {
        auto& s = *reinterpret_cast<std::wstring*>(l);
        if (_wcsicmp(sinif_adi(p).c_str(), L"Static") == 0) {
          std::wstring m = metni(p);
          if (m.size() > s.size()) s = std::move(m);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&en_uzun));
  return en_uzun;
}

class WebView2KutuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oyun_ = test::yeni_klasor() / "oyun";
    fs::create_directories(oyun_);
    const fs::path deneme = test::ortam_yolu("KV_DENEME_LAUNCHER");
    ASSERT_FALSE(deneme.empty()) << "KV_DENEME_LAUNCHER is not set";
    yukleyici_ = test::ortam_yolu("KV_WEBVIEW2_YUKLEYICI");
    ASSERT_FALSE(yukleyici_.empty()) << "KV_WEBVIEW2_YUKLEYICI is not set: no web view backend";
    launcher_ = oyun_ / "QorvanLauncher.exe";
    fs::copy_file(deneme, launcher_);
    const std::string ad = test::benzersiz();
    yayin_ = std::make_unique<test::YayinKurucu>(test::sunucu_kok() / ad);
    test::ortam_ayarla("KV_DENEME_TABAN_URL", daralt(test::sunucu_http()) + "/" + ad + "/");
    test::ortam_ayarla("KV_DENEME_ANAHTAR", yayin_->anahtar_metni());
  }

  fs::path oyun_, launcher_, yukleyici_;
  std::unique_ptr<test::YayinKurucu> yayin_;
};

TEST_F(WebView2KutuTest, CalismaOrtamiYokKutusuVeKapaninca0) {
  if (!test::ekran_var()) GTEST_SKIP() << "no display (scripts/test.sh gives Wine one)";
  struct Durum {
    const char* ad;
    bool yukleyici_yaninda;
  };
  const Durum durumlar[] = {
      {"loader beside the launcher (the runtime is what is missing)", true},
      {"loader missing", false},
  };
  for (const Durum& c : durumlar) {
    std::error_code ec;
    fs::remove(oyun_ / "WebView2Loader.dll", ec);
    if (c.yukleyici_yaninda) fs::copy_file(yukleyici_, oyun_ / "WebView2Loader.dll");

    test::Cocuk l;
    ASSERT_TRUE(l.baslat(launcher_, {})) << c.ad;
    HWND kutu = kutu_bekle(launcher_, 60000);
    ASSERT_NE(kutu, nullptr) << c.ad << ": no message box captioned \"Qorvan\"";
    EXPECT_EQ(kutu_metni(kutu), kBulunamadi) << c.ad;
    HWND sahip = GetWindow(kutu, GW_OWNER);
    EXPECT_EQ(sinif_adi(sahip), L"KvLauncherPencere") << c.ad << ": owned by the main window";
    EXPECT_EQ(l.bekle(500), -1) << c.ad << ": the launcher waits for the player";

    // The player presses OK.
    HWND tamam = GetDlgItem(kutu, IDOK);
    ASSERT_NE(tamam, nullptr) << c.ad;
    SendMessageW(tamam, BM_CLICK, 0, 0);
    EXPECT_EQ(l.bekle(30000), 0) << c.ad;
    EXPECT_EQ(kutu_bul(launcher_), nullptr) << c.ad;
    EXPECT_FALSE(fs::exists(oyun_ / ".yama_durum")) << c.ad << ": nothing ran without the page";
  }
}

TEST_F(WebView2KutuTest, SessizCalismaYukleyiciOlmadan) {
  test::Yayin y;
  y.surum = "1.0.0";
  y.sira = 1;
  y.dosyalar = {{"Kovrax_Release.exe", "istemci govdesi"}, {"veri/a.txt", "A"}};
  yayin_->yayinla(y);
  ASSERT_FALSE(fs::exists(oyun_ / "WebView2Loader.dll"));

  test::Cocuk l;
  ASSERT_TRUE(l.baslat(launcher_, {"--sessiz"}));
  EXPECT_EQ(l.bekle(60000), 0);
  EXPECT_EQ(test::dosya_icerigi(oyun_ / "veri" / "a.txt"), "A");
  EXPECT_EQ(kutu_bul(launcher_), nullptr) << "a silent run shows nothing";
}

}  // namespace
}  // namespace kv
