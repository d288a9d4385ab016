#include "release/surum.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(Surum, Kural) {
  struct {
    const char* ad;
    std::string surum;
    bool kabul;
  } durumlar[] = {
      {"digits and dots", "1.4.2", true},
      {"every allowed character", "a-B_9.z", true},
      {"24 characters", std::string(24, 'x'), true},
      {"25 characters", std::string(25, 'x'), false},
      {"empty", "", false},
      {"starts with a dot", ".1", false},
      {"starts with a dash", "-1", false},
      {"space inside", "1 2", false},
      {"slash inside", "1/2", false},
      {"non-ASCII letter", "s\xC3\xBCr\xC3\xBCm", false},
  };
  for (const auto& c : durumlar) EXPECT_EQ(surum_gecerli(c.surum), c.kabul) << c.ad;
}

}  // namespace
}  // namespace kv
