// A release that changes WebView2Loader.dll while the launcher holds it loaded
// (the window is open), under Wine: Windows refuses to replace or delete a
// loaded library's file, so the loader is moved aside to ".eski" and the new
// one renamed into place, as the launcher's own executable is; the run
// succeeds, and the next start removes the ".eski".
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "cocuk.hpp"
#include "guncelle_ortami.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(YukleyiciYenilemeTest, YukluYukleyiciKenaraAlinirSonrakiBaslangictaSilinir) {
  test::GuncelleOrtami o;
  const std::string eski_dll = test::dosya_icerigi(test::ortam_yolu("KV_WEBVIEW2_YUKLEYICI"));
  ASSERT_FALSE(eski_dll.empty()) << "KV_WEBVIEW2_YUKLEYICI: no loader to install";
  // The next release's loader: the same library with bytes after its image,
  // a different file to the manifest and still a loadable DLL.
  const std::string yeni_dll = eski_dll + std::string(4096, 'y');

  test::Yayin y1;
  y1.surum = "1.0.0";
  y1.sira = 1;
  y1.dosyalar = {{"Kovrax_Release.exe", "istemci"}, {"WebView2Loader.dll", eski_dll}};
  o.yayin->yayinla(y1);
  ASSERT_EQ(o.yeni_yama().guncelle(), 0);

  // The window's load: by its full path, as the backend finds it beside the
  // launcher.
  const fs::path dll = o.oyun / "WebView2Loader.dll";
  HMODULE m = LoadLibraryExW(dll.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(m, nullptr) << GetLastError();
  ASSERT_NE(GetProcAddress(m, "CreateCoreWebView2EnvironmentWithOptions"), nullptr);

  // What the player met before: an ordinary replacing rename onto the loaded
  // file is refused (otherwise this test could not tell).
  test::dosya_yaz(o.oyun / "deneme.yeni", "x");
  EXPECT_FALSE(MoveFileExW((o.oyun / "deneme.yeni").wstring().c_str(), dll.wstring().c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      << "the system let a loaded library's file be replaced";
  fs::remove(o.oyun / "deneme.yeni");

  test::Yayin y2 = y1;
  y2.surum = "1.0.1";
  y2.sira = 2;
  y2.dosyalar = {{"Kovrax_Release.exe", "istemci"}, {"WebView2Loader.dll", yeni_dll}};
  o.yayin->yayinla(y2);
  Yama& yama = o.yeni_yama();
  EXPECT_EQ(yama.guncelle(), 0) << test::dosya_icerigi(o.oyun / "launcher.log");
  EXPECT_EQ(test::dosya_icerigi(dll), yeni_dll);
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "WebView2Loader.dll.eski"), eski_dll)
      << "the loaded loader is moved aside";
  EXPECT_FALSE(yama.launcher_yenilendi.load()) << "no restart is asked for";
  // The loaded image is the old file's: the window goes on with it.
  EXPECT_NE(GetProcAddress(m, "CreateCoreWebView2EnvironmentWithOptions"), nullptr);

  // A third run with the library still loaded: nothing to do, nothing fails.
  EXPECT_EQ(o.yeni_yama().guncelle(), 0);
  FreeLibrary(m);

  // The next start of the launcher (its test variant, silently) removes it.
  const fs::path launcher = o.oyun / "QorvanLauncher.exe";
  fs::copy_file(test::ortam_yolu("KV_DENEME_LAUNCHER"), launcher);
  test::ortam_ayarla("KV_DENEME_TABAN_URL", daralt(o.taban()));
  test::ortam_ayarla("KV_DENEME_ANAHTAR", o.yayin->anahtar_metni());
  test::Cocuk c;
  ASSERT_TRUE(c.baslat(launcher, {"--sessiz"}));
  EXPECT_EQ(c.bekle(60000), 0);
  EXPECT_FALSE(fs::exists(o.oyun / "WebView2Loader.dll.eski"));
  EXPECT_EQ(test::dosya_icerigi(dll), yeni_dll);
}

}  // namespace
}  // namespace kv
