// DLL planting: files named winhttp.dll and bcrypt.dll beside the launcher
// (in the game folder, or a downloads folder) must never be loaded into it.
// Wine prefers its built-in libraries, so WINEDLLOVERRIDES tells it to take a
// native file found beside the program first, as Windows does for a library
// that is not a KnownDLL. A control program that imports both libraries the
// ordinary way shows that the planted files are then taken.
//
// The launcher's silent run is tried with a planted winhttp.dll, and the
// release library's CNG backend (the launcher's SHA-256 and signature code)
// with a planted bcrypt.dll, each on its own: Wine's own winhttp.dll
// delay-loads crypt32.dll, whose import of bcrypt.dll Wine 8 resolves beside
// the program despite SetDefaultDllDirectories (Windows restricts it to the
// system folder), so with both files planted Wine itself would take the
// second one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "cocuk.hpp"
#include "common/metin.hpp"
#include "destek.hpp"
#include "sunucu_istemci.hpp"
#include "yayin_kur.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

class DllDikmeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    klasor_ = test::yeni_klasor() / "indirilenler";
    fs::create_directories(klasor_);
    for (const char* ad : {"winhttp.dll", "bcrypt.dll"})
      fs::copy_file(test::ortam_yolu("KV_DIKILI_DLL"), klasor_ / ad);
    // Read by Wine when a process starts, from the environment it was
    // started with (CTest sets it for this program and its children).
    const char* yeg = std::getenv("WINEDLLOVERRIDES");
    ASSERT_TRUE(yeg != nullptr && std::string(yeg) == "winhttp,bcrypt=n,b")
        << "WINEDLLOVERRIDES must be set to winhttp,bcrypt=n,b";
  }

  bool yuklendi(const char* ad) const {
    return fs::exists(klasor_ / (std::string(ad) + ".yuklendi"));
  }

  fs::path klasor_;
};

TEST_F(DllDikmeTest, DenetimProgramiDikiliDosyalariAlir) {
  const fs::path denetim = klasor_ / "denetim.exe";
  fs::copy_file(test::ortam_yolu("KV_DIKILI_DENETIM"), denetim);
  test::Cocuk c;
  ASSERT_TRUE(c.baslat(denetim, {}));
  EXPECT_EQ(c.bekle(60000), 0);
  EXPECT_TRUE(yuklendi("winhttp.dll")) << "the override does not make Wine take a planted file";
  EXPECT_TRUE(yuklendi("bcrypt.dll")) << "the override does not make Wine take a planted file";
}

TEST_F(DllDikmeTest, LauncherDikiliWinhttpYuklemez) {
  fs::remove(klasor_ / "bcrypt.dll");
  const std::string ad = test::benzersiz();
  test::YayinKurucu yayin(test::sunucu_kok() / ad);
  test::Yayin y;
  y.surum = "1.0.0";
  y.sira = 1;
  y.dosyalar = {{"Kovrax_Release.exe", "istemci govdesi"}, {"veri/a.txt", "A"}};
  yayin.yayinla(y);
  test::ortam_ayarla("KV_DENEME_TABAN_URL", daralt(test::sunucu_http()) + "/" + ad + "/");
  test::ortam_ayarla("KV_DENEME_ANAHTAR", yayin.anahtar_metni());

  // The test variant: the production entry and imports, with the test server.
  const fs::path launcher = klasor_ / "QorvanLauncher.exe";
  fs::copy_file(test::ortam_yolu("KV_DENEME_LAUNCHER"), launcher);
  test::Cocuk c;
  ASSERT_TRUE(c.baslat(launcher, {"--sessiz"}));
  // The run fetched and verified through the system's own libraries.
  EXPECT_EQ(c.bekle(60000), 0);
  EXPECT_EQ(test::dosya_icerigi(klasor_ / "veri" / "a.txt"), "A");
  EXPECT_FALSE(yuklendi("winhttp.dll")) << "the launcher loaded the planted winhttp.dll";
}

TEST_F(DllDikmeTest, KriptoDikiliBcryptYuklemez) {
  fs::remove(klasor_ / "winhttp.dll");
  const fs::path program = klasor_ / "kripto.exe";
  fs::copy_file(test::ortam_yolu("KV_KRIPTO_DENEME"), program);
  test::Cocuk c;
  ASSERT_TRUE(c.baslat(program, {}));
  EXPECT_EQ(c.bekle(60000), 0) << "SHA-256 through the system's bcrypt.dll";
  EXPECT_FALSE(yuklendi("bcrypt.dll")) << "the CNG backend loaded the planted bcrypt.dll";
}

}  // namespace
}  // namespace kv
