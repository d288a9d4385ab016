// The chunk index of a body as the publisher's tool writes it, for tests
// that link the release library.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "release/dilim.hpp"
#include "release/ozet.hpp"

namespace kv::test {

inline DilimDizini dizin_yap(const std::string& govde) {
  DilimToplayici t;
  t.ekle(reinterpret_cast<const unsigned char*>(govde.data()), govde.size());
  EXPECT_TRUE(t.bitir());
  DilimDizini d;
  d.govde_boyutu = govde.size();
  d.govde_ozeti = ozet_metni(govde);
  d.dilimler = t.dilimler();
  return d;
}

}  // namespace kv::test
