// A server that stops sending: the receive timeout ends the call. The
// launcher's timeout is 30 s; these tests shorten it through the test setting.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/metin.hpp"
#include "destek.hpp"
#include "net/ag.hpp"
#include "sunucu_istemci.hpp"

namespace kv {
namespace {

TEST(AgZamanAsimi, DuranSunucu) {
  const std::string klasor = test::benzersiz();
  test::dosya_yaz(test::sunucu_kok() / klasor / "z.bin", std::string(100000, 'z'));
  const std::u16string yol = genislet("/" + klasor + "/z.bin");
  struct Durum {
    const char* ad;
    std::string kural;
    const char* hata;
    bool winhttp = true;  // does the receive timeout bound this wait on WinHTTP?
  };
  const Durum durumlar[] = {
      // WinHTTP bounds the wait for the headers by its own response timeout
      // (90 s unless set), not by the receive timeout of WinHttpSetTimeouts.
      {"yanit_gelmeden", "bekle=4000", "sunucuya ulasilamadi \\(kod [0-9]+\\)", false},
      {"govde_ortasinda", "bekle=4000,bekle_bayt=5000", "indirme kesildi \\(kod [0-9]+\\)"},
  };
  Ag::TestAyari ayar;
  ayar.alma_ms = 1000;
  Ag ag(ayar);
  for (const Durum& c : durumlar) {
#ifdef _WIN32
    if (!c.winhttp) continue;
#endif
    size_t alinan = 0;
    std::u16string hata;
    Ag::Sonuc s = ag.al(
        test::sunucu_http() + test::ariza(c.kural) + yol, 0,
        [&](const unsigned char*, size_t n) {
          alinan += n;
          return true;
        },
        hata);
    EXPECT_EQ(s, Ag::Sonuc::ag_hatasi) << c.ad;
    EXPECT_TRUE(std::regex_match(daralt(hata), std::regex(c.hata))) << c.ad << ": " << daralt(hata);
    EXPECT_LT(alinan, 100000u) << c.ad;
  }
}

}  // namespace
}  // namespace kv
