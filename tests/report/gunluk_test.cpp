#include "report/gunluk.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "destek.hpp"
#include "platform/dosya.hpp"
#include "platform/saat.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Length of "YYYY-MM-DD HH:MM:SS " with its closing blank: 10 + 1 + 8 + 1.
constexpr size_t ONEK = 20;

std::string simdi_metni() {
  platform::YerelZaman z = platform::yerel_zaman();
  char t[64];
  std::snprintf(t, sizeof t, "%04u-%02u-%02u %02u:%02u:%02u ", z.yil, z.ay, z.gun, z.saat, z.dakika,
                z.saniye);
  return t;
}

TEST(Gunluk, FirstLineCreatesTheFileAndLinesAppendWithTimePrefixAndCrLf) {
  fs::path k = test::yeni_klasor();
  // Read before the first write and again after the last, so the log's own reading must fall
  // between the two even when a second ticks over during the test.
  std::string once = simdi_metni();
  gunluk_yaz(test::u16(k), "basladi; launcher 0.1.0");
  gunluk_yaz(test::u16(k), "ikinci");
  std::string sonra = simdi_metni();

  std::string icerik = test::dosya_icerigi(k / "launcher.log");
  // Two prefixes, 23 and 6 bytes of text and two CR LF pairs make 73. The substr calls below rely
  // on this size, hence ASSERT.
  ASSERT_EQ(icerik.size(), 2 * ONEK + 23 + 6 + 4) << icerik;
  std::string ilk_onek = icerik.substr(0, ONEK);
  EXPECT_TRUE(std::regex_match(ilk_onek, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )")))
      << ilk_onek;
  // The fixed-width form sorts like time: the prefix lies between two readings.
  EXPECT_LE(once, ilk_onek);
  EXPECT_GE(sonra, ilk_onek);
  EXPECT_EQ(icerik.substr(ONEK, 25), "basladi; launcher 0.1.0\r\n");
  EXPECT_EQ(icerik.substr(ONEK + 25 + ONEK), "ikinci\r\n");
}

TEST(Gunluk, TextIsWrittenRaw) {
  struct Durum {
    const char* ad;
    std::string metin;
  } durumlar[] = {
      {"bos", ""},
      {"satir_sonlari", "a\r\nb\nc\r"},
      {"turkce_bomsuz", "Sürüm bilgisi alınıyor… ĞÜŞİÖÇ"},
      {"kacis_yok", "\"\\\t\x01"},
  };
  for (const auto& c : durumlar) {
    fs::path k = test::yeni_klasor() / c.ad;
    fs::create_directories(k);
    gunluk_yaz(test::u16(k), c.metin);
    std::string icerik = test::dosya_icerigi(k / "launcher.log");
    ASSERT_EQ(icerik.size(), ONEK + c.metin.size() + 2) << c.ad;
    EXPECT_EQ(icerik.substr(ONEK), c.metin + "\r\n") << c.ad;
  }
}

// The size is tested before the new line is added, and exactly 1048576 bytes still counts as
// within the limit. That file therefore grows to 1048602 bytes, while one byte more leaves just
// the 26 bytes of the new line.
TEST(Gunluk, FileOverOneMebibyteIsEmptiedBeforeTheLine) {
  struct Durum {
    const char* ad;
    size_t boyut;
    bool bosaltilir;
  } durumlar[] = {
      {"tam_sinir", 1048576, false},
      {"sinirdan_bir_fazla", 1048577, true},
  };
  for (const auto& c : durumlar) {
    fs::path k = test::yeni_klasor() / c.ad;
    std::string eski(c.boyut, 'e');
    test::dosya_yaz(k / "launcher.log", eski);
    gunluk_yaz(test::u16(k), "yeni");
    std::string icerik = test::dosya_icerigi(k / "launcher.log");
    size_t beklenen = (c.bosaltilir ? 0 : c.boyut) + ONEK + 6;
    ASSERT_EQ(icerik.size(), beklenen) << c.ad;
    EXPECT_EQ(icerik.substr(icerik.size() - 6), "yeni\r\n") << c.ad;
    if (!c.bosaltilir) {
      EXPECT_EQ(icerik.compare(0, c.boyut, eski), 0) << c.ad;
    }
  }
}

// A disk that fills during a line (here a file-size limit, which cuts the
// write short as a full disk does): the piece written is taken back, so the
// log keeps whole lines only, and a line that fits still goes in.
TEST(Gunluk, LineCutShortByAFullDiskIsTakenBack) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine cannot set a file-size limit; WriteFile writes a line whole or not at all";
#else
  fs::path k = test::yeni_klasor();
  gunluk_yaz(test::u16(k), "ilk");
  const std::string once = test::dosya_icerigi(k / "launcher.log");
  {
    test::DosyaBoyutuSiniri sinir(once.size() + ONEK + 10);
    ASSERT_TRUE(sinir.kuruldu());
    gunluk_yaz(test::u16(k), "indirildi: uzun/bir/yol/dosya.bin");
    EXPECT_EQ(test::dosya_icerigi(k / "launcher.log"), once) << "no piece of the line stays";
    gunluk_yaz(test::u16(k), "HATA");
  }
  const std::string icerik = test::dosya_icerigi(k / "launcher.log");
  ASSERT_EQ(icerik.size(), once.size() + ONEK + 6) << icerik;
  EXPECT_EQ(icerik.substr(once.size() + ONEK), "HATA\r\n");
#endif
}

TEST(Gunluk, MissingFolderIsSilent) {
  fs::path k = test::yeni_klasor() / "yok";
  gunluk_yaz(test::u16(k), "kaybolur");
  // The call must not create the folder either.
  EXPECT_FALSE(fs::exists(k));
}

TEST(Gunluk, LinkAtTheLogsNameIsNotFollowed) {
  const fs::path kok = test::yeni_klasor();
  const fs::path oyun = kok / "oyun";
  const fs::path disari = kok / "disari";
  test::dosya_yaz(disari / "tanik", "dokunulmaz");
  fs::create_directories(oyun);
  std::error_code ec;
  fs::create_symlink(disari / "tanik", oyun / "launcher.log", ec);
  // symlink_status looks at the link itself, where status would report on its target. The
  // error_code overload above keeps a system that refuses links from failing the test with an
  // exception.
  if (ec || !fs::is_symlink(fs::symlink_status(oyun / "launcher.log")))
    GTEST_SKIP() << "no symbolic link to a file can be made or seen here";
  gunluk_yaz(test::u16(oyun), "kaybolur");
  EXPECT_EQ(test::dosya_icerigi(disari / "tanik"), "dokunulmaz");
}

// Runs inside the private mount namespace that CTest sets up (both builds).
TEST(OzelBaglama, ReadOnlyFolderIsSilent) {
  fs::path k = test::ortam_yolu("KV_OZEL_BAGLAMA");
  if (k.empty()) GTEST_SKIP() << "needs the read-only mount of ozel_baglama.sh (CTest runs it)";
  fs::path ro = k / "salt_okunur";
  // Shows that the prepared mount is really there before its read-only state is judged.
  ASSERT_EQ(test::dosya_icerigi(ro / "hedef"), "eski\n");
  // Under Wine the server opens files: one that lives outside the namespace
  // sees the folder writable, and nothing here would be tested.
  if (platform::ac(test::u16(ro / "deneme"), platform::Acilis::yazma_yeni).acik()) {
    platform::sil(test::u16(ro / "deneme"));
    GTEST_SKIP() << "the folder is writable here (a wineserver outside the private mount)";
  }
  gunluk_yaz(test::u16(ro), "yazilamaz");
  gunluk_yaz(test::u16(ro), "");
  // Listing the folder catches a log or temporary file under whatever name, which a check for
  // launcher.log alone would miss.
  std::vector<std::string> icerik;
  for (const auto& g : fs::directory_iterator(ro)) icerik.push_back(g.path().filename().string());
  EXPECT_EQ(icerik, std::vector<std::string>{"hedef"});
  EXPECT_EQ(test::dosya_icerigi(ro / "hedef"), "eski\n");
}

}  // namespace
}  // namespace kv
