/*
 * Checks strict base64 decoding and its matching encoder. A table runs base64_coz over accepted
 * and refused texts, a second test sets the length limit, and a last one feeds the output of
 * base64_yaz back through the decoder. No state is shared between the tests.
 */
#include "release/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using Baytlar = std::vector<unsigned char>;

// Turns pairs of hex digits into bytes, so "0010" gives 0x00, 0x10. An unpaired last digit is
// dropped.
Baytlar onaltilik_coz(std::string_view s) {
  Baytlar b;
  // Written as i + 1 < size because size() - 1 would wrap around for an empty string.
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    b.push_back(std::stoi(std::string(s.substr(i, 2)), nullptr, 16));
  return b;
}

TEST(Base64, KatiKurallar) {
  const std::string alfabe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  struct Durum {
    const char* ad;
    // A std::string with an explicit length lets the NUL row carry its zero byte; a plain C string
    // would end there.
    std::string girdi;
    bool gecerli;
    Baytlar beklenen;
  } const durumlar[] = {
      {"tum alfabe", alfabe, true,
       onaltilik_coz(
           "00108310518720928b30d38f41149351559761969b71d79f8218a39259a7a29aabb2dbafc31cb3d3"
           "5db7e39ebbf3dfbf")},
      {"arti bolu", "+/+/", true, {0xFB, 0xFF, 0xBF}},
      {"iki dolgu", "QQ==", true, {0x41}},
      {"bir dolgu", "QUI=", true, {0x41, 0x42}},
      {"dolgusuz", "QUJD", true, {0x41, 0x42, 0x43}},
      {"iki grup", "QUJDQQ==", true, {0x41, 0x42, 0x43, 0x41}},
      {"bos", "", false, {}},
      {"uzunluk 3", "QUJ", false, {}},
      {"uzunluk 5", "QUJDQ", false, {}},
      {"iki dolguda artan bitler", "QR==", false, {}},
      {"bir dolguda artan bitler", "QUJ=", false, {}},
      {"sondan ikinci esittir", "QQ=A", false, {}},
      {"uc dolgu", "Q===", false, {}},
      {"hep dolgu", "====", false, {}},
      {"dolgudan sonra grup", "QQ==QUJD", false, {}},
      {"ortada esittir", "QU=D", false, {}},
      {"satir sonu", "QUJDQU\nD", false, {}},
      {"satir sonu sonda", "QUJ\n", false, {}},
      {"CR", "QUJ\r", false, {}},
      {"bosluk", "QU D", false, {}},
      {"bosluk basta", " QUJ", false, {}},
      {"url alfabesi", "-_-_", false, {}},
      {"bayt 0x80", "QUJ\x80", false, {}},
      {"bayt 0xff", "\xffUJD", false, {}},
      {"NUL", std::string("QU\0D", 4), false, {}},
  };
  for (const auto& d : durumlar) {
    // The stale byte shows that a successful decode replaces the old contents instead of appending
    // to them.
    Baytlar cikti = {0x99};
    EXPECT_EQ(base64_coz(d.girdi, cikti), d.gecerli) << d.ad;
    if (d.gecerli) {
      EXPECT_EQ(cikti, d.beklenen) << d.ad;
    }
  }
}

TEST(Base64, UzunlukSiniri) {
  Baytlar cikti;
  // 'A' stands for six zero bits, so 4096 characters give 4096 / 4 * 3 = 3072 zero bytes.
  const std::string en_uzun(4096, 'A');
  ASSERT_TRUE(base64_coz(en_uzun, cikti));
  EXPECT_EQ(cikti, Baytlar(3072, 0));
  EXPECT_FALSE(base64_coz(std::string(4100, 'A'), cikti)) << "well formed, 4100 characters";
  EXPECT_FALSE(base64_coz(std::string(4097, 'A'), cikti));
}

// The encoder writes what the decoder accepts, for every tail length; a
// 64-byte signature is 88 characters ending in "==".
TEST(Base64, YazilanGeriCozulur) {
  for (size_t n = 1; n <= 70; ++n) {
    Baytlar veri(n);
    // The odd step 97 keeps the bytes of one buffer distinct, and values above 0x7F occur too: n =
    // 1 gives 0x8D.
    for (size_t i = 0; i < n; ++i) veri[i] = static_cast<unsigned char>(i * 97 + n * 13 + 0x80);
    const std::string metin = base64_yaz(veri.data(), n);
    // Each started group of three bytes takes four characters: n = 64 gives 66 / 3 * 4 = 88.
    EXPECT_EQ(metin.size(), (n + 2) / 3 * 4) << n;
    Baytlar cikti;
    ASSERT_TRUE(base64_coz(metin, cikti)) << n << " " << metin;
    EXPECT_EQ(cikti, veri) << n;
    if (n == 64) {
      EXPECT_EQ(metin.size(), 88u);
      EXPECT_EQ(metin.substr(86), "==");
    }
  }
  EXPECT_EQ(base64_yaz(nullptr, 0), "");
}

}  // namespace
}  // namespace kv
