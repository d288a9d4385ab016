// The hashing thread gives the digest hashing in line gives, however the
// bytes arrive: in pieces smaller and larger than its ring, across the ring's
// end, after a prefix hashed by the caller, and file after file on one
// object, including after a digest left unfinished.
#include "patcher/ozet_hatti.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kv {
namespace {

std::string veri_yap(size_t n, uint32_t tohum) {
  std::mt19937 r(tohum);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(r());
  return s;
}

// Feeds `veri` after its first `onek` bytes were hashed in line, in pieces of
// the sizes given in turn (the last size repeats).
std::string hattan(OzetHatti& hat, const std::string& veri, size_t onek,
                   const std::vector<size_t>& parcalar) {
  Ozet ozet;
  ozet.ekle(veri.data(), onek);
  {
    OzetHatti::Oturum oturum(hat, ozet);
    const auto* p = reinterpret_cast<const unsigned char*>(veri.data());
    size_t i = 0;
    for (size_t yer = onek; yer < veri.size(); ++i) {
      const size_t n = std::min(parcalar[std::min(i, parcalar.size() - 1)], veri.size() - yer);
      hat.ekle(p + yer, n);
      yer += n;
    }
  }
  unsigned char o[32];
  if (!ozet.bitir(o)) return "bitir basarisiz";
  return onaltilik(o);
}

TEST(OzetHatti, SatirIciOzetleAyni) {
  constexpr size_t MIB = 1u << 20;
  struct Durum {
    const char* ad;
    size_t boyut;
    size_t onek;
    std::vector<size_t> parcalar;
  } const durumlar[] = {
      {"bos", 0, 0, {1}},
      {"tek bayt", 1, 0, {1}},
      {"yalniz onek", 1000, 1000, {1}},
      {"bayt bayt", 70000, 0, {1}},
      {"aktarimin bloklari", 9 * MIB + 123, 0, {262144}},
      {"halkanin ucundan tasan", 13 * MIB + 7, 0, {3 * MIB + 1}},
      {"halkadan buyuk tek parca", 11 * MIB, 0, {11 * MIB}},
      {"onekten sonra karisik", 6 * MIB + 5, 4097, {1, 17, 65536, 5 * MIB, 3}},
  };
  OzetHatti hat;  // one object for every case, as for the files of a run
  for (const auto& d : durumlar) {
    const std::string veri = veri_yap(d.boyut, static_cast<uint32_t>(d.boyut));
    EXPECT_EQ(hattan(hat, veri, d.onek, d.parcalar), ozet_metni(veri)) << d.ad;
  }
}

// An attempt that gives up leaves its bytes to the thread; the scope's end
// waits for them, and the next digest on the same object starts clean.
TEST(OzetHatti, YarimKalanOturumSonrakiniBozmaz) {
  OzetHatti hat;
  const std::string yarim = veri_yap(7u << 20, 1);
  {
    Ozet ozet;
    OzetHatti::Oturum oturum(hat, ozet);
    hat.ekle(reinterpret_cast<const unsigned char*>(yarim.data()), yarim.size());
  }
  const std::string veri = veri_yap(5u << 20, 2);
  EXPECT_EQ(hattan(hat, veri, 0, {262144}), ozet_metni(veri));
}

// An object never used starts no thread and ends at once.
TEST(OzetHatti, KullanilmayanNesne) {
  OzetHatti hat;
  hat.bitir();
}

}  // namespace
}  // namespace kv
