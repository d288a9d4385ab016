/*
 * Pins down the text helpers the rest of the program relies on: strict UTF-8 to UTF-16 and the
 * lenient way back, lowercasing, splitting and decimal reading. Nearly all tests are tables whose
 * rows carry a name, printed when a row fails. The expectations are non-fatal, so one bad row does
 * not hide the later ones.
 */
#include "common/metin.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// An empty beklenen also fits the empty input, so a caller of genislet cannot tell refusal from
// empty text by the result alone.
struct GenisletDurumu {
  const char* ad;
  std::string girdi;
  std::u16string beklenen;  // empty: refused
};

// One bad sequence refuses the whole text: "a\xFF" gives nothing, not "a". The refused forms
// include overlong ones (C0 AF would be "/"), an encoded surrogate (ED A0 80 would be U+D800) and
// values past the end (F4 90 80 80 would be U+110000).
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
      {"dizi ortasinda ascii",
       "\xE2\x80"
       "a",
       u""},
  };
  for (const auto& d : durumlar) EXPECT_EQ(genislet(d.girdi), d.beklenen) << d.ad;
}

TEST(Daralt, UTF8Uretir) {
  EXPECT_EQ(daralt(u"Sürüm bilgisi alınıyor…"),
            "S\xC3\xBCr\xC3\xBCm bilgisi al\xC4\xB1n\xC4\xB1yor\xE2\x80\xA6");
  EXPECT_EQ(daralt(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(daralt(u""), "");
  // Lone surrogates become U+FFFD, as WideCharToMultiByte does with flags 0.
  EXPECT_EQ(daralt(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  // Only the lone unit is replaced; the "a" after it survives.
  EXPECT_EQ(daralt(std::u16string{char16_t(0xDC00), u'a'}),
            "\xEF\xBF\xBD"
            "a");
}

// Valid text must come back byte for byte, non-ASCII letters included.
TEST(Daralt, GenisletIleGidipGelir) {
  const std::string metin = "data/Şehir/ağaç ÇİÖÜ.pck";
  EXPECT_EQ(daralt(genislet(metin)), metin);
}

// The mapping follows no Turkish rule: "I" becomes "i", not U+0131. A surrogate pair is mapped as
// one letter: U+10400 (D801 DC00) becomes U+10428 (D801 DC28), while a lone surrogate stays as it
// is.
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
    // kucuk_harf changes its argument in place, so it gets a copy.
    std::u16string s = d.girdi;
    kucuk_harf(s);
    EXPECT_EQ(s, d.beklenen) << d.ad;
  }
}

// The result has one part more than there are separators, so the empty text gives one empty part
// and "a\n" gives two.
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
  // A named string, because the parts point into it and would dangle after a temporary.
  std::string kaynak = "x/y";
  auto p = bol(kaynak, '/');
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].data(), kaynak.data() + 2);  // views into the input
}

// A refused text must leave the output alone, hence the preset value. Nineteen digits are the
// ceiling whatever en_cok says: nineteen nines still fit in 64 bits (the largest value is
// 18446744073709551615), but twenty digits may not.
TEST(OndalikOku, KurallarVeSinirlar) {
  constexpr uint64_t kDokunulmadi = 12345;
  struct {
    const char* ad;
    std::string metin;
    size_t en_cok;
    OndeSifir onde;
    bool kabul;
    uint64_t deger;
  } durumlar[] = {
      {"one digit", "7", 10, OndeSifir::olmaz, true, 7},
      {"largest with ten digits", "9999999999", 10, OndeSifir::olmaz, true, 9999999999u},
      {"one digit too many", "12345678901", 10, OndeSifir::olmaz, false, 0},
      {"empty", "", 10, OndeSifir::olur, false, 0},
      {"zero where none may lead", "0", 10, OndeSifir::olmaz, false, 0},
      {"leading zero where none may lead", "07", 10, OndeSifir::olmaz, false, 0},
      {"zero alone", "0", 13, OndeSifir::yalniz_sifir, true, 0},
      {"leading zero before others", "01", 13, OndeSifir::yalniz_sifir, false, 0},
      {"leading zeros allowed", "0007", 18, OndeSifir::olur, true, 7},
      {"sign", "+1", 10, OndeSifir::olur, false, 0},
      {"space after", "1 ", 10, OndeSifir::olur, false, 0},
      {"letter inside", "1a2", 10, OndeSifir::olur, false, 0},
      {"non-ASCII digit", "\xD9\xA1", 10, OndeSifir::olur, false, 0},
      {"nineteen digits", "9999999999999999999", 19, OndeSifir::olur, true, 9999999999999999999u},
      {"limit above nineteen is capped", "10000000000000000000", 30, OndeSifir::olur, false, 0},
  };
  for (const auto& c : durumlar) {
    uint64_t deger = kDokunulmadi;
    EXPECT_EQ(ondalik_oku(c.metin, c.en_cok, c.onde, deger), c.kabul) << c.ad;
    // On refusal the preset 12345 must still be there.
    EXPECT_EQ(deger, c.kabul ? c.deger : kDokunulmadi) << c.ad;
    // The wide form reads the same rule (each byte as one unit).
    const std::u16string genis(c.metin.begin(), c.metin.end());
    uint64_t genis_deger = kDokunulmadi;
    EXPECT_EQ(ondalik_oku(genis, c.en_cok, c.onde, genis_deger), c.kabul) << c.ad;
    EXPECT_EQ(genis_deger, deger) << c.ad;
  }
  // A unit whose low byte is a digit (U+0131 ends in 0x31, "1") is no digit.
  uint64_t deger = kDokunulmadi;
  EXPECT_FALSE(ondalik_oku(std::u16string(u"\u0131"), 10, OndeSifir::olur, deger));
  EXPECT_EQ(deger, kDokunulmadi);
}

}  // namespace
}  // namespace kv
