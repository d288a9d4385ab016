// The program carries the page byte for byte: embedded by the build on Linux,
// resource RT_RCDATA 1 of the executable on Windows.
#include <gtest/gtest.h>

#include "destek.hpp"
#include "shell/sayfa.hpp"

namespace {

TEST(SayfaBaytlari, AreTheBytesOfLauncherHtml) {
  const auto kaynak = kv::test::ortam_yolu("KV_KAYNAK");
  ASSERT_FALSE(kaynak.empty()) << "KV_KAYNAK is not set";
  const std::string beklenen = kv::test::dosya_icerigi(kaynak / "resources" / "launcher.html");
  ASSERT_GT(beklenen.size(), 1000u);

  const std::string_view sayfa = kv::sayfa_baytlari();
  ASSERT_EQ(sayfa.size(), beklenen.size());
  EXPECT_TRUE(sayfa == beklenen) << "the embedded page differs from resources/launcher.html";
  // The same view every time: callers may keep it.
  EXPECT_EQ(kv::sayfa_baytlari().data(), sayfa.data());
}

}  // namespace
