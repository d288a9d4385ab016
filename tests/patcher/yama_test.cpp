/*
 * Exercises a Yama object without running an update: what its constructor derives from the folder
 * and the launcher path, how durum_bildir builds a JSON message from the public members and when
 * it drops one, and how hata_bildir adds a log line to that. The reporting tests set a clock of
 * their own through YamaSecenekleri, so throttling does not depend on real time, and collect
 * messages through the callback.
 */
#include "patcher/yama.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "destek.hpp"
#include "patcher/yollar.hpp"
#include "platform/dosya.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(YamaNesnesi, ConstructorRules) {
  fs::path k = test::yeni_klasor();
  const std::u16string klasor = test::u16(k);
  const std::u16string yol = klasor + platform::ayirici() + u"Qorvan Launcher.EXE";
  std::vector<std::string> iletiler;
  Yama y(klasor, yol, [&](const std::string& m) { iletiler.push_back(m); });

  EXPECT_EQ(y.klasor, klasor);
  EXPECT_EQ(y.klasor_uzun, uzun_yol(klasor));
  EXPECT_TRUE(y.klasor_uzun.ends_with(klasor));
  EXPECT_EQ(y.launcher_yolu, uzun_yol(yol));
  // The last path component, lower-cased, which is the form the name comparisons expect.
  EXPECT_EQ(y.launcher_adi, u"qorvan launcher.exe");
  EXPECT_FALSE(y.duraklat.load());
  EXPECT_FALSE(y.durdur.load());
  EXPECT_FALSE(y.guncel.load());
  EXPECT_FALSE(y.launcher_yenilendi.load());
  EXPECT_EQ(y.toplam_bayt + y.biten_bayt + y.dosya_adedi + y.dosya_no, 0u);
  EXPECT_EQ(y.son_durum_zamani, 0u);
  EXPECT_TRUE(y.surum.empty() && y.gecerli_dosya.empty() && y.dosyalar.empty());
  EXPECT_TRUE(iletiler.empty());

  // A path without any separator is the name itself.
  Yama ciplak(klasor, u"LAUNCHER.exe", [](const std::string&) {});
  EXPECT_EQ(ciplak.launcher_adi, u"launcher.exe");
}

TEST(YamaNesnesi, StatusReadsTheMembersAndIsThrottledOnTheGivenClock) {
  fs::path k = test::yeni_klasor();
  uint32_t saat = 1000;
  YamaSecenekleri s;
  s.saat = [&] { return saat; };
  std::vector<std::string> iletiler;
  Yama y(
      test::u16(k), test::u16(k / "l.exe"), [&](const std::string& m) { iletiler.push_back(m); },
      &s);
  y.toplam_bayt = 300;
  y.biten_bayt = 100;
  y.dosya_no = 2;
  y.dosya_adedi = 5;
  y.gecerli_dosya = "veri/çizgi.pck";
  y.surum = "1.4.2";
  y.launcher_yenilendi.exchange(true);

  // A message passes once 80 ms have gone by since the last one sent. 1079 is 79 after 1000 and is
  // dropped, 1080 passes. The forced one at 1081 restarts the interval, so 1160 is dropped and
  // 1161 passes. The last three cross the 32-bit wrap: 0x10 minus 0xFFFFFFC0 is 80 in unsigned
  // arithmetic.
  struct Adim {
    uint32_t saat;
    bool zorla;
    bool gecer;
  } adimlar[] = {
      {1000, false, true},       {1079, false, false},  {1080, false, true},
      {1081, true, true},        {1160, false, false},  {1161, false, true},
      {0xFFFFFFC0u, true, true}, {0x0Fu, false, false}, {0x10u, false, true},
  };
  size_t beklenen = 0;
  for (const Adim& a : adimlar) {
    saat = a.saat;
    y.durum_bildir(Asama::denetim, "", a.zorla);
    if (a.gecer) ++beklenen;
    EXPECT_EQ(iletiler.size(), beklenen) << "saat " << a.saat;
  }
  ASSERT_FALSE(iletiler.empty());
  // 100 of 300 bytes is 33.3 percent, cut to 33.
  EXPECT_EQ(iletiler[0],
            "{\"t\":\"durum\",\"asama\":\"denetim\",\"mesaj\":\"\",\"yuzde\":33,\"i\":2,\"n\":5,"
            "\"dosya\":\"veri/çizgi.pck\",\"surum\":\"1.4.2\",\"launcher\":true}");
}

TEST(YamaNesnesi, ErrorReportLogsSendsForcedAndReturnsOne) {
  fs::path k = test::yeni_klasor();
  YamaSecenekleri s;
  s.saat = [] { return 5000u; };  // a frozen clock: only forced messages pass
  std::vector<std::string> iletiler;
  Yama y(
      test::u16(k), test::u16(k / "l.exe"), [&](const std::string& m) { iletiler.push_back(m); },
      &s);
  // Starts the throttle interval at 5000. With the clock frozen no time passes, so the error
  // arrives just because hata_bildir forces it.
  y.durum_bildir(Asama::baglanti, "", true);
  EXPECT_EQ(y.hata_bildir("Bir \"sorun\" çıktı"), 1);

  ASSERT_EQ(iletiler.size(), 2u);
  EXPECT_EQ(iletiler[1],
            "{\"t\":\"durum\",\"asama\":\"hata\",\"mesaj\":\"Bir \\\"sorun\\\" çıktı\","
            "\"yuzde\":0,\"i\":0,\"n\":0,\"dosya\":\"\",\"surum\":\"\",\"launcher\":false}");
  std::string gunluk = test::dosya_icerigi(k / "launcher.log");
  ASSERT_GE(gunluk.size(), 20u);
  EXPECT_EQ(gunluk.substr(20), "HATA: Bir \"sorun\" çıktı\r\n");
}

}  // namespace
}  // namespace kv
