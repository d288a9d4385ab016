/*
 * Pins the status messages byte for byte: the escaping of JSON strings, the order of the fields,
 * the stage names, the percentage and the 80 ms throttle. Most tests run a table of cases through
 * one function and name the failing row. json_dizesi is tested alone first, then through
 * durum_metni, which builds the whole object from a stage, a message and an Ilerleme. The throttle
 * keeps no state of its own here: the caller holds the time of the last message and passes it in
 * by reference.
 */
#include "report/durum.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv {
namespace {

// The NUL row gives its length of 3, since a string built from the bare literal would end at "a".
// DEL and bytes from 0x80 up pass through unchanged, even when they are not valid UTF-8.
TEST(JsonDizesi, EscapesExactlyTheControlBytesQuoteAndBackslash) {
  struct Durum {
    const char* ad;
    std::string girdi;
    std::string beklenen;
  } durumlar[] = {
      {"bos", "", R"("")"},
      {"duz", "abc 123", R"("abc 123")"},
      {"tirnak", "a\"b", R"("a\"b")"},
      {"ters_bolu", "a\\b", R"("a\\b")"},
      {"lf_cr_tab", "\n\r\t", R"("\n\r\t")"},
      {"nul", std::string("a\0b", 3), R"("a\u0000b")"},
      {"bir", "\x01", R"("\u0001")"},
      {"geri_silme_ve_form", "\x08\x0c", R"("\u0008\u000c")"},
      {"kacis_buyuk_harf_degil", "\x1b", R"("\u001b")"},
      {"son_denetim_bayti", "\x1f", R"("\u001f")"},
      {"bosluk_ve_bolu", " /", R"(" /")"},
      {"del", "\x7f", "\"\x7f\""},
      {"turkce", "ığüşöçİĞÜŞÖÇ…", "\"ığüşöçİĞÜŞÖÇ…\""},
      {"gecersiz_utf8", "\xff\x80\xc3", "\"\xff\x80\xc3\""},
  };
  for (const auto& c : durumlar)
    EXPECT_EQ(json_dizesi(c.girdi.data(), c.girdi.size()), c.beklenen) << c.ad;
}

TEST(DurumMetni, FreshRunStartIsTheExactWireForm) {
  EXPECT_EQ(durum_metni(Asama::baglanti, "Sürüm bilgisi alınıyor…", Ilerleme{}),
            "{\"t\":\"durum\",\"asama\":\"baglanti\",\"mesaj\":\"Sürüm bilgisi alınıyor…\","
            "\"yuzde\":0,\"i\":0,\"n\":0,\"dosya\":\"\",\"surum\":\"\",\"launcher\":false}");
}

TEST(DurumMetni, EveryFieldInOrderWithEscapedStrings) {
  Ilerleme il;
  il.toplam_bayt = 200;
  il.biten_bayt = 50;
  il.dosya_no = 3;
  // The largest 64-bit count must come out with all 20 digits, neither negative nor rounded.
  il.dosya_adedi = UINT64_MAX;
  il.gecerli_dosya = "veri/şehir \"1\".pck";
  il.surum = "1.4.2";
  il.launcher = true;
  EXPECT_EQ(durum_metni(Asama::indirme, "a\\b\n", il),
            "{\"t\":\"durum\",\"asama\":\"indirme\",\"mesaj\":\"a\\\\b\\n\",\"yuzde\":25,"
            "\"i\":3,\"n\":18446744073709551615,\"dosya\":\"veri/şehir \\\"1\\\".pck\","
            "\"surum\":\"1.4.2\",\"launcher\":true}");
}

TEST(DurumMetni, StageNames) {
  struct Durum {
    Asama asama;
    const char* ad;
  } durumlar[] = {{Asama::baglanti, "baglanti"},
                  {Asama::denetim, "denetim"},
                  {Asama::indirme, "indirme"},
                  {Asama::guncel, "guncel"},
                  {Asama::hata, "hata"}};
  for (const auto& c : durumlar) {
    EXPECT_STREQ(asama_adi(c.asama), c.ad);
    std::string m = durum_metni(c.asama, "", Ilerleme{});
    // rfind with position 0 can match only at the start, so this is a prefix test. The closing
    // quote and comma in the pattern rule out a longer stage name.
    EXPECT_EQ(m.rfind(std::string("{\"t\":\"durum\",\"asama\":\"") + c.ad + "\",", 0), 0u) << c.ad;
  }
}

// The percentage rounds down and stops at 100: 2 of 3 is 66, 9 of 4 is 100, and a total of zero
// gives 0. In the last two rows biten times 100 does not fit in 64 bits, yet the results must
// still be 99 and 49.
TEST(DurumMetni, Percentage) {
  struct Durum {
    const char* ad;
    uint64_t biten, toplam;
    const char* yuzde;
  } durumlar[] = {
      {"toplam_sifir", 5, 0, "0"},
      {"hic", 0, 7, "0"},
      {"kesir_atilir", 2, 3, "66"},
      {"bir_eksik", 99, 100, "99"},
      {"tam", 7, 7, "100"},
      {"fazlasi_100", 9, 4, "100"},
      {"sonda_bir_bir", 1, 1, "100"},
      {"carpim_tasardi", UINT64_MAX - 1, UINT64_MAX, "99"},
      {"yarisi_buyuk", UINT64_MAX / 2, UINT64_MAX, "49"},
  };
  for (const auto& c : durumlar) {
    Ilerleme il;
    il.biten_bayt = c.biten;
    il.toplam_bayt = c.toplam;
    std::string m = durum_metni(Asama::denetim, "", il);
    // The following "i" key closes the number, so an expected 0 cannot match the start of a longer
    // value.
    EXPECT_NE(m.find(std::string(",\"yuzde\":") + c.yuzde + ",\"i\":"), std::string::npos)
        << c.ad << ": " << m;
  }
}

// Elapsed time is an unsigned 32-bit difference, so it survives the clock's wrap: from 0xFFFFFFF0
// to 0x3F is 16 + 63 = 79 ms and is dropped, while 0x40 makes 80 and passes.
TEST(DurumGecsin, ThrottleIs80MsModulo2To32) {
  struct Adim {
    uint32_t simdi;
    bool zorla;
    bool gecer;
  };
  struct Durum {
    const char* ad;
    uint32_t son;
    std::vector<Adim> adimlar;
  } durumlar[] = {
      {"yeni_nesne_79_ms", 0, {{79, false, false}, {80, false, true}}},
      {"79_duser_80_gecer",
       1000,
       {{1079, false, false}, {1080, false, true}, {1159, false, false}}},
      {"zorla_hemen_gecer_ve_araligi_yeniler",
       1000,
       {{1001, true, true}, {1080, false, false}, {1081, false, true}}},
      {"dusen_mesaj_araligi_yenilemez", 1000, {{1050, false, false}, {1080, false, true}}},
      {"tasma_79", 0xFFFFFFF0u, {{0x3Fu, false, false}, {0x40u, false, true}}},
      {"tasmadan_sonra_zorla",
       0xFFFFFFFFu,
       {{0u, true, true}, {79u, false, false}, {80u, false, true}}},
  };
  for (const auto& c : durumlar) {
    // One variable runs through all steps of a row, so each step starts from what the one before
    // left.
    uint32_t son = c.son;
    for (size_t i = 0; i < c.adimlar.size(); ++i) {
      const Adim& a = c.adimlar[i];
      uint32_t once = son;
      EXPECT_EQ(durum_gecsin(a.simdi, son, a.zorla), a.gecer) << c.ad << " adim " << i;
      // A message that passes stores its time; a dropped one must leave the old value. With 1000
      // stored, 1050 is dropped and 1080 passes; had 1050 been stored, only 30 ms would have gone
      // by.
      EXPECT_EQ(son, a.gecer ? a.simdi : once) << c.ad << " adim " << i;
    }
  }
}

}  // namespace
}  // namespace kv
