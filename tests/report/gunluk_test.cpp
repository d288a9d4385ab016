#include "report/gunluk.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "destek.hpp"
#include "platform/saat.hpp"

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kv {
namespace {

namespace fs = std::filesystem;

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
  std::string once = simdi_metni();
  gunluk_yaz(test::u16(k), "basladi; launcher 0.1.0");
  gunluk_yaz(test::u16(k), "ikinci");
  std::string sonra = simdi_metni();

  std::string icerik = test::dosya_icerigi(k / "launcher.log");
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

TEST(Gunluk, MissingFolderIsSilent) {
  fs::path k = test::yeni_klasor() / "yok";
  gunluk_yaz(test::u16(k), "kaybolur");
  EXPECT_FALSE(fs::exists(k));
}

TEST(Gunluk, ReadOnlyFolderIsSilentAndLeavesTheFile) {
#ifdef _WIN32
  GTEST_SKIP() << "a read-only mount needs a Linux mount namespace; Wine runs as root and has none";
#else
  fs::path k = test::yeni_klasor();
  test::dosya_yaz(k / "launcher.log", "eski\r\n");
  test::dosya_yaz(k / "buyuk" / "launcher.log", std::string(1048577, 'e'));
  fs::create_directories(k / "bos");
  const std::string klasor = k.string();
  pid_t cocuk = fork();
  ASSERT_GE(cocuk, 0);
  if (cocuk == 0) {
    // Root ignores permission bits: only a read-only mount refuses it.
    if (unshare(CLONE_NEWNS) != 0) _exit(77);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    if (mount(klasor.c_str(), klasor.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) _exit(77);
    if (mount(nullptr, klasor.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      _exit(77);
    // Make sure the mount really refuses a write before trusting the result.
    FILE* deneme = std::fopen((klasor + "/deneme").c_str(), "w");
    if (deneme != nullptr) _exit(78);
    gunluk_yaz(test::u16(k), "yazilamaz");
    gunluk_yaz(test::u16(k / "buyuk"), "yazilamaz");
    gunluk_yaz(test::u16(k / "bos"), "yazilamaz");
    _exit(0);
  }
  int durum = 0;
  ASSERT_EQ(waitpid(cocuk, &durum, 0), cocuk);
  ASSERT_TRUE(WIFEXITED(durum));
  if (WEXITSTATUS(durum) == 77) GTEST_SKIP() << "no private mount namespace here (unshare -m)";
  ASSERT_EQ(WEXITSTATUS(durum), 0);
  EXPECT_EQ(test::dosya_icerigi(k / "launcher.log"), "eski\r\n");
  EXPECT_EQ(fs::file_size(k / "buyuk" / "launcher.log"), 1048577u);
  EXPECT_FALSE(fs::exists(k / "bos" / "launcher.log"));
#endif
}

}  // namespace
}  // namespace kv
