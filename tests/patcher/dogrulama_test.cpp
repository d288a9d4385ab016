// Local verification of one installed file against its manifest entry.
#include "patcher/dogrulama.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "guncelle_ortami.hpp"
#include "patcher/yama.hpp"
#include "platform/dosya.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::girdi;
using test::govde;

constexpr size_t MiB = 1048576;

// The file's path as the run builds it: in the folder's long form.
std::u16string yerel(const Yama& y, const char16_t* ad) {
  return y.klasor_uzun + platform::ayirici() + ad;
}

std::string buyuk_harf(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
  return s;
}

TEST(Dogrulama, SonucVeIlerleme) {
  const std::string uc_blok = govde(2 * MiB + 5, 1);
  std::string son_bayti_farkli = uc_blok;
  son_bayti_farkli.back() ^= 1;
  const Dosya d = girdi("veri/x.bin", uc_blok);
  Dosya buyuk = d;
  buyuk.ozet = buyuk_harf(d.ozet);
  Dosya bos = girdi("bos", "");
  Dosya bos_yanlis = bos;
  bos_yanlis.ozet = d.ozet;

  struct {
    const char* ad;
    std::optional<std::string> disk;  // nullopt: no file; "<klasor>": a folder
    Dosya girdi;
    bool sessiz;
    int sonuc;
    uint64_t ilerleme;  // growth of biten_bayt
    size_t denetim;     // "denetim" messages (one per block read)
  } durumlar[] = {
      {"eslesen", uc_blok, d, false, 1, d.boyut, 3},
      {"eksik", std::nullopt, d, false, 0, d.boyut, 0},
      {"klasor", "<klasor>", d, false, 0, d.boyut, 0},
      {"bir_bayt_kisa", uc_blok.substr(1), d, false, 0, d.boyut, 0},
      {"bir_bayt_uzun", uc_blok + "x", d, false, 0, d.boyut, 0},
      {"son_bayti_farkli", son_bayti_farkli, d, false, 0, d.boyut, 3},
      {"buyuk_harfli_ozet", uc_blok, buyuk, false, 0, d.boyut, 3},
      {"bos", "", bos, false, 1, 0, 0},
      {"bos_yanlis_ozet", "", bos_yanlis, false, 0, 0, 0},
      {"sessiz_eslesen", uc_blok, d, true, 1, 0, 0},
      {"sessiz_eksik", std::nullopt, d, true, 0, 0, 0},
      {"sessiz_farkli", son_bayti_farkli, d, true, 0, 0, 0},
  };
  for (const auto& c : durumlar) {
    test::GuncelleOrtami o;
    Yama& y = o.yeni_yama();
    const fs::path yol = o.oyun / "x.bin";
    if (c.disk == "<klasor>")
      fs::create_directories(yol);
    else if (c.disk)
      test::dosya_yaz(yol, *c.disk);
    y.biten_bayt = 7;
    EXPECT_EQ(y.dogrula(yerel(y, u"x.bin"), c.girdi, c.sessiz), c.sonuc) << c.ad;
    EXPECT_EQ(y.biten_bayt, 7 + c.ilerleme) << c.ad;
    EXPECT_EQ(o.durumlar("denetim").size(), c.denetim) << c.ad;
    EXPECT_EQ(o.durumlar().size(), c.denetim) << c.ad << ": nothing but denetim";
  }
}

// Blocks are 1 MiB; the file is changed by the status sink after the first.
// A file of whole blocks that grows after its last block is read differs too.
TEST(Dogrulama, OkurkenDegisenDosya) {
  struct {
    const char* ad;
    size_t boyut;
    bool buyut;         // else: cut to the first block
    uint64_t ilerleme;  // growth of biten_bayt
  } durumlar[] = {
      {"buyuyen", MiB + MiB / 2, true, MiB + MiB / 2 + 1},
      {"kisalan", MiB + MiB / 2, false, MiB},
      {"son blogundan sonra buyuyen", MiB, true, MiB},
  };
  for (const auto& c : durumlar) {
    test::GuncelleOrtami o;
    Yama& y = o.yeni_yama();
    const std::string icerik = govde(c.boyut, 2);
    const fs::path yol = o.oyun / "x.bin";
    test::dosya_yaz(yol, icerik);
    bool degisti = false;
    o.ileti_kancasi = [&](const std::string&) {
      if (o.ileti_sayisi.load() != 1) return;
      std::error_code ec;
      if (c.buyut) {
        std::ofstream f(yol, std::ios::binary | std::ios::app);
        degisti = static_cast<bool>(f << 'x');
      } else {
        fs::resize_file(yol, MiB, ec);
        degisti = !ec;
      }
    };
    const int sonuc = y.dogrula(yerel(y, u"x.bin"), girdi("x.bin", icerik), false);
#ifdef _WIN32
    // Read sharing only: nobody may write the file while it is being checked.
    EXPECT_FALSE(degisti) << c.ad;
    EXPECT_EQ(sonuc, 1) << c.ad;
#else
    ASSERT_TRUE(degisti) << c.ad;
    EXPECT_EQ(sonuc, 0) << c.ad;
    // A file cut short counts only what was read before the failing read.
    EXPECT_EQ(y.biten_bayt, c.ilerleme) << c.ad;
#endif
  }
}

// An empty entry whose file gains a byte after its size was taken: nothing
// is read but the end, and the end must be there.
TEST(Dogrulama, BosikenBuyuyenDosya) {
  test::GuncelleOrtami o;
  const fs::path yol = o.oyun / "bos";
  test::dosya_yaz(yol, "");
  const Dosya d = girdi("bos", "");
  platform::AcikDosya dosya = platform::ac(test::u16(yol), platform::Acilis::okuma_sirali);
  ASSERT_TRUE(dosya.acik());
  OkumaTamponu tampon;
  bool degisti = false;
  const DenetimSonucu s = dosya_denetle(
      dosya, d, tampon,
      [&] {
        std::ofstream f(yol, std::ios::binary | std::ios::app);
        degisti = static_cast<bool>(f << 'x');
        return true;
      },
      [](uint32_t) {});
#ifdef _WIN32
  EXPECT_FALSE(degisti) << "read sharing only";
  EXPECT_EQ(s.sonuc, 1);
#else
  ASSERT_TRUE(degisti);
  EXPECT_EQ(s.sonuc, 0);
  EXPECT_FALSE(s.ozet_var);
#endif
}

TEST(Dogrulama, DuraklatmaVeDurdurma) {
  test::GuncelleOrtami o;
  Yama& y = o.yeni_yama();
  const std::string icerik = govde(2 * MiB, 3);
  const fs::path yol = o.oyun / "x.bin";
  test::dosya_yaz(yol, icerik);
  const Dosya d = girdi("x.bin", icerik);

  // Paused: no block is read until the pause is lifted.
  y.duraklat.exchange(true);
  int sonuc = 99;
  std::thread isci([&] { sonuc = y.dogrula(yerel(y, u"x.bin"), d, false); });
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  EXPECT_EQ(o.ileti_sayisi.load(), 0) << "a block was read while paused";
  y.duraklat.exchange(false);
  isci.join();
  EXPECT_EQ(sonuc, 1);
  EXPECT_EQ(o.ileti_sayisi.load(), 2);

  // The quiet mode (the game launch) does not wait on the pause.
  y.duraklat.exchange(true);
  y.biten_bayt = 0;
  EXPECT_EQ(y.dogrula(yerel(y, u"x.bin"), d, true), 1);
  EXPECT_EQ(y.biten_bayt, 0u);

  // A stop during the pause ends the check at once, with nothing read.
  std::thread durduran([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    y.durdur.exchange(true);
  });
  EXPECT_EQ(y.dogrula(yerel(y, u"x.bin"), d, false), -1);
  durduran.join();
  EXPECT_EQ(o.ileti_sayisi.load(), 2);

  // Stopped before the first block: -1 in both modes.
  y.duraklat.exchange(false);
  EXPECT_EQ(y.dogrula(yerel(y, u"x.bin"), d, true), -1);
  EXPECT_EQ(y.dogrula(yerel(y, u"x.bin"), d, false), -1);
  // A stop mid-file: the block after the first is never read.
  Yama& y2 = o.yeni_yama();
  o.ileti_kancasi = [&](const std::string&) { y2.durdur.exchange(true); };
  EXPECT_EQ(y2.dogrula(yerel(y2, u"x.bin"), d, false), -1);
  EXPECT_EQ(y2.biten_bayt, MiB);
}

}  // namespace
}  // namespace kv
