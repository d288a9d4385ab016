// The file layer's contract, run against the backend of each build.
#include "platform/dosya.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "common/metin.hpp"
#include "destek.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

// Asks the layer at run time instead of the preprocessor, so the branches that use it compile on
// both builds. Blocks that need POSIX headers are split with #ifdef _WIN32 instead.
bool windows() { return ayirici() == u'\\'; }

// The form the launcher hands to the layer: extended-length on Windows.
std::u16string uzun(const fs::path& p) {
  // The prefix is four characters long; SurucuKokundenYuruyus below counts its offsets from that.
  std::u16string y = kv::test::u16(p);
  return windows() ? u"\\\\?\\" + y : y;
}

// Reads from the current position until a call yields 0 bytes. A failed read ends the loop as
// well, so an error shows up as a string that is too short, not as a separate result.
std::string oku_hepsi(AcikDosya& d) {
  std::string s;
  char tampon[7];  // small, so that reads take several calls
  uint32_t n = 0;
  while (d.oku(tampon, sizeof tampon, n) && n > 0) s.append(tampon, n);
  return s;
}

// Makes a single call and takes a short write for a failure, so a test never goes on with half its
// text in the file. The cast to 32 bits is fine for the short literals used here.
bool yaz_hepsi(AcikDosya& d, const std::string& s) {
  uint32_t n = 0;
  return d.yaz(s.data(), static_cast<uint32_t>(s.size()), n) && n == s.size();
}

// Runs every row against a missing file and against an existing one of six bytes, and compares the
// outcome with the flags of the row.
TEST(Dosya, AcilisKipleri) {
  struct {
    const char* ad;
    Acilis kip;
    // Doubles as the expected result of opening a missing file: a mode that does not create must
    // come back closed and leave no file behind.
    bool eksigi_olusturur;
    // Only selects the read check. Where it is false, nothing is asserted about reading in that
    // mode.
    bool okur;
    bool bosaltir;  // an existing file starts empty
    bool sona_ekler;
  } durumlar[] = {
      {"okuma", Acilis::okuma, false, true, false, false},
      {"okuma_sirali", Acilis::okuma_sirali, false, true, false, false},
      {"okuma_yazma", Acilis::okuma_yazma, true, true, false, false},
      {"yazma_yeni", Acilis::yazma_yeni, true, false, true, false},
      {"ekleme", Acilis::ekleme, true, false, false, true},
      {"ekleme_bastan", Acilis::ekleme_bastan, true, false, true, true},
  };
  fs::path k = kv::test::yeni_klasor();
  for (const auto& c : durumlar) {
    // The mode's name is part of the file name, so no row finds a file that another row left.
    fs::path eksik = k / (std::string(c.ad) + ".eksik");
    {
      // The inner block ends the object before the file is looked up by name.
      AcikDosya d = ac(uzun(eksik), c.kip);
      EXPECT_EQ(d.acik(), c.eksigi_olusturur) << c.ad;
    }
    EXPECT_EQ(fs::exists(eksik), c.eksigi_olusturur) << c.ad;

    fs::path var = k / (std::string(c.ad) + ".var");
    kv::test::dosya_yaz(var, "abcdef");
    {
      AcikDosya d = ac(uzun(var), c.kip);
      ASSERT_TRUE(d.acik()) << c.ad;
      // 99 is neither of the sizes expected below (0 or 6), so a call that reports success without
      // setting the value is noticed.
      uint64_t boyut = 99;
      ASSERT_TRUE(d.boyut(boyut)) << c.ad;
      EXPECT_EQ(boyut, c.bosaltir ? 0u : 6u) << c.ad;
      if (c.okur) {
        EXPECT_EQ(oku_hepsi(d), "abcdef") << c.ad;
      }
      if (c.sona_ekler) {
        // Two writes, because the second must land behind the first: "abcdef" grows to
        // "abcdef123", and a file emptied at the open holds "123".
        EXPECT_TRUE(yaz_hepsi(d, "12")) << c.ad;
        EXPECT_TRUE(yaz_hepsi(d, "3")) << c.ad;
      }
    }
    if (c.sona_ekler) {
      EXPECT_EQ(kv::test::dosya_icerigi(var), c.bosaltir ? "123" : "abcdef123") << c.ad;
    }
  }
}

// Mappings: what a writable view writes reaches the file, a read-only view
// shows the file's bytes, an empty file maps to an empty view, and a move
// carries the view. A file cut short under a view (where the system lets
// another handle do that) fails the guarded step, not the process.
TEST(Dosya, Eslem) {
  fs::path k = kv::test::yeni_klasor();
  AcikDosya d = ac(uzun(k / "e.bin"), Acilis::okuma_yazma);
  ASSERT_TRUE(d.acik());
  const uint64_t boyut = 3 * 65536 + 5;
  ASSERT_TRUE(d.konum(boyut) && d.sonu_burasi());
  Eslem y = eslem_yaz(d, boyut);
  ASSERT_TRUE(y.acik()) << son_hata();
  for (uint64_t i = 0; i < boyut; ++i) y.veri()[i] = static_cast<unsigned char>('a' + i % 26);
  EXPECT_TRUE(y.diske_yaz());
  Eslem tasinan = std::move(y);
  EXPECT_FALSE(y.acik());
  tasinan.kapat();
  d.kapat();
  const std::string icerik = kv::test::dosya_icerigi(k / "e.bin");
  ASSERT_EQ(icerik.size(), boyut);
  std::string son;
  for (uint64_t i = boyut - 3; i < boyut; ++i) son += static_cast<char>('a' + i % 26);
  EXPECT_EQ(icerik.substr(boyut - 3), son);

  AcikDosya o = ac(uzun(k / "e.bin"), Acilis::okuma_sirali);
  ASSERT_TRUE(o.acik());
  Eslem r = eslem_oku(o, boyut);
  ASSERT_TRUE(r.acik()) << son_hata();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.veri()), boyut), icerik);

  kv::test::dosya_yaz(k / "bos.bin", "");
  AcikDosya bos = ac(uzun(k / "bos.bin"), Acilis::okuma);
  Eslem b = eslem_oku(bos, 0);
  EXPECT_TRUE(b.acik());
  EXPECT_EQ(b.boyut(), 0u);
  AcikDosya kapali;
  EXPECT_FALSE(eslem_oku(kapali, 1).acik());

  struct Dokunus {
    const Eslem* e;
    unsigned toplam;
  } dokunus{&r, 0};
  auto dokun = [](void* p) {
    auto* t = static_cast<Dokunus*>(p);
    for (uint64_t i = 0; i < t->e->boyut(); i += 4096) t->toplam += t->e->veri()[i];
  };
  EXPECT_TRUE(eslem_korumali(r, Eslem(), dokun, &dokunus));
  std::error_code ec;
  fs::resize_file(k / "e.bin", 0, ec);
  // POSIX lets another name cut the file; Windows refuses while it is mapped.
  EXPECT_EQ(eslem_korumali(r, Eslem(), dokun, &dokunus), static_cast<bool>(ec)) << ec.message();
  EXPECT_EQ(windows(), static_cast<bool>(ec));

  uint64_t bellek = 0;
  ASSERT_TRUE(kullanilabilir_bellek(bellek));
  EXPECT_GT(bellek, 0u);
}

// Bringing a writable view's pages in changes none of the file's bytes,
// takes any range (past the end, of an empty view) without complaint, and
// meets a file cut short under the view (where the system lets another
// handle do that) without a fault.
TEST(Dosya, EslemOnYukleme) {
  fs::path k = kv::test::yeni_klasor();
  const uint64_t boyut = 5 * 65536 + 123;
  std::string icerik(boyut, '\0');
  for (uint64_t i = 0; i < boyut; ++i) icerik[i] = static_cast<char>('a' + i % 23);
  kv::test::dosya_yaz(k / "o.bin", icerik);
  AcikDosya d = ac(uzun(k / "o.bin"), Acilis::okuma_yazma);
  ASSERT_TRUE(d.acik());
  Eslem y = eslem_yaz(d, boyut);
  ASSERT_TRUE(y.acik()) << son_hata();
  eslem_on_yukle(y, 0, 65536);
  eslem_on_yukle(y, 65536, UINT64_MAX);
  eslem_on_yukle(y, 4 * 65536, 3 * 65536);
  eslem_on_yukle(y, 64 * 65536, 65536);
  eslem_on_yukle(Eslem(), 0, 65536);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(y.veri()), boyut), icerik);
  y.veri()[boyut - 1] = '!';
  EXPECT_TRUE(y.diske_yaz());
  y.kapat();
  d.kapat();
  icerik[boyut - 1] = '!';
  EXPECT_EQ(kv::test::dosya_icerigi(k / "o.bin"), icerik);

  d = ac(uzun(k / "o.bin"), Acilis::okuma_yazma);
  y = eslem_yaz(d, boyut);
  ASSERT_TRUE(y.acik()) << son_hata();
  std::error_code ec;
  fs::resize_file(k / "o.bin", 65536, ec);
  EXPECT_EQ(windows(), static_cast<bool>(ec));
  eslem_on_yukle(y, 0, boyut);
  if (!ec) {
    EXPECT_EQ(fs::file_size(k / "o.bin"), 65536u);
  }
}

TEST(Dosya, OkumaKipiYazamazVeKlasorAcilmaz) {
  fs::path k = kv::test::yeni_klasor();
  kv::test::dosya_yaz(k / "a", "abc");
  AcikDosya d = ac(uzun(k / "a"), Acilis::okuma);
  ASSERT_TRUE(d.acik());
  uint32_t n = 0;
  // One byte is offered through a read-only handle. The error is asked for directly afterwards,
  // before another call can replace it, and the content is then compared to show that nothing got
  // through.
  EXPECT_FALSE(d.yaz("x", 1, n));
  EXPECT_NE(son_hata(), 0u);
  EXPECT_EQ(kv::test::dosya_icerigi(k / "a"), "abc");

  // Opening a folder as a file has to fail even in the modes that create or empty, and the check
  // after the loop shows that the folder was not replaced by a file.
  for (Acilis kip : {Acilis::okuma, Acilis::okuma_yazma, Acilis::yazma_yeni, Acilis::ekleme}) {
    EXPECT_FALSE(ac(uzun(k), kip).acik()) << static_cast<int>(kip);
  }
  EXPECT_TRUE(fs::is_directory(k));
}

// Follows one file through its changes: ten digits are written, the cut at 4 leaves "0123", and
// "xy" written at position 4 makes "0123xy", six bytes.
TEST(Dosya, KonumKesmeVeDiskeYazma) {
  fs::path k = kv::test::yeni_klasor();
  std::u16string yol = uzun(k / "v.bin");
  AcikDosya d = ac(yol, Acilis::okuma_yazma);
  ASSERT_TRUE(d.acik());
  ASSERT_TRUE(yaz_hepsi(d, "0123456789"));
  ASSERT_TRUE(d.konum(4));
  ASSERT_TRUE(d.sonu_burasi());
  ASSERT_TRUE(yaz_hepsi(d, "xy"));  // the position stays where it was cut
  ASSERT_TRUE(d.diske_yaz());
  uint64_t boyut = 0;
  ASSERT_TRUE(d.boyut(boyut));
  EXPECT_EQ(boyut, 6u);
  // Reading from offset 2 of "0123xy" gives "23xy", which also shows that one handle both writes
  // and reads in this mode.
  ASSERT_TRUE(d.konum(2));
  EXPECT_EQ(oku_hepsi(d), "23xy");
  ASSERT_TRUE(d.konum(100));  // past the end: reads give end of file
  char c;
  // Starts at 7 so that the 0 expected below must come from the call. End of file is a successful
  // read of no bytes, which is what ends the loop in oku_hepsi.
  uint32_t n = 7;
  EXPECT_TRUE(d.oku(&c, 1, n));
  EXPECT_EQ(n, 0u);

  // Moving the object moves the handle; the moved-from object is closed.
  AcikDosya e = std::move(d);
  // The moved-from object is queried on purpose: its closed state is part of the contract.
  EXPECT_FALSE(d.acik());
  EXPECT_TRUE(e.acik());
  e.kapat();
  EXPECT_FALSE(e.acik());
  EXPECT_EQ(kv::test::dosya_icerigi(k / "v.bin"), "0123xy");
}

// Holds a file open in one mode while opening it again in another. In these rows only two readers
// get along; wherever a writer or appender takes part, the second open is refused.
TEST(Dosya, Paylasim) {
  if (!windows()) GTEST_SKIP() << "POSIX has no sharing modes; the layer does not emulate them";
  fs::path k = kv::test::yeni_klasor();
  kv::test::dosya_yaz(k / "a", "abc");
  std::u16string yol = uzun(k / "a");
  struct {
    const char* ad;
    // `ilk` stays open while `ikinci` is tried, so the order matters: reader then writer and
    // writer then reader are separate rows.
    Acilis ilk, ikinci;
    bool ikinci_acilir;
  } durumlar[] = {
      {"two readers", Acilis::okuma, Acilis::okuma_sirali, true},
      {"reader, then writer", Acilis::okuma, Acilis::okuma_yazma, false},
      {"writer, then reader", Acilis::okuma_yazma, Acilis::okuma, false},
      {"new file, then reader", Acilis::yazma_yeni, Acilis::okuma, false},
      {"appender, then reader", Acilis::ekleme, Acilis::okuma, false},
      {"reader, then appender", Acilis::okuma, Acilis::ekleme, false},
      {"appender, then appender", Acilis::ekleme, Acilis::ekleme, false},
  };
  for (const auto& c : durumlar) {
    // Lives until the end of the loop body, so it covers the second open and is gone before the
    // next row opens the same path.
    AcikDosya bir = ac(yol, c.ilk);
    ASSERT_TRUE(bir.acik()) << c.ad;
    EXPECT_EQ(ac(yol, c.ikinci).acik(), c.ikinci_acilir) << c.ad;
  }
}

TEST(Dosya, TurKlasorOlusturVeSil) {
  fs::path k = kv::test::yeni_klasor();
  kv::test::dosya_yaz(k / "d.txt", "x");
  EXPECT_EQ(tur(uzun(k / "d.txt")), Tur::dosya);
  EXPECT_EQ(tur(uzun(k)), Tur::klasor);
  EXPECT_EQ(tur(uzun(k / "yok")), Tur::yok);
  // A missing parent must give the same answer as a missing last name, although Windows reports
  // the two with different error codes.
  EXPECT_EQ(tur(uzun(k / "yok" / "alt")), Tur::yok);

  EXPECT_TRUE(klasor_olustur(uzun(k / "yeni")));
  EXPECT_EQ(tur(uzun(k / "yeni")), Tur::klasor);
  EXPECT_FALSE(klasor_olustur(uzun(k / "yeni")));     // exists already
  EXPECT_FALSE(klasor_olustur(uzun(k / "a" / "b")));  // no parents made
  EXPECT_FALSE(fs::exists(k / "a"));
  // The name is taken by a file here, not by a folder; that is refused too.
  EXPECT_FALSE(klasor_olustur(uzun(k / "d.txt")));

  EXPECT_FALSE(sil(uzun(k / "yeni")));  // never a folder
  EXPECT_TRUE(fs::is_directory(k / "yeni"));
  EXPECT_TRUE(sil(uzun(k / "d.txt")));
  EXPECT_FALSE(fs::exists(k / "d.txt"));
  // The second deletion finds nothing. It must report failure and leave an error code, not count
  // the absent file as success.
  EXPECT_FALSE(sil(uzun(k / "d.txt")));
  EXPECT_NE(son_hata(), 0u);
}

TEST(Dosya, Tasi) {
  fs::path k = kv::test::yeni_klasor();
  struct {
    const char* ad;
    uint32_t bayraklar;
    bool hedef_var;
    // Decides three checks at once: the return value, which text the target holds, and whether the
    // source is gone. A refused move must leave both files as they were.
    bool basarili;
  } durumlar[] = {
      {"free name, no flags", 0, false, true},
      {"free name, write-through", tasi_yazarak, false, true},
      {"existing target, no flags", 0, true, false},
      {"existing target, write-through only", tasi_yazarak, true, false},
      {"existing target, replace", tasi_degistir, true, true},
      {"existing target, replace and write-through", tasi_degistir | tasi_yazarak, true, true},
  };
  int i = 0;
  for (const auto& c : durumlar) {
    fs::path kaynak = k / ("k" + std::to_string(i));
    // The counter is raised only here, after the source name has used it, so both names of a row
    // share a number: k0 and h0, then k1 and h1.
    fs::path hedef = k / ("h" + std::to_string(i++));
    kv::test::dosya_yaz(kaynak, "yeni");
    if (c.hedef_var) kv::test::dosya_yaz(hedef, "eski");
    EXPECT_EQ(tasi(uzun(kaynak), uzun(hedef), c.bayraklar), c.basarili) << c.ad;
    EXPECT_EQ(kv::test::dosya_icerigi(hedef), c.basarili ? "yeni" : "eski") << c.ad;
    EXPECT_EQ(fs::exists(kaynak), !c.basarili) << c.ad;
  }

  kv::test::dosya_yaz(k / "k", "yeni");
  fs::create_directory(k / "klasor");
  // The replace flag covers files only. A folder at the target name stays, and so does the source,
  // which is read again at the end of the test.
  EXPECT_FALSE(tasi(uzun(k / "k"), uzun(k / "klasor"), tasi_degistir | tasi_yazarak));
  EXPECT_TRUE(fs::is_directory(k / "klasor"));
  EXPECT_FALSE(tasi(uzun(k / "yok"), uzun(k / "h"), tasi_degistir | tasi_yazarak));
  EXPECT_NE(son_hata(), 0u);
  EXPECT_EQ(kv::test::dosya_icerigi(k / "k"), "yeni");
}

TEST(Dosya, AdlarSinirdaDogruCevrilir) {
  fs::path k = kv::test::yeni_klasor();
  // Turkish letters, a space and U+1F600. The last lies outside the basic plane, so it takes two
  // UTF-16 units and four UTF-8 bytes; a conversion done unit by unit would get it wrong.
  const std::u16string ad = u"\u011f\u00fc\u015f \u0130\u00e7\u00f6 \U0001F600.txt";
  // The name is joined as UTF-16, so the layer has to convert it. The content is then read back
  // through std::filesystem's own conversion, and the two must arrive at the same file.
  AcikDosya d = ac(uzun(k) + ayirici() + ad, Acilis::yazma_yeni);
  ASSERT_TRUE(d.acik());
  ASSERT_TRUE(yaz_hepsi(d, "x"));
  d.kapat();
  EXPECT_EQ(kv::test::dosya_icerigi(k / fs::path(ad)), "x");

  // A NUL would cut the name short and reach another file.
  kv::test::dosya_yaz(k / "a", "a");
  // The NUL is appended as a single character because a literal containing it would end there. Cut
  // short, the name would be that of "a", which yazma_yeni would empty and sil would delete; the
  // last check shows it untouched.
  std::u16string nul = uzun(k / "a") + u'\0' + u"b";
  EXPECT_FALSE(ac(nul, Acilis::yazma_yeni).acik());
  EXPECT_EQ(tur(nul), Tur::yok);
  EXPECT_FALSE(sil(nul));
  EXPECT_FALSE(klasor_olustur(nul));
  EXPECT_EQ(kv::test::dosya_icerigi(k / "a"), "a");
}

// An empty path means that links cannot be made, and callers skip. Tests that change this folder
// put it back as they found it, since others rely on the same names.
fs::path baglantilar() { return kv::test::baglanti_fiksturu(); }

TEST(Dosya, BaglantiYenidenAyristirmaNoktasidir) {
  fs::path k = baglantilar();
  if (k.empty()) GTEST_SKIP() << "no symbolic link can be made here; CTest's fixture makes them";
  EXPECT_EQ(tur(uzun(k / "bag_klasor")), Tur::baglanti);
  // Here the link sits below a plain folder: the last name on the path is the one judged, and it
  // is not followed.
  EXPECT_EQ(tur(uzun(k / "gercek" / "bag")), Tur::baglanti);
  EXPECT_EQ(tur(uzun(k / "hedef_klasor")), Tur::klasor);
  EXPECT_EQ(tur(uzun(k / "hedef.txt")), Tur::dosya);
}

TEST(Dosya, DosyaBaglantisiYenidenAyristirmaNoktasidir) {
  if (windows()) {
    GTEST_SKIP() << "Wine shows a Linux link to a file as the file itself and a dangling link "
                    "as nothing; only links to folders carry the reparse-point attribute there";
  }
  fs::path k = baglantilar();
  if (k.empty()) GTEST_SKIP() << "no symbolic link can be made here; CTest's fixture makes them";
  EXPECT_EQ(tur(uzun(k / "bag_dosya")), Tur::baglanti);
  // A link whose target is missing is still a link, not Tur::yok.
  EXPECT_EQ(tur(uzun(k / "bag_kopuk")), Tur::baglanti);
}

// A folder fsync that fails after the rename does not make the rename a
// failure: it happened. Where folders cannot be synced (EINVAL) nothing else
// is said; any other failure is told apart through `kalici`.
TEST(Dosya, KlasorFsyncHatasiTasimayiBozmaz) {
#ifdef _WIN32
  GTEST_SKIP() << "MoveFileExW has no folder flush of its own that could fail";
#else
  fs::path k = kv::test::yeni_klasor();
  ::setenv("KV_KLASOR_FSYNC_HATASI", "5", 1);
  // Probes for the preloaded library: with the variable set, its fsync fails for a folder. If this
  // call succeeds the fault cannot be produced, and the test is skipped.
  const int fd = ::open(k.c_str(), O_RDONLY | O_DIRECTORY);
  const bool etkin = ::fsync(fd) != 0;
  ::close(fd);
  ::unsetenv("KV_KLASOR_FSYNC_HATASI");
  if (!etkin) GTEST_SKIP() << "sistem_arizasi is not preloaded (CTest preloads it)";
  struct {
    const char* ad;
    // The error number as text, as the preloaded library reads it from the environment; 22 and 5
    // are the Linux values of the errors named beside them.
    const char* hata;
    bool kalici;
  } durumlar[] = {{"EINVAL", "22", true}, {"EIO", "5", false}};
  for (const auto& c : durumlar) {
    for (bool goreli : {false, true}) {
      kv::test::dosya_yaz(k / "a.yeni", "yeni");
      kv::test::dosya_yaz(k / "a", "eski");
      // Opened before the variable is set, so that the fault is active only around the moves.
      AcikKlasor kok = klasor_ac(uzun(k), u"", false);
      ::setenv("KV_KLASOR_FSYNC_HATASI", c.hata, 1);
      // Starts as the opposite of what is expected, so a move that never sets it fails the check
      // in either row.
      bool kalici = !c.kalici;
      const uint32_t bayrak = tasi_degistir | tasi_yazarak;
      const bool oldu = goreli ? tasi(kok, u"a.yeni", u"a", bayrak, &kalici)
                               : tasi(uzun(k / "a.yeni"), uzun(k / "a"), bayrak, &kalici);
      // The same fault without the out-parameter: the move must still count as done. It takes "a"
      // on to "b", which is why "a" is expected to be missing below. From the second round on "b"
      // exists already, so the replace flag is needed.
      const bool kalicisiz = tasi(uzun(k / "a"), uzun(k / "b"), bayrak);
      ::unsetenv("KV_KLASOR_FSYNC_HATASI");
      EXPECT_TRUE(oldu) << c.ad << goreli;
      EXPECT_EQ(kalici, c.kalici) << c.ad << goreli;
      EXPECT_TRUE(kalicisiz) << c.ad << goreli;
      EXPECT_FALSE(fs::exists(k / "a.yeni")) << c.ad << goreli;
      EXPECT_FALSE(fs::exists(k / "a")) << c.ad << goreli;
      EXPECT_EQ(kv::test::dosya_icerigi(k / "b"), "yeni") << c.ad << goreli;
    }
  }
#endif
}

// A link swapped in at the name just before the open (by the preloaded
// sistem_arizasi, so that no check before the open could see it) is refused
// by the open itself, in every mode that writes.
TEST(Dosya, AcilistaKonanBaglantiIzlenmez) {
#ifdef _WIN32
  GTEST_SKIP() << "the swap is made by a library preloaded on POSIX; Wine makes no links";
#else
  fs::path k = kv::test::yeni_klasor();
  kv::test::dosya_yaz(k / "disari.txt", "dokunulmaz");
  AcikKlasor kok = klasor_ac(uzun(k), u"", false);
  ASSERT_TRUE(kok.acik());
  const fs::path ad = k / "ad";
  ::setenv("KV_ACILISTA_BAGLA", (k / "sinama").c_str(), 1);
  ::setenv("KV_ACILISTA_HEDEF", (k / "disari.txt").c_str(), 1);
  ::close(::open((k / "sinama").c_str(), O_RDONLY));
  ::unsetenv("KV_ACILISTA_BAGLA");
  // Checks that the library is at work: opening the missing name "sinama" leaves a link there only
  // if the swap took place. Without the library that open simply fails.
  if (!fs::is_symlink(k / "sinama")) {
    GTEST_SKIP() << "sistem_arizasi is not preloaded (CTest preloads it)";
  }
  for (Acilis kip :
       {Acilis::okuma_yazma, Acilis::yazma_yeni, Acilis::ekleme, Acilis::ekleme_bastan}) {
    // Both ways to a file are tried: a name inside a held folder, and a full path through
    // ac_baglantisiz.
    for (bool goreli : {false, true}) {
      // Removes the link left by the previous round. The library leaves an existing link alone, so
      // without this the link would be there before the open, and a check made in advance could
      // refuse it.
      fs::remove(ad);
      ::setenv("KV_ACILISTA_BAGLA", ad.c_str(), 1);
      ::setenv("KV_ACILISTA_HEDEF", (k / "disari.txt").c_str(), 1);
      AcikDosya d = goreli ? ac(kok, u"ad", kip) : ac_baglantisiz(uzun(ad), kip);
      const bool acildi = d.acik();
      // If the open did succeed, this write would show up in disari.txt had the link been
      // followed.
      if (acildi) yaz_hepsi(d, "x");
      d.kapat();
      ::unsetenv("KV_ACILISTA_BAGLA");
      ::unsetenv("KV_ACILISTA_HEDEF");
      // Proves that the swap happened. Without it a refusal would say nothing about links.
      EXPECT_TRUE(fs::is_symlink(ad)) << static_cast<int>(kip) << goreli;
      EXPECT_FALSE(acildi) << static_cast<int>(kip) << goreli;
      EXPECT_EQ(kv::test::dosya_icerigi(k / "disari.txt"), "dokunulmaz")
          << static_cast<int>(kip) << goreli;
    }
  }
#endif
}

// Whether two paths name one file (by its identity: std::filesystem's link
// count is always 1 on mingw).
bool ayni_dosya(const fs::path& a, const fs::path& b) {
  AcikDosya da = ac(uzun(a), Acilis::okuma), db = ac(uzun(b), Acilis::okuma);
  // The two pairs start out different, and a failed open or query ends in false. True therefore
  // means that both files were identified; false may also mean that one could not be opened.
  uint64_t aa = 0, an = 0, ba = 1, bn = 1;
  return da.kimlik(aa, an) && db.kimlik(ba, bn) && aa == ba && an == bn;
}

// A hard link at the name (another name of a file outside, made there in
// advance) is never written through: each writing mode replaces the name with
// a new, empty file first, and the other name keeps its content. Wine makes
// real hard links on the host (CreateHardLinkW) and reports their count, so
// this runs on both builds.
TEST(Dosya, SertBaglantiyaYazilmaz) {
  fs::path k = kv::test::yeni_klasor();
  fs::create_directory(k / "ic");
  AcikKlasor ic = klasor_ac(uzun(k / "ic"), u"", false);
  ASSERT_TRUE(ic.acik());
  struct {
    const char* ad;
    Acilis kip;
  } kipler[] = {{"okuma_yazma", Acilis::okuma_yazma},
                {"yazma_yeni", Acilis::yazma_yeni},
                {"ekleme", Acilis::ekleme},
                {"ekleme_bastan", Acilis::ekleme_bastan}};
  for (const auto& c : kipler) {
    for (bool goreli : {false, true}) {
      // Gives each mode and route its own pair of names, such as "ekleme" and "ekleme_goreli", so
      // no round meets a file that an earlier one replaced.
      const std::string ad = std::string(c.ad) + (goreli ? "_goreli" : "");
      const fs::path dis = k / ("dis_" + ad);
      kv::test::dosya_yaz(dis, "disaridaki 0123456789");
      fs::create_hard_link(dis, k / "ic" / ad);
      // Confirms the starting point: unless both names reach one file, the checks below would pass
      // without testing anything.
      ASSERT_TRUE(ayni_dosya(dis, k / "ic" / ad)) << ad;
      {
        AcikDosya d =
            goreli ? ac(ic, genislet(ad), c.kip) : ac_baglantisiz(uzun(k / "ic" / ad), c.kip);
        ASSERT_TRUE(d.acik()) << ad;
        uint64_t boyut = 99;
        // Zero is expected even for okuma_yazma and ekleme, which keep the content of an ordinary
        // file (see AcilisKipleri), because the name now stands for a new file.
        EXPECT_TRUE(d.boyut(boyut) && boyut == 0) << ad << ": a new file";
        EXPECT_TRUE(d.kip_ayarla(false)) << ad;
        EXPECT_TRUE(yaz_hepsi(d, "yeni")) << ad;
      }
      EXPECT_EQ(kv::test::dosya_icerigi(dis), "disaridaki 0123456789") << ad;
      // The name in "ic" must have left the shared file. Unchanged content alone would not show
      // that.
      EXPECT_FALSE(ayni_dosya(dis, k / "ic" / ad)) << ad;
      EXPECT_EQ(kv::test::dosya_icerigi(k / "ic" / ad), "yeni") << ad;
    }
  }
  // Reading is no write: a linked file reads as it is.
  kv::test::dosya_yaz(k / "okunan", "okunan");
  fs::create_hard_link(k / "okunan", k / "ic" / "okunan");
  AcikDosya d = ac_baglantisiz(uzun(k / "ic" / "okunan"), Acilis::okuma);
  ASSERT_TRUE(d.acik());
  EXPECT_EQ(oku_hepsi(d), "okunan");
  // Opening for reading must not replace the name, so both names still reach one file.
  EXPECT_TRUE(ayni_dosya(k / "okunan", k / "ic" / "okunan"));
}

// The held folder: a walk that follows nothing, and names inside it.
TEST(AcikKlasor, YuruyusBaglantiIzlemez) {
  fs::path k = baglantilar();
  if (k.empty()) GTEST_SKIP() << "no symbolic link can be made here; CTest's fixture makes them";
  struct {
    const char* ad;
    std::u16string goreli;
    // Set for the link and file rows too: permission to create must not turn an obstacle on the
    // way into something to pass through or replace.
    bool olustur;
    bool acilir;
  } durumlar[] = {
      {"the root itself", u"", false, true},
      {"plain folders", u"hedef_klasor/b", false, true},
      {"link to a folder", u"bag_klasor", false, false},
      {"link below a plain folder", u"gercek/bag/b", true, false},
      {"a file on the way", u"hedef.txt/x", true, false},
      {"missing, not created", u"yeni_a/yeni_b", false, false},
      {"missing, created", u"yeni_c/yeni_d", true, true},
      {"a dot-dot component", u"gercek/../hedef_klasor", false, false},
  };
  for (const auto& c : durumlar) {
    // Each walk starts anew at k. The dot-dot row is refused although the path it spells leads to
    // an existing folder.
    AcikKlasor a = klasor_ac(uzun(k), c.goreli, c.olustur);
    EXPECT_EQ(a.acik(), c.acilir) << c.ad;
  }
  EXPECT_FALSE(fs::exists(k / "yeni_a"));
  EXPECT_TRUE(fs::is_directory(k / "yeni_c" / "yeni_d"));
  EXPECT_FALSE(fs::exists(k / "hedef_klasor" / "b" / "b"));
  // Cleared away so that the next run finds yeni_c missing again; otherwise the "missing, created"
  // row would only open what is there.
  fs::remove_all(k / "yeni_c");

  AcikKlasor kok = klasor_ac(uzun(k), u"", false);
  ASSERT_TRUE(kok.acik());
  EXPECT_EQ(tur(kok, u"bag_klasor"), Tur::baglanti);
  EXPECT_EQ(tur(kok, u"hedef_klasor"), Tur::klasor);
  EXPECT_EQ(tur(kok, u"hedef.txt"), Tur::dosya);
  EXPECT_EQ(tur(kok, u"yok"), Tur::yok);
  EXPECT_FALSE(ac(kok, u"bag_klasor", Acilis::okuma_yazma).acik());
  EXPECT_FALSE(klasor_sil(kok, u"bag_klasor")) << "a link is no folder to remove";
  // Shows that neither the refused open nor the refused removal reached through bag_klasor to its
  // target.
  EXPECT_TRUE(fs::is_directory(k / "hedef_klasor" / "b"));
  EXPECT_FALSE(ac(kok, u"gercek/x", Acilis::okuma_yazma).acik()) << "one name, no separator";
  if (!windows()) {
    // (Wine shows a host link to a file as the file itself.)
    EXPECT_FALSE(ac(kok, u"bag_dosya", Acilis::okuma_yazma).acik());
    EXPECT_FALSE(ac(kok, u"bag_dosya", Acilis::yazma_yeni).acik());
    EXPECT_FALSE(ac(kok, u"bag_kopuk", Acilis::okuma_yazma).acik());
    EXPECT_FALSE(ac_baglantisiz(uzun(k / "bag_dosya"), Acilis::ekleme_bastan).acik());
    // "yok" is the target of bag_kopuk. An open that creates and follows the link would have made
    // this file.
    EXPECT_FALSE(fs::exists(k / "yok"));
    EXPECT_EQ(kv::test::dosya_icerigi(k / "hedef.txt"), "hedef");
    EXPECT_TRUE(sil(kok, u"bag_kopuk")) << "deletes the link itself";
    // Restores the link just deleted, since other tests expect it.
    fs::create_symlink("yok", k / "bag_kopuk");
  }
}

// The folders in which a walk created a component (each owes a flush for the
// new name), and what a held folder holds: on POSIX its own descriptor only,
// however deep, so that held folders do not run the process out of them.
TEST(AcikKlasor, OlusanUstlerVeTutulanlar) {
  fs::path k = kv::test::yeni_klasor();
  fs::create_directories(k / "a");
  std::vector<std::u16string> ustler;
  AcikKlasor d = klasor_ac(uzun(k), u"a/b/c", true, nullptr, &ustler);
  ASSERT_TRUE(d.acik());
  // Only "a" exists beforehand, so b is made in "a" and c in "a/b". The root is not listed,
  // because nothing was created directly in it.
  EXPECT_EQ(ustler, (std::vector<std::u16string>{u"a", u"a/b"}));
  // Four on Windows: the root, a, b and c each stay open for as long as the folder is held.
  EXPECT_EQ(d.tutamac_adedi(), windows() ? 4u : 1u);
  EXPECT_EQ(ac(d, u"f", Acilis::yazma_yeni).acik(), true);
  EXPECT_TRUE(fs::exists(k / "a" / "b" / "c" / "f"));
  // Emptied so that the check below speaks of the second walk alone.
  ustler.clear();
  EXPECT_TRUE(klasor_ac(uzun(k), u"a/b/c", true, nullptr, &ustler).acik());
  EXPECT_TRUE(ustler.empty()) << "nothing made the second time";
  EXPECT_TRUE(klasor_ac(uzun(k), u"x", true, nullptr, &ustler).acik());
  EXPECT_EQ(ustler, (std::vector<std::u16string>{u""})) << "made in the root itself";
}

// What the process may still open, and a shortage told apart from what lies
// at a path.
TEST(AcikKlasor, TaniticiTukenmesi) {
#ifdef _WIN32
  EXPECT_GE(acilabilir_tutamac(), 1u << 20);
#else
  fs::path k = kv::test::yeni_klasor();
  fs::create_directories(k / "a");
  struct rlimit eski;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &eski), 0);
  struct rlimit yeni = eski;
  // Lowers only the soft limit. The hard limit stays, so the process may raise the soft one back
  // to its old value.
  yeni.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &yeni), 0);
  // Asked before the loop uses up the descriptors, then compared with the number that could really
  // be opened.
  const uint64_t pay = acilabilir_tutamac();
  std::vector<int> acik;
  // Opens until the system refuses, which leaves no descriptor for the walk that follows.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) acik.push_back(fd);
  bool eksik = true;
  const bool acildi = klasor_ac(uzun(k), u"a", false, &eksik).acik();
  // Asked directly after the failed walk, before the closes can disturb the error. Up to the
  // restored limit there are no assertions, since an early return would leave the process short of
  // descriptors.
  const bool yetmedi = tutamac_yetmedi();
  for (int fd : acik) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &eski);
  // Never more than there are; a descriptor another thread held meanwhile
  // may make it a little less.
  EXPECT_LE(pay, acik.size());
  // Adds on the left instead of subtracting on the right, so the unsigned values cannot wrap. With
  // 60 opened, an estimate from 56 to 60 passes.
  EXPECT_GE(pay + 4, acik.size());
  EXPECT_FALSE(acildi);
  EXPECT_TRUE(yetmedi);
  EXPECT_FALSE(eksik) << "a shortage is no missing folder";
  // With the descriptors released the same walk succeeds, so the folder was there all along.
  EXPECT_TRUE(klasor_ac(uzun(k), u"a", false).acik());
#endif
}

// A game folder at the root of a drive: the walk starts at "\\?\C:".
TEST(AcikKlasor, SurucuKokundenYuruyus) {
  if (!windows()) GTEST_SKIP() << "POSIX has no drives";
  fs::path k = kv::test::yeni_klasor();
  fs::create_directories(k / "a");
  const std::u16string y = uzun(k);
  ASSERT_GT(y.size(), 7u);
  ASSERT_EQ(y[5], u':') << "a drive-letter path";
  // In `\\?\C:\x\y` the colon is at index 5 and the backslash after it at 6. The first six
  // characters are therefore the root, and the relative part starts at 7, without a leading
  // separator.
  std::u16string goreli = y.substr(7);
  for (char16_t& c : goreli)
    if (c == u'\\') c = u'/';
  AcikKlasor a = klasor_ac(y.substr(0, 6), goreli + u"/a", false);
  ASSERT_TRUE(a.acik());
  { AcikDosya d = ac(a, u"x.txt", Acilis::yazma_yeni); }
  EXPECT_TRUE(fs::exists(k / "a" / "x.txt"));
}

TEST(Dosya, AramaCezasi) {
  // Nothing there, nothing to ask.
  EXPECT_EQ(arama_cezasi(uzun(kv::test::yeni_klasor() / "yok")), Arama::bilinmiyor);
  EXPECT_EQ(arama_cezasi(u""), Arama::bilinmiyor);
#ifndef _WIN32
  // Memory does not seek.
  if (std::system("stat -f -c %T /dev/shm 2>/dev/null | grep -qx tmpfs") == 0) {
    EXPECT_EQ(arama_cezasi(u"/dev/shm"), Arama::yok);
  }
  // A folder on a disk (a partition of one included) gets that disk's answer.
  const fs::path k = kv::test::yeni_klasor();
  struct stat st;
  ASSERT_EQ(::stat(k.c_str(), &st), 0);
  // Linux lists block devices here by number, for example 8:1.
  const fs::path aygit =
      "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  // Major number 0 marks file systems without a block device of their own, such as tmpfs; for them
  // no answer is demanded.
  if (major(st.st_dev) != 0 && fs::exists(aygit)) {
    // Only asks that there is an answer. Which one depends on the disk of the machine running the
    // test.
    EXPECT_NE(arama_cezasi(uzun(k)), Arama::bilinmiyor) << aygit;
  }
#endif
}

// Whether a file's data is in memory, asked without reading it.
TEST(Dosya, Bellekte) {
  const fs::path k = kv::test::yeni_klasor();
  kv::test::dosya_yaz(k / "bos", "");
  kv::test::dosya_yaz(k / "dolu", std::string(3 << 20, 'x'));
  AcikDosya bos = ac(uzun(k / "bos"), Acilis::okuma_sirali);
  EXPECT_EQ(bellekte(bos, 0), Bellekte::evet) << "nothing to read";
  AcikDosya kapali;
  EXPECT_EQ(bellekte(kapali, 10), Bellekte::bilinmiyor);
  AcikDosya dolu = ac(uzun(k / "dolu"), Acilis::okuma_sirali);
  ASSERT_TRUE(dolu.acik());
#ifdef _WIN32
  EXPECT_EQ(bellekte(dolu, 3 << 20), Bellekte::bilinmiyor);
#else
  // Just written: in the cache. Written to disk and dropped from the cache:
  // no longer (a memory file system keeps it, having nowhere else).
  EXPECT_EQ(bellekte(dolu, 3 << 20), Bellekte::evet);
  const int fd = static_cast<int>(dolu.tutamac());
  ASSERT_EQ(::fdatasync(fd), 0);
  ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
  if (std::system(("stat -f -c %T '" + k.string() + "' | grep -qx tmpfs").c_str()) != 0) {
    EXPECT_EQ(bellekte(dolu, 3 << 20), Bellekte::hayir);
    // One block read back is in memory again, the rest is not.
    char tampon[4096];
    ASSERT_EQ(::pread(fd, tampon, sizeof tampon, 0), static_cast<ssize_t>(sizeof tampon));
    EXPECT_EQ(bellekte(dolu, 4096), Bellekte::evet);
    EXPECT_EQ(bellekte(dolu, 3 << 20), Bellekte::hayir);
  }
#endif
}

TEST(AcikKlasor, IcindekiAdlar) {
  fs::path k = kv::test::yeni_klasor();
  fs::create_directories(k / "a" / "b" / "dolu");
  kv::test::dosya_yaz(k / "a" / "b" / "dolu" / "f", "f");
  AcikKlasor a = klasor_ac(uzun(k), u"a/b", false);
  ASSERT_TRUE(a.acik());
  {
    AcikDosya d = ac(a, u"x.txt", Acilis::yazma_yeni);
    ASSERT_TRUE(d.acik());
    EXPECT_TRUE(yaz_hepsi(d, "yeni"));
  }
  kv::test::dosya_yaz(k / "a" / "b" / "y.txt", "eski");
  // After this refusal both files must still be there, as the next move replaces y.txt with x.txt.
  EXPECT_FALSE(tasi(a, u"x.txt", u"y.txt", 0)) << "no replace without the flag";
  bool kalici = false;
  EXPECT_TRUE(tasi(a, u"x.txt", u"y.txt", tasi_degistir | tasi_yazarak, &kalici));
  EXPECT_TRUE(kalici);
  EXPECT_EQ(kv::test::dosya_icerigi(k / "a" / "b" / "y.txt"), "yeni");
  EXPECT_FALSE(fs::exists(k / "a" / "b" / "x.txt"));
  EXPECT_TRUE(tasi(a, u"y.txt", u"z.txt", 0));
  EXPECT_EQ(kv::test::dosya_icerigi(k / "a" / "b" / "z.txt"), "yeni");

  {
    AcikDosya d1 = ac(a, u"z.txt", Acilis::okuma);
    AcikDosya d2 = ac_baglantisiz(uzun(k / "a" / "b" / "z.txt"), Acilis::okuma);
    // The pairs start out different, so they can only compare equal if both calls filled them in.
    uint64_t a1 = 0, n1 = 0, a2 = 1, n2 = 1;
    ASSERT_TRUE(d1.kimlik(a1, n1));
    ASSERT_TRUE(d2.kimlik(a2, n2));
    EXPECT_EQ(std::make_pair(a1, n1), std::make_pair(a2, n2)) << "one file, one identity";
  }
  kv::test::dosya_yaz(k / "a" / "b" / "w.txt", "w");
  {
    AcikDosya d1 = ac(a, u"z.txt", Acilis::okuma);
    AcikDosya d2 = ac(a, u"w.txt", Acilis::okuma);
    // All zero this time: the pairs are expected to differ, so values left unset would compare
    // equal and fail.
    uint64_t a1 = 0, n1 = 0, a2 = 0, n2 = 0;
    ASSERT_TRUE(d1.kimlik(a1, n1) && d2.kimlik(a2, n2));
    EXPECT_NE(std::make_pair(a1, n1), std::make_pair(a2, n2));
  }

  EXPECT_FALSE(sil(a, u"dolu")) << "never a folder";
  EXPECT_FALSE(klasor_sil(a, u"dolu")) << "only an empty one";
  EXPECT_FALSE(sil(a, u"dolu/f")) << "one name, no separator";
  EXPECT_TRUE(fs::exists(k / "a" / "b" / "dolu" / "f"));
  // Emptied by other means, so that the same klasor_sil call, refused above, now has to succeed.
  fs::remove(k / "a" / "b" / "dolu" / "f");
  EXPECT_TRUE(klasor_sil(a, u"dolu"));
  EXPECT_TRUE(sil(a, u"z.txt"));
  EXPECT_FALSE(sil(a, u"z.txt"));
  EXPECT_EQ(tur(a, u"z.txt"), Tur::yok);
}

// While a folder is held, swapping it for a link leads nothing through the
// link: POSIX works on in the folder wherever it was moved; Windows refuses
// to move a held folder at all (and under Wine, which may allow it, the check
// before each call sees the link). Plain folders are renamed only, as Wine
// moves a link's target when asked to rename a link.
TEST(AcikKlasor, TutulanKlasorBaglantiyaDonmez) {
  fs::path k = baglantilar();
  if (k.empty()) GTEST_SKIP() << "no symbolic link can be made here; CTest's fixture makes them";
  // Leftovers of a run that broke off would get in the way of the renames below.
  fs::remove_all(k / "u");
  fs::remove_all(k / "u_eski");
  // A plain folder at u/bag, named like the link gercek/bag. Once "gercek" has been renamed to
  // "u", the path the held folder was opened by leads through the link.
  fs::create_directories(k / "u" / "bag");
  AcikKlasor a = klasor_ac(uzun(k), u"u/bag", false);
  ASSERT_TRUE(a.acik());
  std::error_code ec;
  // The error_code form, because a refusal is a valid outcome here and must not throw.
  fs::rename(k / "u", k / "u_eski", ec);
  const bool tasindi = !ec;
  if (tasindi) fs::rename(k / "gercek", k / "u", ec);
  {
    // The open may succeed or be refused. What counts is checked afterwards: nothing may turn up
    // in hedef_klasor, the folder behind the link.
    AcikDosya d = ac(a, u"x.txt", Acilis::yazma_yeni);
    if (d.acik()) {
      EXPECT_TRUE(yaz_hepsi(d, "x"));
    }
  }
  tasi(a, u"x.txt", u"y.txt", tasi_degistir);
  // Released before the clean-up, since Windows would refuse to move or remove a folder that is
  // still held.
  a.kapat();
  std::cout << "held folder " << (tasindi ? "was" : "could not be") << " moved\n";
  EXPECT_FALSE(fs::exists(k / "hedef_klasor" / "x.txt"));
  EXPECT_FALSE(fs::exists(k / "hedef_klasor" / "y.txt"));
  if (!windows()) {
    EXPECT_TRUE(tasindi);
    // On POSIX the handle followed the folder to u_eski/bag: x.txt was written there and then
    // renamed to y.txt.
    EXPECT_EQ(kv::test::dosya_icerigi(k / "u_eski" / "bag" / "y.txt"), "x");
  }
  if (tasindi) {
    // Gives "gercek" its name back, and the last line of the test confirms that the link below it
    // survived.
    fs::rename(k / "u", k / "gercek");
    fs::remove_all(k / "u_eski");
  } else {
    fs::remove_all(k / "u");
  }
  EXPECT_EQ(tur(uzun(k / "gercek" / "bag")), Tur::baglanti);
}

TEST(OzelBaglama, BaglamaNoktasiYenidenAyristirmaNoktasidir) {
  fs::path k = kv::test::ortam_yolu("KV_OZEL_BAGLAMA");
  if (k.empty()) GTEST_SKIP() << "needs the private mounts of ozel_baglama.sh (CTest runs it)";
  if (windows()) {
    GTEST_SKIP() << "Wine shows a Linux mount point as a plain folder; a Windows mount point "
                    "carries the reparse-point attribute that the link test checks";
  }
  EXPECT_EQ(tur(uzun(k / "baglama")), Tur::baglanti);
  EXPECT_EQ(tur(uzun(k / "bagli")), Tur::baglanti);
  // A folder below a mount point is an ordinary one to tur(), which judges the last name only. The
  // walk looks at each component and so refuses the same path below.
  EXPECT_EQ(tur(uzun(k / "baglama" / "ic")), Tur::klasor);
  EXPECT_EQ(tur(uzun(k / "kaynak")), Tur::klasor);
  // A mount point on the way is refused by the walk too.
  EXPECT_FALSE(klasor_ac(uzun(k), u"baglama/ic", false).acik());
  EXPECT_FALSE(klasor_ac(uzun(k), u"bagli/ic", false).acik());
  // The counterpart without a mount point on the way, so the two refusals above are not due to the
  // walk failing here in general.
  EXPECT_TRUE(klasor_ac(uzun(k), u"kaynak/ic", false).acik());
  AcikKlasor kok = klasor_ac(uzun(k), u"", false);
  EXPECT_EQ(tur(kok, u"baglama"), Tur::baglanti);
}

}  // namespace
}  // namespace kv::platform
