// The entry's decisions: the switch rule, the module path, the game folder,
// the instance outcome, the exit codes and the window's placement.
#include "shell/giris.hpp"

#include <gtest/gtest.h>

#include <string>

#include "patcher/yollar.hpp"

namespace kv {
namespace {

// The switch is found anywhere in the text, even inside a word or quotes, but only in lower case
// and unbroken.
TEST(GirisTest, SessizAnahtari) {
  struct Durum {
    const char* ad;
    std::u16string metin;
    bool sessiz;
  };
  const Durum durumlar[] = {
      {"alone", u"--sessiz", true},
      {"inside a word", u"x--sessizy", true},
      {"quoted", u"\"--sessiz\"", true},
      {"after other text", u"--baska --sessiz", true},
      {"capitals", u"--SESSIZ", false},
      {"one capital", u"--Sessiz", false},
      {"single dash", u"-sessiz", false},
      {"broken by a blank", u"--ses siz", false},
      {"empty", u"", false},
  };
  for (const Durum& d : durumlar) {
    EXPECT_EQ(sessiz_mi(d.metin), d.sessiz) << d.ad;
    // The texts are pure ASCII, so cutting each 16-bit unit down to a byte loses nothing and the
    // byte overload sees the same words.
    std::string bayt(d.metin.begin(), d.metin.end());
    EXPECT_EQ(sessiz_mi(bayt), d.sessiz) << d.ad << " (bytes)";
  }
  // Bytes that are not UTF-8 around the switch do not hide it.
  EXPECT_TRUE(sessiz_mi(std::string("\xff--sessiz\xfe")));
}

// The limit matches a buffer of 32768 units: a path needs room for its terminator, so 32767 is the
// longest that fits, and a length equal to the buffer means it was cut.
TEST(GirisTest, ModulYoluUzunlugu) {
  EXPECT_FALSE(yol_uzunlugu_gecerli(0)) << "the call failed";
  EXPECT_TRUE(yol_uzunlugu_gecerli(1));
  EXPECT_TRUE(yol_uzunlugu_gecerli(32767)) << "the longest path that fits";
  EXPECT_FALSE(yol_uzunlugu_gecerli(32768)) << "truncated";
}

// The separator is an argument, so both path styles are tested on either build. It is not part of
// the folder that comes back.
TEST(GirisTest, OyunKlasoruSonAyiriciyaKadar) {
  std::u16string k = u"onceki";
  EXPECT_TRUE(oyun_klasoru(u"C:\\Oyunlar\\Qorvan\\QorvanLauncher.exe", u'\\', k));
  EXPECT_EQ(k, u"C:\\Oyunlar\\Qorvan");
  EXPECT_TRUE(oyun_klasoru(u"\\\\sunucu\\pay\\L.exe", u'\\', k));
  EXPECT_EQ(k, u"\\\\sunucu\\pay");
  EXPECT_TRUE(oyun_klasoru(u"/opt/qorvan/QorvanLauncher", u'/', k));
  EXPECT_EQ(k, u"/opt/qorvan");

  k = u"dokunulmadi";
  // Without a separator there is no folder to name; the call fails and must leave the output
  // alone.
  EXPECT_FALSE(oyun_klasoru(u"QorvanLauncher.exe", u'\\', k));
  EXPECT_EQ(k, u"dokunulmadi");
}

TEST(GirisTest, EskiLauncherUzunYolArtiEski) {
  const std::u16string yol = u"C:\\Oyun\\QorvanLauncher.exe";
  EXPECT_EQ(eski_launcher(yol), uzun_yol(yol) + u".eski");
  EXPECT_EQ(uzun_yol_windows(yol) + u".eski", u"\\\\?\\C:\\Oyun\\QorvanLauncher.exe.eski");
  EXPECT_EQ(eski_yukleyici(u"C:\\Oyun", u'\\'),
            uzun_yol(u"C:\\Oyun\\WebView2Loader.dll") + u".eski");
}

// Only a time-out or an error keeps a second copy from going on. In the silent run 0 is the sole
// success, and any other result, negative ones included, becomes exit code 1.
TEST(GirisTest, KopyaKarariVeCikisKodlari) {
  using platform::KilitSonucu;
  EXPECT_TRUE(kopya_devam(KilitSonucu::alindi));
  EXPECT_TRUE(kopya_devam(KilitSonucu::terk_edildi)) << "a crashed owner does not block";
  EXPECT_TRUE(kopya_devam(KilitSonucu::kilit_yok)) << "no lock: go on unprotected";
  EXPECT_FALSE(kopya_devam(KilitSonucu::zaman_asimi));
  EXPECT_FALSE(kopya_devam(KilitSonucu::hata));

  EXPECT_EQ(sessiz_cikis_kodu(0), 0);
  EXPECT_EQ(sessiz_cikis_kodu(1), 1);
  EXPECT_EQ(sessiz_cikis_kodu(2), 1) << "stopped is not up to date";
  EXPECT_EQ(sessiz_cikis_kodu(-1), 1);
}

// The size is first cut to the screen and then centred, so the position never turns negative: 1920
// - 1296 leaves 624 and x = 312, while 1080 - 759 leaves 321 and y = 160. Each axis is handled
// alone, so a window that is only too wide gets x = 0 but keeps its height and y = (768 - 700) / 2
// = 34.
TEST(GirisTest, PencereYerlesimi) {
  struct Durum {
    const char* ad;
    int g, y, ekran_g, ekran_y;
    Dikdortgen beklenen;
  };
  const Durum durumlar[] = {
      // 1280x720 client at 96 DPI with a typical frame of 16x39.
      {"fits, centred", 1296, 759, 1920, 1080, {312, 160, 1296, 759}},
      {"odd remainder truncates", 1297, 760, 1920, 1081, {311, 160, 1297, 760}},
      {"144 DPI client on a 4K screen", 1936, 1119, 3840, 2160, {952, 520, 1936, 1119}},
      {"larger than the screen", 1936, 1119, 1366, 768, {0, 0, 1366, 768}},
      {"only too wide", 1936, 700, 1366, 768, {0, 34, 1366, 700}},
      {"exactly the screen", 1280, 720, 1280, 720, {0, 0, 1280, 720}},
  };
  for (const Durum& d : durumlar) {
    const Dikdortgen r = pencere_yerlesimi(d.g, d.y, d.ekran_g, d.ekran_y);
    EXPECT_EQ(r.x, d.beklenen.x) << d.ad;
    EXPECT_EQ(r.y, d.beklenen.y) << d.ad;
    EXPECT_EQ(r.genislik, d.beklenen.genislik) << d.ad;
    EXPECT_EQ(r.yukseklik, d.beklenen.yukseklik) << d.ad;
  }
}

}  // namespace
}  // namespace kv
