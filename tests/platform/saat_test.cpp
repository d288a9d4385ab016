#include "platform/saat.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <tuple>

namespace kv::platform {
namespace {

std::tuple<unsigned, unsigned, unsigned, unsigned, unsigned, unsigned> c_kutuphanesi() {
  std::time_t t = std::time(nullptr);
  std::tm* y = std::localtime(&t);
  return {static_cast<unsigned>(y->tm_year + 1900), static_cast<unsigned>(y->tm_mon + 1),
          static_cast<unsigned>(y->tm_mday),        static_cast<unsigned>(y->tm_hour),
          static_cast<unsigned>(y->tm_min),         static_cast<unsigned>(y->tm_sec)};
}

TEST(Saat, LocalTimeAgreesWithTheCLibrary) {
  auto once = c_kutuphanesi();
  YerelZaman z = yerel_zaman();
  auto sonra = c_kutuphanesi();
  auto bu = std::make_tuple(z.yil, z.ay, z.gun, z.saat, z.dakika, z.saniye);
  EXPECT_LE(once, bu);
  EXPECT_LE(bu, sonra);
  EXPECT_GE(z.yil, 2024u);
}

TEST(Saat, TickAdvancesAtLeastTheSleep) {
  uint32_t once = tik_ms();
  uyu_ms(200);
  uint32_t fark = tik_ms() - once;  // modulo 2^32, as the throttle reads it
  // GetTickCount steps in about 16 ms, and under Wine on a busy machine the
  // shared tick it reads was seen 26 ms behind: only a loose lower bound is
  // stable.
  EXPECT_GE(fark, 150u);
  EXPECT_LT(fark, 60000u);
}

}  // namespace
}  // namespace kv::platform
