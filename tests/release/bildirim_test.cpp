/*
 * Feeds manifest texts to bildirim_coz and paths to yol_gecerli, and compares both the verdict and
 * the exact error text. Most manifests are put together from kBaslik and lines made by satir, then
 * run as table rows through calistir. The rows also fix which error wins when a text has several
 * faults: size comes before encoding, encoding before the header, and among the entries the
 * earliest bad line decides.
 */
#include "release/bildirim.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

// Ends with a line feed, so entry lines can be appended directly. The platform matches the one
// calistir asks for.
const std::string kBaslik = "KvYAMA 1\nplatform windows\nsurum 1.0\n";
const std::string kOzet(64, 'a');

// Takes the keyword and the size as text and checks nothing, so that a test can write malformed
// fields such as "00" or " 1". With a one-digit size and the keyword "dosya", the line is 74 bytes
// longer than its path.
std::string satir(const std::string& kelime, const std::string& boyut, const std::string& yol) {
  return kelime + " " + kOzet + " " + boyut + " " + yol + "\n";
}

// Repeats a whole string; the count constructor of std::string repeats only a single char, which
// is not enough for a two-byte character.
std::string tekrar(const std::string& s, size_t n) {
  std::string r;
  for (size_t i = 0; i < n; ++i) r += s;
  return r;
}

TEST(BildirimCoz, GecerliBildirimAlanlariVeSirayiKorur) {
  // Differs from kOzet, so a digest stored with the wrong entry would show.
  std::string ozet2 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  std::string girdi = "KvYAMA 1\nplatform windows\nsurum 2.4_b-7\n" +
                      satir("dosya", "4294967296", "Kovrax_Release.exe") + "ilk " + ozet2 +
                      " 0 ayar/oyun ayarlar\xC4\xB1.cfg\n" +
                      satir("dosya", "17", "data/ui/ana menü.pck");
  Bildirim b;
  b.dosyalar.resize(3);  // a previous parse's entries must go
  // A successful parse must leave the error text alone, hence the marker that is compared
  // afterwards.
  std::string hata = "onceki";
  ASSERT_TRUE(bildirim_coz(girdi, "windows", b, hata)) << hata;
  EXPECT_EQ(hata, "onceki");
  EXPECT_EQ(b.surum, "2.4_b-7");
  ASSERT_EQ(b.dosyalar.size(), 3u);
  EXPECT_EQ(b.dosyalar[0].yol, "Kovrax_Release.exe");
  EXPECT_EQ(b.dosyalar[0].ozet, kOzet);
  EXPECT_EQ(b.dosyalar[0].boyut, 4294967296ull);
  EXPECT_FALSE(b.dosyalar[0].ilk);
  EXPECT_EQ(b.dosyalar[1].yol, "ayar/oyun ayarlar\xC4\xB1.cfg");
  EXPECT_EQ(b.dosyalar[1].ozet, ozet2);
  EXPECT_EQ(b.dosyalar[1].boyut, 0u);
  EXPECT_TRUE(b.dosyalar[1].ilk);
  EXPECT_EQ(b.dosyalar[2].yol, "data/ui/ana menü.pck");
  EXPECT_EQ(b.dosyalar[2].boyut, 17u);

  // A header without entries is a valid manifest, and parsing it must still clear what the
  // structure held before.
  Bildirim bos;
  bos.dosyalar.resize(2);
  ASSERT_TRUE(bildirim_coz(kBaslik, "windows", bos, hata));
  EXPECT_EQ(bos.surum, "1.0");
  EXPECT_TRUE(bos.dosyalar.empty());
}

struct Durum {
  const char* ad;
  std::string girdi;
  std::string hata;  // empty: the manifest is valid
};

// Gives each row a fresh manifest and error string, so one row cannot influence the next. The
// EXPECT checks let the remaining rows run after a failure, and the row's name tells which one
// failed.
void calistir(const std::vector<Durum>& durumlar) {
  for (const Durum& c : durumlar) {
    Bildirim b;
    std::string hata;
    bool sonuc = bildirim_coz(c.girdi, "windows", b, hata);
    if (c.hata.empty()) {
      EXPECT_TRUE(sonuc) << c.ad << ": " << hata;
    } else {
      EXPECT_FALSE(sonuc) << c.ad;
      EXPECT_EQ(hata, c.hata) << c.ad;
    }
  }
}

// These texts are compared in full, so rewording a message in the parser means changing it here as
// well.
const std::string kUtf8 = "bildirim UTF-8 degil";
const std::string kBaslikHata = "bildirim basligi gecersiz ya da platform uymuyor";
const std::string kSurum = "bildirim surumu gecersiz";
const std::string kSatir = "bildirim satiri gecersiz";

TEST(BildirimCoz, BoyutVeKodlama) {
  // A valid manifest of exactly 16 MiB, of long paths so that it stays quick;
  // two last lines of 75 to 318 bytes pad it out.
  const size_t hedef = 16777216;
  // Appending to the header keeps the text a valid manifest at each step; only its length is being
  // tuned.
  std::string tam = kBaslik;
  const std::string uzun(220, 'x');
  // The counter goes into the path as a folder name, because a repeated path would be refused as a
  // duplicate.
  size_t n = 0;
  while (hedef - tam.size() > 619) tam += satir("dosya", "1", std::to_string(n++) + "/" + uzun);
  // Adds one entry of exactly uzunluk bytes, line feed included: 73 bytes before the path, the
  // path itself, and the line feed. The length must be at least 74 plus the size of ad, or the
  // unsigned subtraction wraps around.
  auto dolgu = [&](size_t uzunluk, const std::string& ad) {
    tam += "dosya " + kOzet + " 1 " + ad + std::string(uzunluk - 74 - ad.size(), 'y') + "\n";
  };
  // The loop ends with 619 bytes or fewer to go, and its last line took at most 300 from more than
  // 619, so 320 to 619 remain. Split in two, that makes paths of at most 236 characters, under the
  // limit of 240; one single line could exceed it.
  size_t kalan = hedef - tam.size();
  dolgu(kalan / 2, "son1/");
  // Taking the rest instead of a second half keeps the odd byte: 619 is split into 309 and 310.
  dolgu(kalan - kalan / 2, "son2/");
  ASSERT_EQ(tam.size(), 16777216u);
  // The extra byte is also invalid UTF-8, so the expected message proves that the size is checked
  // before the encoding.
  const std::string fazla = tam + "\xFF";

  // An empty text counts as an encoding error, not a header error. The row with a bad header and
  // 0xFF shows that the encoding of the whole text is checked before the header is read.
  calistir({
      {"exactly 16 MiB", tam, ""},
      {"one byte more, even when malformed", fazla, "bildirim cok buyuk"},
      {"empty", "", kUtf8},
      {"0xFF in an entry", kBaslik + satir("dosya", "1", "a\xFF"), kUtf8},
      {"0xFF after a bad header", "KvYAMA 2\n\xFF", kUtf8},
      {"overlong form", kBaslik + satir("dosya", "1", "\xC0\xAF"), kUtf8},
      {"encoded surrogate", kBaslik + satir("dosya", "1", "\xED\xA0\x80"), kUtf8},
      {"truncated sequence at the end", kBaslik + "\xE2\x82", kUtf8},
      {"above U+10FFFF", kBaslik + satir("dosya", "1", "\xF4\x90\x80\x80"), kUtf8},
  });
}

TEST(BildirimCoz, KodlamaDenetimiBlokSinirlarindaDogru) {
  // A 4-byte character placed across the first 64 KiB boundary at each offset:
  // accepted whole, refused with its last byte broken.
  const std::string dort = "\xF0\x9F\x98\x80";
  // With kayma 0 the character ends just before offset 65536, with 1 to 3 it straddles that
  // offset, and with 4 it starts exactly there.
  for (size_t kayma = 0; kayma < 5; ++kayma) {
    std::string girdi = kBaslik;
    size_t n = 0;
    while (girdi.size() < 65536 - 250) girdi += satir("dosya", "1", "d/" + std::to_string(n++));
    // The filling loop stops at 65364 bytes or fewer. With the 75 bytes of this line start, at
    // least 93 letters are still needed, so the subtraction below cannot go negative, and at most
    // 175, so the path stays within its limit.
    std::string on = "dosya " + kOzet + " 1 s/";
    size_t a_sayisi = 65536 - 4 + kayma - girdi.size() - on.size();
    girdi += on + std::string(a_sayisi, 'a');
    ASSERT_EQ(girdi.size(), 65532 + kayma);
    // Made before the intact character is appended, because both texts share the same beginning.
    // An ASCII 'b' in place of the fourth byte leaves the sequence unfinished.
    std::string bozuk = girdi + dort.substr(0, 3) + "b\n";
    girdi += dort + "\n";
    Bildirim b;
    std::string hata;
    EXPECT_TRUE(bildirim_coz(girdi, "windows", b, hata)) << kayma << " " << hata;
    EXPECT_FALSE(bildirim_coz(bozuk, "windows", b, hata)) << kayma;
    EXPECT_EQ(hata, kUtf8) << kayma;
  }
}

// A missing line, a wrong first or second line, or a missing final line feed is a header error,
// while a third line that is present but malformed is a version error. The CR LF row spoils all
// three lines and still gets the header error, so the header is judged first. The byte order mark
// is valid UTF-8 and therefore gets as far as the header check.
TEST(BildirimCoz, BaslikVeSurum) {
  calistir({
      {"header only, final LF", kBaslik, ""},
      {"byte order mark", "\xEF\xBB\xBF" + kBaslik, kBaslikHata},
      {"CR LF line ends", "KvYAMA 1\r\nplatform windows\r\nsurum 1.0\r\n", kBaslikHata},
      {"no final LF", kBaslik + satir("dosya", "1", "a").substr(0, 74), kBaslikHata},
      {"three pieces", "KvYAMA 1\nplatform windows\nsurum 1.0", kBaslikHata},
      {"two lines", "KvYAMA 1\nplatform windows\n", kBaslikHata},
      {"other format version", "KvYAMA 2\nplatform windows\nsurum 1.0\n", kBaslikHata},
      {"other platform", "KvYAMA 1\nplatform linux\nsurum 1.0\n", kBaslikHata},
      {"platform with trailing space", "KvYAMA 1\nplatform windows \nsurum 1.0\n", kBaslikHata},
      {"platform name alone", "KvYAMA 1\nwindows\nsurum 1.0\n", kBaslikHata},
      {"24-character version", "KvYAMA 1\nplatform windows\nsurum " + std::string(24, '9') + "\n",
       ""},
      {"25-character version", "KvYAMA 1\nplatform windows\nsurum " + std::string(25, '9') + "\n",
       kSurum},
      {"trailing space", "KvYAMA 1\nplatform windows\nsurum 1.0 \n", kSurum},
      {"empty version", "KvYAMA 1\nplatform windows\nsurum \n", kSurum},
      {"empty third line", "KvYAMA 1\nplatform windows\n\n", kSurum},
      {"version begins with a dot", "KvYAMA 1\nplatform windows\nsurum .1\n", kSurum},
      {"version with '+'", "KvYAMA 1\nplatform windows\nsurum 1+2\n", kSurum},
      {"version line without keyword", "KvYAMA 1\nplatform windows\n1.0\n", kSurum},
  });
}

// Fields are separated by exactly one space, and the path is the rest of the line, which is why
// double spaces are fine inside a path but not before the size. A size is written without leading
// zeros and may reach 4294967296 inclusive. The rows with 13 and 14 digits check that long numbers
// are refused too, whether by value or by form.
TEST(BildirimCoz, GirdiSatirlari) {
  calistir({
      {"size 0", kBaslik + satir("dosya", "0", "a"), ""},
      {"size 00", kBaslik + satir("dosya", "00", "a"), kSatir},
      {"size 07", kBaslik + satir("dosya", "07", "a"), kSatir},
      {"size 2^32", kBaslik + satir("dosya", "4294967296", "a"), ""},
      {"size 2^32 + 1", kBaslik + satir("dosya", "4294967297", "a"), kSatir},
      {"13 digits above 2^32", kBaslik + satir("dosya", "1000000000000", "a"), kSatir},
      {"14 digits", kBaslik + satir("dosya", "00000000000001", "a"), kSatir},
      {"size with a letter", kBaslik + satir("dosya", "1a", "a"), kSatir},
      {"size with a sign", kBaslik + satir("dosya", "+1", "a"), kSatir},
      {"two spaces before the size", kBaslik + satir("dosya", " 1", "a"), kSatir},
      {"no space after the size", kBaslik + "dosya " + kOzet + " 1\n", kSatir},
      {"empty path", kBaslik + satir("dosya", "1", ""), kSatir},
      {"path with spaces", kBaslik + satir("dosya", "1", "bir klasor/iki  bosluk.txt"), ""},
      {"path breaking the path rule", kBaslik + satir("dosya", "1", "a/../b"), kSatir},
      {"uppercase hex digit", kBaslik + "dosya " + std::string(63, 'a') + "A 1 a\n", kSatir},
      {"63-digit digest", kBaslik + "dosya " + std::string(63, 'a') + " 1 a\n", kSatir},
      {"65-digit digest", kBaslik + "dosya " + std::string(65, 'a') + " 1 a\n", kSatir},
      {"line ends after the digest", kBaslik + "dosya " + kOzet + " \n", kSatir},
      {"blank line among entries",
       kBaslik + satir("dosya", "1", "a") + "\n" + satir("dosya", "1", "b"), kSatir},
      {"keyword DOSYA", kBaslik + satir("DOSYA", "1", "a"), kSatir},
      {"keyword sil", kBaslik + satir("sil", "1", "a"), kSatir},
      {"keyword ilk without space", kBaslik + "ilk" + kOzet + " 1 a\n", kSatir},
      {"ilk entry", kBaslik + satir("ilk", "1", "a.cfg"), ""},
      {"line of the keyword alone", kBaslik + "ilk \n", kSatir},
      {"CR at the end of an entry", kBaslik + satir("dosya", "1", "a\r"), kSatir},
  });
}

// Paths are compared without regard to case, beyond ASCII as well, and the keyword makes no
// difference. The message quotes the path as the repeating line spells it. For y, x, X, Y that is
// X, since its line is the first to repeat an earlier path. Dotless i must not be folded together
// with I.
TEST(BildirimCoz, AyniYolIkiKez) {
  const std::string ayni = "ayni yol iki kez: ";
  calistir({
      {"case differs",
       kBaslik + satir("dosya", "1", "Data/A.txt") + satir("dosya", "1", "data/a.TXT"),
       ayni + "data/a.TXT"},
      {"ilk and dosya", kBaslik + satir("ilk", "1", "a.cfg") + satir("dosya", "1", "A.CFG"),
       ayni + "A.CFG"},
      {"non-ASCII case",
       kBaslik + satir("dosya", "1", "\xC4\x9E.txt") + satir("dosya", "1", "\xC4\x9F.txt"),
       ayni + "\xC4\x9F.txt"},
      {"dotless i is another letter",
       kBaslik + satir("dosya", "1", "I.txt") + satir("dosya", "1", "\xC4\xB1.txt"), ""},
      {"the later line is named",
       kBaslik + satir("dosya", "1", "x") + satir("dosya", "1", "a") + satir("dosya", "1", "y") +
           satir("dosya", "1", "A"),
       ayni + "A"},
      {"of two repeated paths, the one repeated first",
       kBaslik + satir("dosya", "1", "y") + satir("dosya", "1", "x") + satir("dosya", "1", "X") +
           satir("dosya", "1", "Y"),
       ayni + "X"},
      {"a path three times",
       kBaslik + satir("dosya", "1", "a") + satir("dosya", "1", "A") + satir("dosya", "1", "a"),
       ayni + "A"},
      {"a duplicate before a bad line wins",
       kBaslik + satir("dosya", "1", "a") + satir("dosya", "1", "a") + satir("dosya", "00", "b"),
       ayni + "a"},
      {"a bad line before a duplicate wins",
       kBaslik + satir("dosya", "1", "a") + satir("dosya", "00", "b") + satir("dosya", "1", "a"),
       kSatir},
      {"prefix is not a duplicate", kBaslik + satir("dosya", "1", "a") + satir("dosya", "1", "a/b"),
       ""},
  });
}

// The length limit counts characters, not bytes: 240 two-byte characters are accepted although
// they take 480 bytes. Windows device names are refused in any folder or file position, in any
// case, and with any extension, so "aux.tar.gz" fails while "com10" and "xcon.txt" pass. The
// Turkish literal is split after \x9F because the 'a' that follows would be read as another hex
// digit.
TEST(YolGecerli, Kurallar) {
  struct {
    const char* ad;
    // Holds its own length, which the row with an embedded NUL needs.
    std::string yol;
    bool gecerli;
  } durumlar[] = {
      {"plain", "data/ui/x.pck", true},
      {"spaces inside", "bir klasor/iki kelime.txt", true},
      {"Turkish letters",
       "\xC5\x9F"
       "ark\xC4\xB1lar/\xC3\xB6zel.ogg",
       true},
      {"leading dot", ".gizli/.ayar", true},
      {"empty", "", false},
      {"leading /", "/a", false},
      {"trailing /", "a/", false},
      {"//", "a//b", false},
      {".", "a/./b", false},
      {"..", "../x", false},
      {"ends with a space", "a /b", false},
      {"ends with a dot", "a./b", false},
      {"backslash", "a\\b", false},
      {"colon", "c:x", false},
      {"quote", "a\"b", false},
      {"star", "a*", false},
      {"less than", "a<b", false},
      {"greater than", "a>b", false},
      {"question mark", "a?", false},
      {"bar", "a|b", false},
      {"NUL", std::string("a\0b", 3), false},
      {"tab", "a\tb", false},
      {"0x1F", "a\x1F", false},
      {"DEL", "a\x7F", false},
      {"0xFF", "a\xFF", false},
      {"lone continuation", "a\x80", false},
      {"overlong", "\xC1\x81", false},
      {"240 two-byte characters", tekrar("\xC3\xA7", 240), true},
      {"241 two-byte characters", tekrar("\xC3\xA7", 241), false},
      {"240 characters with folders", tekrar("abcdefghi/", 23) + "abcdefghij", true},
      {"241 characters with folders", tekrar("abcdefghi/", 23) + "abcdefghijk", false},
      {"con", "con", false},
      {"CON.txt", "a/CON.txt", false},
      {"aux.tar.gz", "aux.tar.gz", false},
      {"Prn", "Prn/x", false},
      {"nul.", "x/nul.y", false},
      {"com1", "com1", false},
      {"COM0.dat", "COM0.dat", false},
      {"lpt9", "d/lpt9", false},
      {"console", "console", true},
      {"com10", "com10", true},
      {"coma", "coma", true},
      {"lpt", "lpt", true},
      {"xcon", "xcon.txt", true},
  };
  for (const auto& c : durumlar) EXPECT_EQ(yol_gecerli(c.yol), c.gecerli) << c.ad;
}

}  // namespace
}  // namespace kv
