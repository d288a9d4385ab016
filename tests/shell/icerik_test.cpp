// The content feed against the test server: what is delivered, byte for
// byte, and every case in which nothing is sent.
#include "shell/icerik.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/metin.hpp"
#include "destek.hpp"
#include "sahte.hpp"
#include "sunucu_istemci.hpp"

namespace kv {
namespace {

TEST(IcerikTest, TeslimEdilenVeEdilmeyenGovdeler) {
  const std::string ad = test::benzersiz();
  struct Durum {
    const char* ad;
    std::string govde;
    bool teslim;
  };
  // Exactly at the cap, with a multi-byte letter so that the count is bytes.
  std::string tam = "ş" + std::string(ICERIK_SINIRI - 2, 'a');
  const Durum durumlar[] = {
      {"exactly the cap", tam, true},
      {"one byte over", tam + "a", false},
      {"quotes, backslashes, line breaks, tabs", "{\"a\":\"q\\\"b\\\\c\"}\n\r\t\"\\ son \x01",
       true},
      {"valid UTF-8 but not JSON", "haber yok <b>", true},
      {"invalid UTF-8", "{\"a\":\"\xFF\"}", false},
      {"an encoded surrogate", "\xED\xA0\x80", false},
      {"empty", "", false},
  };
  for (const Durum& d : durumlar) {
    const std::string yol = ad + "/" + test::benzersiz() + "/launcher/icerik";
    test::dosya_yaz(test::sunucu_kok() / yol, d.govde);
    std::vector<std::string> gelen;
    icerik_al(test::sunucu_http() + u"/" + genislet(yol),
              [&](const std::string& m) { gelen.push_back(m); });
    if (!d.teslim) {
      EXPECT_TRUE(gelen.empty()) << d.ad;
      continue;
    }
    ASSERT_EQ(gelen.size(), 1u) << d.ad;
    EXPECT_EQ(gelen[0], icerik_iletisi(d.govde)) << d.ad;
    EXPECT_EQ(gelen[0].rfind("{\"t\":\"icerik\",\"metin\":\"", 0), 0u) << d.ad;
    EXPECT_EQ(test::json_alani(gelen[0], "metin"), d.govde) << d.ad << ": byte for byte";
  }
}

TEST(IcerikTest, AdresYokVeyaSunucuHatasiSessizBiter) {
  const std::string ad = test::benzersiz();
  test::dosya_yaz(test::sunucu_kok() / ad / "launcher" / "icerik", "{}");
  const std::u16string adresler[] = {
      u"",                                                           // no address
      test::sunucu_http() + u"/" + genislet(ad) + u"/launcher/yok",  // 404
      test::sunucu_http() + test::ariza("durum=500") + u"/" + genislet(ad) + u"/launcher/icerik",
      test::sunucu_http() + test::ariza("kes=1") + u"/" + genislet(ad) + u"/launcher/icerik",
      u"http://qorvan.com/launcher/icerik",  // plain http to a remote host
  };
  for (const auto& a : adresler) {
    int gelen = 0;
    icerik_al(a, [&](const std::string&) { ++gelen; });
    EXPECT_EQ(gelen, 0) << daralt(a);
  }
}

}  // namespace
}  // namespace kv
