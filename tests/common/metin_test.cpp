#include "common/metin.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

struct GenisletDurumu {
  const char* ad;
  std::string girdi;
  std::u16string beklenen;  // empty: refused
};

TEST(Genislet, KatiDonusum) {
  const GenisletDurumu durumlar[] = {
      {"ascii", "abc", u"abc"},
      {"turkce", "\xC4\xB0stanbul \xC5\x9F\xC4\x9F\xC3\xBC", u"\u0130stanbul \u015f\u011f\u00fc"},
      {"nul bayti", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"uc nokta", "\xE2\x80\xA6", u"\u2026"},
      {"bmp disi", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"en buyuk", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"bos", "", u""},
      {"yalniz devam bayti", "\x80", u""},
      {"eksik dizi", "\xC3", u""},
      {"uzun bicim", "\xC0\xAF", u""},
      {"uzun bicim 3", "\xE0\x80\xAF", u""},
      {"vekil", "\xED\xA0\x80", u""},
      {"10FFFF ustu", "\xF4\x90\x80\x80", u""},
      {"FF", "a\xFF", u""},
      {"dizi ortasinda ascii", "\xE2\x80" "a", u""},
  };
  for (const auto& d : durumlar) EXPECT_EQ(genislet(d.girdi), d.beklenen) << d.ad;
}

TEST(Daralt, UTF8Uretir) {
  EXPECT_EQ(daralt(u"Sürüm bilgisi alınıyor…"), "S\xC3\xBCr\xC3\xBCm bilgisi al\xC4\xB1n\xC4\xB1yor\xE2\x80\xA6");
  EXPECT_EQ(daralt(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(daralt(u""), "");
  // Lone surrogates become U+FFFD, as WideCharToMultiByte does with flags 0.
  EXPECT_EQ(daralt(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(daralt(std::u16string{char16_t(0xDC00), u'a'}), "\xEF\xBF\xBD" "a");
}

TEST(Daralt, GenisletIleGidipGelir) {
  const std::string metin = "data/Şehir/ağaç ÇİÖÜ.pck";
  EXPECT_EQ(daralt(genislet(metin)), metin);
}

TEST(KucukHarf, SistemEslemesi) {
  struct {
    const char* ad;
    std::u16string girdi, beklenen;
  } durumlar[] = {
      {"ascii", u"ABC.Exe", u"abc.exe"},
      {"turkce", u"ÇĞÖŞÜ", u"çğöşü"},
      // Windows keeps the characters whose lowercase does not map back.
      {"noktali buyuk I", u"\u0130", u"\u0130"},
      {"kelvin", u"\u212A", u"\u212A"},
      {"baslik harfi", u"\u01C5", u"\u01C5"},
      {"noktasiz buyuk I", u"I", u"i"},
      {"noktasiz kucuk", u"\u0131", u"\u0131"},
      {"kiril", u"ДОМ", u"дом"},
      {"yunan", u"ΣΟΦΙΑ", u"σοφια"},
      {"rakam ve isaret", u"A1-_/.", u"a1-_/."},
      {"vekil cifti degismez", u"\U0001F600", u"\U0001F600"},
      {"vekil cifti tek harf", u"a\U00010400b", u"a\U00010428b"},
      {"yalniz vekil", std::u16string(1, char16_t(0xD801)), std::u16string(1, char16_t(0xD801))},
  };
  for (auto& d : durumlar) {
    std::u16string s = d.girdi;
    kucuk_harf(s);
    EXPECT_EQ(s, d.beklenen) << d.ad;
  }
}

TEST(Bol, BosParcalarDahil) {
  struct {
    const char* ad;
    std::string girdi;
    std::vector<std::string> beklenen;
  } durumlar[] = {
      {"bos", "", {""}},
      {"tek", "a", {"a"}},
      {"sonda ayirici", "a\n", {"a", ""}},
      {"ardisik", "a\n\nb", {"a", "", "b"}},
      {"yalniz ayirici", "\n", {"", ""}},
  };
  for (auto& d : durumlar) {
    auto parcalar = bol(d.girdi, '\n');
    std::vector<std::string> metinler(parcalar.begin(), parcalar.end());
    EXPECT_EQ(metinler, d.beklenen) << d.ad;
  }
  std::string kaynak = "x/y";
  auto p = bol(kaynak, '/');
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].data(), kaynak.data() + 2);  // views into the input
}

}  // namespace
}  // namespace kv
