// What a hint may cost: which hints are worth trying, the run's rate, and
// when a hint under way is given up for the whole body.
#include "patcher/ipucu_butcesi.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace kv {
namespace {

TEST(IpucuButcesi, OderMi) {
  constexpr uint64_t MB = 1 << 20;
  struct Durum {
    const char* ad;
    uint64_t bayt, istek, govde;
    bool oder;
  };
  const Durum durumlar[] = {
      {"kucuk_fark", 30000, 2, 100 * MB, true},
      {"govde_kadar", 100 * MB, 2, 100 * MB, false},
      {"sekizde_yedi_ustu", 100 * MB * 7 / 8 + 1, 1, 100 * MB, false},
      {"sekizde_alti", 100 * MB * 6 / 8, 1, 100 * MB, true},
      // The same bytes in many requests: each costs a share of a round trip.
      {"az_bayt_cok_istek", 1 * MB, 1000, 10 * MB, false},
      {"az_bayt_az_istek", 1 * MB, 10, 10 * MB, true},
      {"tasmayan_buyukler", UINT64_MAX, UINT64_MAX, UINT64_MAX, false},
      {"en_buyuk_govde", 1, 1, UINT64_MAX, true},
  };
  for (const Durum& d : durumlar) {
    EXPECT_EQ(ipucu_oder(d.bayt, d.istek, d.govde), d.oder) << d.ad;
  }
}

TEST(IpucuButcesi, CalismaninHizi) {
  AktarimHizi h;
  EXPECT_EQ(h.govde_ms(1 << 20), std::nullopt) << "nothing seen yet";
  h.ekle(0, 5000);
  EXPECT_EQ(h.govde_ms(1 << 20), std::nullopt) << "no byte seen yet";
  // 1 MB in 1 s on one connection and 1 MB in 3 s on another, with the
  // 5 ms that brought nothing: 2 MB in 4.005 s.
  h.ekle(1000000, 1000000);
  h.ekle(1000000, 3000000);
  EXPECT_EQ(h.govde_ms(10000000), std::optional<uint64_t>(20025));
  EXPECT_EQ(h.govde_ms(0), std::optional<uint64_t>(0));
  EXPECT_EQ(h.govde_ms(UINT64_MAX), std::optional<uint64_t>(UINT64_MAX / 1000));
  h.sifirla();
  EXPECT_EQ(h.govde_ms(1), std::nullopt);
}

TEST(IpucuButcesi, YavasIpucuBirakilir) {
  struct Durum {
    const char* ad;
    std::optional<uint64_t> govde_ms;
    uint64_t bekleme_ms, aktarim_ms, alinan, kalan;
    bool surer;
  };
  const uint64_t P = IPUCU_PAYI_MS;
  const Durum durumlar[] = {
      {"hiz_bilinmiyor", std::nullopt, 1000000, 1000000, 1, 1000000, true},
      {"govde_suresi_icinde", 10000, 6000, 5000, 1000, 1000, true},
      {"payin_sonunda", 10000, 10000 + P, P - 1, 1000, 1000, true},
      {"govde_suresini_gecti", 10000, 10000 + P + 1, 5000, 1000, 0, false},
      // Its rate judged only after P ms of its own transfer.
      {"erken_yavas", 10000, P - 1, P - 1, 1, 1000000, true},
      {"yavas_kalan_sigmaz", 10000, P, P, 4096, 1 << 20, false},
      {"kalan_sigar", 10000, P, P, 4096, 4096, true},
      {"hic_gelmedi", 10000, P, P, 0, 100, false},
      {"hic_gelmedi_kalan_yok", 10000, P, P, 0, 0, true},
      // The phase's earlier transfer already spent most of the budget.
      {"onceki_aktarim_harcadi", 10000, 11000, P, 1000, 1000, false},
      {"sinirda", UINT64_MAX, UINT64_MAX, P, 1, UINT64_MAX, false},
  };
  for (const Durum& d : durumlar) {
    EXPECT_EQ(IpucuButcesi(d.govde_ms).surer(d.bekleme_ms, d.aktarim_ms, d.alinan, d.kalan),
              d.surer)
        << d.ad;
  }
}

}  // namespace
}  // namespace kv
