// The process-start boundary on both backends, with the stand-in client that
// reports its arguments and working folder.
#include "platform/surec.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/metin.hpp"
#include "destek.hpp"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char kIstemci[] = "kv_test_istemci.exe";
#else
constexpr char kIstemci[] = "kv_test_istemci";
#endif

class SurecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    klasor_ = test::yeni_klasor();
    fs::create_directories(klasor_ / "program");
    fs::create_directories(klasor_ / "calisma");
    program_ = klasor_ / "program" / "oyun.exe";
    fs::copy_file(test::ortam_yolu("KV_INSA") / "tests" / "shell" / kIstemci, program_);
  }

  // Waits up to 1500 x 20 ms = 30 s for the report, which is looked for beside the program and not
  // in the working folder. After the wait it reads the path either way, so a client that never ran
  // shows up in the caller's checks.
  std::string rapor() {
    const fs::path yol = klasor_ / "program" / "istemci_cikti.txt";
    for (int i = 0; i < 1500 && !fs::exists(yol); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return test::dosya_icerigi(yol);
  }

  fs::path klasor_, program_;
};

TEST_F(SurecTest, ArgumansizVerilenKlasordeBaslatir) {
  // A non-zero start value, so that both a reset to 0 and a stray error code would be noticed.
  uint32_t kod = 12345;
  ASSERT_TRUE(surec_baslat(test::u16(program_), test::u16(klasor_ / "calisma"), kod));
  EXPECT_EQ(kod, 12345u) << "left alone on success";
  const std::string r = rapor();
  // The count includes the program itself, so 1 means no arguments; the newline keeps argc=10 from
  // matching.
  EXPECT_NE(r.find("argc=1\n"), std::string::npos) << r;
  EXPECT_NE(r.find("cwd=" + (klasor_ / "calisma").string() + "\n"), std::string::npos) << r;
#ifdef _WIN32
  EXPECT_NE(r.find("komut=\"" + program_.string() + "\"\n"), std::string::npos) << r;
#endif
}

TEST_F(SurecTest, KabuklaBaslatma) {
  uint32_t kod = 0;
#ifdef _WIN32
  ASSERT_TRUE(kabukla_baslat(test::u16(program_), test::u16(klasor_ / "calisma"), kod));
  const std::string r = rapor();
  EXPECT_NE(r.find("argc=1\n"), std::string::npos) << r;
  EXPECT_NE(r.find("cwd=" + (klasor_ / "calisma").string() + "\n"), std::string::npos) << r;
#else
  EXPECT_FALSE(kabukla_baslat(test::u16(program_), test::u16(klasor_ / "calisma"), kod));
  EXPECT_NE(kod, 0u);
#endif
}

TEST_F(SurecTest, Baslatilamayinca0OlmayanKod) {
  struct Durum {
    const char* ad;
    fs::path program, klasor;
  };
  // Each row breaks one thing only: the other path in it is valid.
  const Durum durumlar[] = {
      {"missing program", klasor_ / "program" / "yok.exe", klasor_ / "calisma"},
      {"missing working folder", program_, klasor_ / "yok"},
  };
  for (const Durum& d : durumlar) {
    // Set anew for each row, so a code left by the row before cannot satisfy the check.
    uint32_t kod = 0;
    EXPECT_FALSE(surec_baslat(test::u16(d.program), test::u16(d.klasor), kod)) << d.ad;
    EXPECT_NE(kod, 0u) << d.ad;
  }
  EXPECT_FALSE(fs::exists(klasor_ / "program" / "istemci_cikti.txt"));
}

// The link reaches xdg-open as its one argument, exactly, and no shell sees
// it. The stand-in client plays xdg-open, found on PATH.
TEST_F(SurecTest, BaglantiXdgOpenaTekArgumanOlarakGider) {
#ifdef _WIN32
  GTEST_SKIP() << "ShellExecuteW would open the browser of the Wine session";
#else
  const fs::path bin = klasor_ / "bin";
  fs::create_directories(bin);
  fs::copy_file(program_, bin / "xdg-open");
  const char* eski = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string eski_yol = eski != nullptr ? eski : "";
  setenv("PATH", (bin.string() + ":" + eski_yol).c_str(), 1);
  // If a shell expanded this, either touch would create a file named KIRIK. The space would split
  // an unquoted argument, and the ç checks the conversion to UTF-8.
  const std::u16string url = u"https://qorvan.com/a b;c$(touch KIRIK)`touch KIRIK`|d&e'f\"ç";
  const bool acildi = baglanti_ac(url);
  // Restored before the assertion, which leaves the test on failure and would keep the changed
  // PATH for later tests.
  setenv("PATH", eski_yol.c_str(), 1);
  ASSERT_TRUE(acildi);

  const fs::path yol = bin / "istemci_cikti.txt";
  for (int i = 0; i < 1500 && !fs::exists(yol); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string r = test::dosya_icerigi(yol);
  EXPECT_NE(r.find("argc=2\n"), std::string::npos) << r;
  const std::string beklenen = "arg1=" + daralt(url) + "\n";
  EXPECT_NE(r.find(beklenen), std::string::npos) << r;
  EXPECT_FALSE(fs::exists(fs::current_path() / "KIRIK"));
  EXPECT_FALSE(fs::exists(bin / "KIRIK"));

  // No xdg-open anywhere: nothing starts.
  setenv("PATH", (klasor_ / "bos").string().c_str(), 1);
  const bool yine = baglanti_ac(u"https://qorvan.com/");
  setenv("PATH", eski_yol.c_str(), 1);
  EXPECT_FALSE(yine);
#endif
}

}  // namespace
}  // namespace kv::platform
