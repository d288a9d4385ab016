/*
 * Exercises the .yama_durum state file, a sequence number line followed by one path a line,
 * together with the bounded whole-file read and the atomic write. The tests put exact bytes on
 * disk, call the function, then compare its result with what the folder holds. A write goes
 * through a neighbour whose name ends in .tmp and which must be gone afterwards, so several tests
 * list the whole folder and not just the target. Tests work in a new folder of their own, apart
 * from the read-only case, which takes a prepared mount from the environment and is skipped
 * without it.
 */
#include "patcher/kurulum_durumu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "destek.hpp"
#include "patcher/yollar.hpp"
#include "platform/dosya.hpp"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace kv {

// The paths, one a line, when a comparison fails.
void PrintTo(const YolKumesi& k, std::ostream* os) {
  for (std::string_view y : k) *os << "\n  " << y;
}

namespace {

namespace fs = std::filesystem;

std::u16string uzun(const fs::path& p) { return uzun_yol(kv::test::u16(p)); }

// The digest is filler: the expected state texts hold only the sequence and the paths, so nothing
// here depends on it. The ilk flag does matter, since it keeps an entry out of the state file.
Dosya giris(const std::string& yol, bool ilk = false) {
  Dosya d;
  d.yol = yol;
  d.ozet = std::string(64, '0');
  d.ilk = ilk;
  return d;
}

// directory_iterator promises no order, so the names are sorted before they are compared with a
// fixed list. A leftover temporary file shows up as an extra name.
std::vector<std::string> icerik(const fs::path& klasor) {
  std::vector<std::string> adlar;
  for (const auto& g : fs::directory_iterator(klasor))
    adlar.push_back(g.path().filename().string());
  std::sort(adlar.begin(), adlar.end());
  return adlar;
}

TEST(DurumOku, OkumaKurallari) {
  // The sequence and the paths are judged apart. A first line that is not 1 to 18 digits gives
  // sequence 0, yet the paths after it still count: "+42\na\n" yields 0 and {a}. A bad path line
  // is dropped alone; with CR LF throughout, "a\r" and "b\r" both break the rule, so no path is
  // left.
  struct {
    const char* ad;
    std::string metin;
    uint64_t sira;
    YolKumesi yollar;
  } durumlar[] = {
      {"digits without a line end", "42", 42, {}},
      {"sequence and paths", "7\nb\na/c\na\n", 7, {"a", "a/c", "b"}},
      {"leading zeros", "007\nx\n", 7, {"x"}},
      {"18 digits", "999999999999999999\n", 999999999999999999ull, {}},
      {"19 digits", "1000000000000000000\na\n", 0, {"a"}},
      {"empty first line", "\na\n", 0, {"a"}},
      {"leading space", " 42\na\n", 0, {"a"}},
      {"sign", "+42\na\n", 0, {"a"}},
      {"42 and CR", "42\r\na\n", 0, {"a"}},
      {"CR LF everywhere", "42\r\na\r\nb\r\n", 0, {}},
      {"repeated, empty and dot-dot lines", "1\na/b.txt\na/b.txt\n\n../x\n", 1, {"a/b.txt"}},
      {"path lines breaking the rule", "1\n/a\na//b\ncon\na\\b\nok\n", 1, {"ok"}},
      {"last line without LF", "3\na\nb", 3, {"a", "b"}},
      {"case kept, case differs", "3\nA\na\n", 3, {"A", "a"}},
      {"malformed UTF-8 path", "3\na\xFF\n", 3, {}},
      {"empty file", "", 0, {}},
      {"only LFs", "\n\n\n", 0, {}},
  };
  fs::path k = kv::test::yeni_klasor();
  for (const auto& c : durumlar) {
    kv::test::dosya_yaz(k / ".yama_durum", c.metin);
    YamaDurum d = durum_oku(uzun(k));
    EXPECT_EQ(d.sira, c.sira) << c.ad;
    EXPECT_EQ(d.yollar, c.yollar) << c.ad;
  }
  // A missing file reads like an empty one: sequence 0 and no paths.
  fs::remove(k / ".yama_durum");
  YamaDurum yok = durum_oku(uzun(k));
  EXPECT_EQ(yok.sira, 0u);
  EXPECT_TRUE(yok.yollar.empty());
}

TEST(DurumOku, BoyutSiniri) {
  fs::path k = kv::test::yeni_klasor();
  // 32 MiB exactly: the sequence line, then one path line padded out.
  std::string metin = "5\nson\n";
  // The first two lines take 6 bytes, so 33554425 letters and one LF fill the file to exactly the
  // limit.
  metin += std::string(33554432 - metin.size() - 1, 'y') + "\n";
  ASSERT_EQ(metin.size(), 33554432u);
  kv::test::dosya_yaz(k / ".yama_durum", metin);
  YamaDurum d = durum_oku(uzun(k));
  EXPECT_EQ(d.sira, 5u);
  EXPECT_EQ(d.yollar, YolKumesi{"son"});  // the long line breaks the path rule

  // One byte past the limit rejects the whole file: the sequence comes back as 0 although the
  // first line still says 5.
  metin += "x";
  kv::test::dosya_yaz(k / ".yama_durum", metin);
  EXPECT_EQ(durum_oku(uzun(k)).sira, 0u);
}

TEST(DosyaOku, SinirVeEksikDosya) {
  fs::path k = kv::test::yeni_klasor();
  std::string b(3 * 1048576 + 5, '\0');
  // i * 7 alone repeats every 256 bytes, which would make each MiB alike. Adding the MiB index
  // shifts them, so byte 0 is 0 and byte 1048576 is 1, and a repeated or swapped chunk is noticed.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7 + i / 1048576);
  kv::test::dosya_yaz(k / "b", b);
  std::string cikti = "onceki";
  // The limit is inclusive: a file of exactly that size is read, and one byte less of allowance
  // refuses it.
  EXPECT_TRUE(dosya_oku(uzun(k / "b"), b.size(), cikti));
  EXPECT_EQ(cikti, b);
  EXPECT_FALSE(dosya_oku(uzun(k / "b"), b.size() - 1, cikti));
  EXPECT_FALSE(dosya_oku(uzun(k / "yok"), 100, cikti));
  EXPECT_FALSE(dosya_oku(uzun(k), 100, cikti));  // a folder
  kv::test::dosya_yaz(k / "bos", "");
  // Old text is put back so that a successful read of zero bytes has to be seen clearing it.
  cikti = "onceki";
  EXPECT_TRUE(dosya_oku(uzun(k / "bos"), 0, cikti));
  EXPECT_EQ(cikti, "");
}

TEST(DurumYaz, YazilanBaytlar) {
  fs::path k = kv::test::yeni_klasor();
  struct {
    const char* ad;
    uint64_t sira;
    // Given out of order on purpose of the check: the writer sorts by byte value, so "B" comes
    // before "a b" and the two-byte UTF-8 name after "b".
    std::vector<Dosya> dosyalar;
    std::string beklenen;
  } durumlar[] = {
      {"byte order, prefix first", 12, {giris("b"), giris("a/c"), giris("a")}, "12\na\na/c\nb\n"},
      {"ilk entries left out",
       3,
       {giris("z.cfg", true), giris("y"), giris("x.cfg", true)},
       "3\ny\n"},
      {"every entry ilk", 4, {giris("a.cfg", true)}, "4\n"},
      {"no entries, sequence 0", 0, {}, "0\n"},
      {"largest sequence", UINT64_MAX, {giris("a")}, "18446744073709551615\na\n"},
      {"bytes, not letters: upper case and UTF-8 order",
       9,
       {giris("\xC3\xA7"), giris("b"), giris("B"), giris("a b")},
       "9\nB\na b\nb\n\xC3\xA7\n"},
  };
  for (const auto& c : durumlar) {
    // The old content must be replaced in full, including by texts shorter than it such as "4\n".
    kv::test::dosya_yaz(k / ".yama_durum", "eski\n");
    ASSERT_TRUE(durum_yaz(uzun(k), c.sira, c.dosyalar)) << c.ad;
    EXPECT_EQ(kv::test::dosya_icerigi(k / ".yama_durum"), c.beklenen) << c.ad;
    EXPECT_EQ(icerik(k), std::vector<std::string>{".yama_durum"}) << c.ad;
  }
  // A text of several write pieces (2.3 MiB): the paths cross the pieces'
  // joins whole and in order.
  std::vector<Dosya> cok;
  std::vector<std::string> sirali;
  for (unsigned i = 0; i < 10000; ++i) {
    // 7919 shares no factor with 10000, so each number from 0 to 9999 comes up once, shuffled: 0,
    // 7919, 5838 and so on. No path is repeated.
    const std::string yol = std::to_string((i * 7919u) % 10000u) + "/" + std::string(220, 'p');
    cok.push_back(giris(yol, i % 97 == 0));
    if (i % 97 != 0) sirali.push_back(yol);
  }
  // This is byte order, not numeric order: "10/" sorts before "2/", and also before "100/" because
  // '/' is below '0'.
  std::sort(sirali.begin(), sirali.end());
  std::string beklenen = "5\n";
  for (const std::string& y : sirali) beklenen += y + "\n";
  ASSERT_GT(beklenen.size(), 2u * 1048576u);
  ASSERT_TRUE(durum_yaz(uzun(k), 5, cok));
  // Compared as a bool, so a failure does not print two texts of over 2 MiB.
  EXPECT_TRUE(kv::test::dosya_icerigi(k / ".yama_durum") == beklenen);
  EXPECT_EQ(durum_oku(uzun(k)).yollar.size(), sirali.size());

  // What is written reads back as written.
  ASSERT_TRUE(durum_yaz(uzun(k), 77, {giris("\xC5\x9F/a"), giris("b c"), giris("d.cfg", true)}));
  YamaDurum d = durum_oku(uzun(k));
  EXPECT_EQ(d.sira, 77u);
  EXPECT_EQ(d.yollar, (YolKumesi{"b c", "\xC5\x9F/a"}));
}

TEST(AtomikYaz, GeciciDosyaUzerindenYerine) {
  fs::path k = kv::test::yeni_klasor();
  // A stale temporary file from an interrupted write is truncated, not appended to.
  kv::test::dosya_yaz(k / "h.tmp", std::string(5000, 'e'));
  std::string buyuk(2 * 1048576 + 3, 'b');
  ASSERT_TRUE(atomik_yaz(uzun(k / "h"), buyuk));
  EXPECT_EQ(kv::test::dosya_icerigi(k / "h"), buyuk);
  ASSERT_TRUE(atomik_yaz(uzun(k / "h"), "kisa"));
  EXPECT_EQ(kv::test::dosya_icerigi(k / "h"), "kisa");
  ASSERT_TRUE(atomik_yaz(uzun(k / "h"), ""));
  EXPECT_EQ(kv::test::dosya_icerigi(k / "h"), "");
  EXPECT_EQ(icerik(k), std::vector<std::string>{"h"});

  // A folder in the target's place: the move fails and the temporary goes.
  fs::create_directory(k / "klasor");
  EXPECT_FALSE(atomik_yaz(uzun(k / "klasor"), "x"));
  EXPECT_TRUE(fs::is_directory(k / "klasor"));
  EXPECT_EQ(icerik(k), (std::vector<std::string>{"h", "klasor"}));
  // No folder to write in: nothing is made.
  EXPECT_FALSE(atomik_yaz(uzun(k / "yok" / "h"), "x"));
  EXPECT_FALSE(fs::exists(k / "yok"));
}

TEST(AtomikYaz, YazmaHatasindaHedefEskiKalirGeciciSilinir) {
#ifdef _WIN32
  GTEST_SKIP() << "a file-size limit cannot be set from inside Wine";
#else
  fs::path k = kv::test::yeni_klasor();
  kv::test::dosya_yaz(k / "h", "eski");
  // Past the limit a write fails with EFBIG instead of killing the process:
  // the first 1 MiB chunk goes through, the second is cut short, the third fails.
  bool sonuc;
  {
    // The limit ends 100 bytes into the second chunk. It is held only for the inner block, and the
    // result is carried out to be checked once the limit is lifted.
    test::DosyaBoyutuSiniri sinir(1048576 + 100);
    ASSERT_TRUE(sinir.kuruldu());
    sonuc = atomik_yaz(uzun(k / "h"), std::string(3 * 1048576, 'y'));
  }

  EXPECT_FALSE(sonuc);
  EXPECT_EQ(kv::test::dosya_icerigi(k / "h"), "eski");
  EXPECT_EQ(icerik(k), std::vector<std::string>{"h"});
#endif
}

TEST(AtomikYaz, GeciciAddakiBaglantiIzlenmez) {
  const fs::path kok = kv::test::yeni_klasor();
  const fs::path k = kok / "oyun";
  const fs::path disari = kok / "disari";
  kv::test::dosya_yaz(disari / "tanik", "dokunulmaz");
  kv::test::dosya_yaz(k / "h", "eski");
  std::error_code ec;
  fs::create_symlink(disari / "tanik", k / "h.tmp", ec);
  // Creation may be refused, or may succeed with the link not reported as one. Either way the
  // refusal below could not be tested.
  if (ec || !fs::is_symlink(fs::symlink_status(k / "h.tmp")))
    GTEST_SKIP() << "no symbolic link to a file can be made or seen here";
  // Opening the temporary through the link would truncate the file outside the folder, so the
  // write has to fail and leave both files as they were.
  EXPECT_FALSE(atomik_yaz(uzun(k / "h"), "yeni"));
  EXPECT_EQ(kv::test::dosya_icerigi(disari / "tanik"), "dokunulmaz");
  EXPECT_EQ(kv::test::dosya_icerigi(k / "h"), "eski");
}

TEST(OzelBaglama, SaltOkunurKlasordeIzBirakmaz) {
  fs::path k = kv::test::ortam_yolu("KV_OZEL_BAGLAMA");
  if (k.empty()) GTEST_SKIP() << "needs the read-only mount of ozel_baglama.sh (CTest runs it)";
  fs::path ro = k / "salt_okunur";
  ASSERT_EQ(kv::test::dosya_icerigi(ro / "hedef"), "eski\n");
  EXPECT_FALSE(atomik_yaz(uzun(ro / "hedef"), "yeni\n"));
  // The state write must fail too, without leaving a .yama_durum or a temporary beside the target.
  EXPECT_FALSE(durum_yaz(uzun(ro), 5, {giris("a")}));
  EXPECT_EQ(kv::test::dosya_icerigi(ro / "hedef"), "eski\n");
  EXPECT_EQ(icerik(ro), std::vector<std::string>{"hedef"});
  // The state stays what it was: nothing there.
  EXPECT_EQ(durum_oku(uzun(ro)).sira, 0u);
}

}  // namespace
}  // namespace kv
