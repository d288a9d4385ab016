#include "release/ozet.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kv {
namespace {

std::string parcali_ozet(const std::string& mesaj, const std::vector<size_t>& bloklar) {
  Ozet h;
  size_t yer = 0;
  for (size_t b : bloklar) {
    h.ekle(mesaj.data() + yer, b);
    yer += b;
  }
  h.ekle(mesaj.data() + yer, mesaj.size() - yer);
  unsigned char o[32];
  if (!h.bitir(o)) return "bitir basarisiz";
  return onaltilik(o);
}

// FIPS 180-4 examples: one block, two blocks with the padding in the second,
// and many blocks.
TEST(Ozet, BilinenDegerler) {
  struct Durum {
    const char* ad;
    std::string mesaj;
    const char* beklenen;
  } const durumlar[] = {
      {"bos", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"448 bit", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"milyon a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(parcali_ozet(d.mesaj, {}), d.beklenen) << d.ad;
    EXPECT_EQ(ozet_metni(d.mesaj), d.beklenen) << d.ad;
  }
}

TEST(Ozet, BloklarTekGecisleAyni) {
  std::string mesaj(100000, '\0');
  for (size_t i = 0; i < mesaj.size(); ++i) mesaj[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  const std::string tek = parcali_ozet(mesaj, {});
  struct Durum {
    const char* ad;
    std::vector<size_t> bloklar;
  } const durumlar[] = {
      {"sifir uzunluklar araya", {0, 0, 5, 0, 0, 17, 0}},
      {"blok sinirlari", {63, 1, 64, 65, 127, 128, 129}},
      {"tek baytlar", std::vector<size_t>(300, 1)},
      {"buyuk ve kucuk", {65536, 1, 3, 4096}},
      {"tamami bir blokta, sonra sifir", {100000}},
  };
  for (const auto& d : durumlar) EXPECT_EQ(parcali_ozet(mesaj, d.bloklar), tek) << d.ad;
}

TEST(Ozet, IkinciBitirYanlisVeYazmaz) {
  Ozet h;
  h.ekle("abc", 3);
  unsigned char o[32];
  ASSERT_TRUE(h.bitir(o));
  EXPECT_EQ(onaltilik(o), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  unsigned char ikinci[32];
  std::memset(ikinci, 0x5A, sizeof ikinci);
  h.ekle("x", 1);  // after the finish: ignored, no crash
  EXPECT_FALSE(h.bitir(ikinci));
  for (unsigned char b : ikinci) ASSERT_EQ(b, 0x5A);
}

TEST(Onaltilik, KucukHarfYuksekYarimBaytOnce) {
  struct Durum {
    const char* ad;
    unsigned char bayt[32];
    std::string beklenen;
  } durumlar[] = {
      {"hep ab", {}, ""},
      {"0 dan 31 e", {}, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"},
      {"f0 0f", {}, ""},
  };
  for (int i = 0; i < 32; ++i) {
    durumlar[0].bayt[i] = 0xAB;
    durumlar[1].bayt[i] = static_cast<unsigned char>(i);
    durumlar[2].bayt[i] = i % 2 ? 0x0F : 0xF0;
  }
  for (int i = 0; i < 16; ++i) durumlar[0].beklenen += "abab";
  for (int i = 0; i < 16; ++i) durumlar[2].beklenen += "f00f";
  for (const auto& d : durumlar) EXPECT_EQ(onaltilik(d.bayt), d.beklenen) << d.ad;
}

TEST(Onaltilik, OzetMetniBicimi) {
  const std::string dogru(64, 'a');
  struct {
    const char* ad;
    std::string metin;
    bool kabul;
  } durumlar[] = {
      {"64 lowercase digits", "0123456789abcdef" + std::string(48, 'f'), true},
      {"63 digits", dogru.substr(1), false},
      {"65 digits", dogru + "a", false},
      {"capital digit", "A" + dogru.substr(1), false},
      {"letter past f", "g" + dogru.substr(1), false},
      {"empty", "", false},
  };
  for (const auto& c : durumlar) EXPECT_EQ(onaltilik_ozet_mi(c.metin), c.kabul) << c.ad;
}

}  // namespace
}  // namespace kv
