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
  const std::string govde = "{\"haber\":\"" + std::string(3000, 'h') + "\"}";
  test::dosya_yaz(test::sunucu_kok() / ad / "launcher" / "icerik", govde);
  const std::u16string yol = u"/" + genislet(ad) + u"/launcher/icerik";
  struct Durum {
    std::u16string url;
    bool teslim;  // the true body is delivered; otherwise nothing is
  };
  const Durum durumlar[] = {
      {u"", false},                                                           // no address
      {test::sunucu_http() + u"/" + genislet(ad) + u"/launcher/yok", false},  // 404
      {u"http://qorvan.com/launcher/icerik", false},  // plain http to a remote host
      // Every server fault the patcher's downloads are tried against that
      // means something for a single whole body.
      {test::sunucu_http() + test::ariza("durum=500") + yol, false},
      {test::sunucu_http() + test::ariza("durum=403") + yol, false},
      {test::sunucu_http() + test::ariza("durum=204") + yol, false},
      {test::sunucu_http() + test::ariza("durum=301") + yol, false},
      {test::sunucu_http() + test::ariza("yonlendir") + yol, false},
      {test::sunucu_http() + test::ariza("kes=1") + yol, false},
      {test::sunucu_http() + test::ariza("kes=2000") + yol, false},
      {test::sunucu_http() + test::ariza("sifirla=0") + yol, false},
      {test::sunucu_http() + test::ariza("sifirla=2000") + yol, false},
      {test::sunucu_http() + test::ariza("bekle=300") + yol, true},
      {test::sunucu_http() + test::ariza("yavas=20") + yol, true},
      {test::sunucu_http() + yol, true},
  };
  for (const auto& d : durumlar) {
    std::vector<std::string> gelen;
    icerik_al(d.url, [&](const std::string& m) { gelen.push_back(m); });
    if (!d.teslim) {
      EXPECT_TRUE(gelen.empty()) << daralt(d.url);
      continue;
    }
    ASSERT_EQ(gelen.size(), 1u) << daralt(d.url);
    EXPECT_EQ(test::json_alani(gelen[0], "metin"), govde) << daralt(d.url);
  }
  // Bytes beyond the announced length are never passed on: the page gets the
  // announced body or nothing.
  std::vector<std::string> gelen;
  icerik_al(test::sunucu_http() + test::ariza("fazla=500") + yol,
            [&](const std::string& m) { gelen.push_back(m); });
  ASSERT_LE(gelen.size(), 1u);
  if (!gelen.empty()) {
    EXPECT_EQ(test::json_alani(gelen[0], "metin"), govde);
  }
}

}  // namespace
}  // namespace kv
