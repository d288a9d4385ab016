/*
 * Checks the rules that turn a manifest path into a file path and decide whether it may be used.
 * The first tests work on text alone: the long Windows form, joining an entry to the root,
 * case-folded comparison with the launcher's name, folders that collide with a download's
 * temporary name, and the extensions an ilk entry may have. The later ones run yol_denetle on real
 * folders, where links, mount points and files in the place of folders must stop the walk. giris
 * and klasor_uzun prepare the inputs for both kinds.
 */
#include "patcher/yollar.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "destek.hpp"
#include "platform/dosya.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Takes the path as it is, without checking it, so tests can also build entries such as "../x"
// that have to be refused.
Dosya giris(const std::string& yol, bool ilk = false) {
  Dosya d;
  d.yol = yol;
  d.ozet = std::string(64, '0');
  d.ilk = ilk;
  return d;
}

std::u16string klasor_uzun(const fs::path& p) { return uzun_yol(kv::test::u16(p)); }

TEST(UzunYol, WindowsBicimleri) {
  struct {
    const char* ad;
    std::u16string girdi, beklenen;
  } durumlar[] = {
      {"drive path", u"C:\\Oyun", u"\\\\?\\C:\\Oyun"},
      {"share", u"\\\\server\\share\\Oyun", u"\\\\?\\UNC\\server\\share\\Oyun"},
      {"already long", u"\\\\?\\C:\\Oyun", u"\\\\?\\C:\\Oyun"},
      {"long UNC unchanged", u"\\\\?\\UNC\\s\\p", u"\\\\?\\UNC\\s\\p"},
      {"two backslashes only", u"\\\\", u"\\\\?\\UNC\\"},
      {"\\\\? without the last backslash", u"\\\\?", u"\\\\?\\UNC\\?"},
      {"device namespace is a share by the rule", u"\\\\.\\C:\\x", u"\\\\?\\UNC\\.\\C:\\x"},
      {"one backslash", u"\\Oyun", u"\\\\?\\\\Oyun"},
      {"relative", u"Oyun", u"\\\\?\\Oyun"},
      {"empty", u"", u"\\\\?\\"},
      {"forward slashes left as they are", u"C:/Oyun/a", u"\\\\?\\C:/Oyun/a"},
  };
  for (const auto& c : durumlar) EXPECT_EQ(uzun_yol_windows(c.girdi), c.beklenen) << c.ad;
}

TEST(UzunYol, BuPlatformda) {
  if (platform::ayirici() == u'\\') {
    EXPECT_EQ(uzun_yol(u"C:\\Oyun"), u"\\\\?\\C:\\Oyun");
    EXPECT_EQ(uzun_yol(u"\\\\s\\p"), u"\\\\?\\UNC\\s\\p");
  } else {
    EXPECT_EQ(uzun_yol(u"/srv/oyun"), u"/srv/oyun");
  }
}

TEST(TamYol, KatliVeLauncher) {
  const char16_t s = platform::ayirici();
  const std::u16string kok = s == u'\\' ? u"\\\\?\\C:\\Oyun" : u"/oyun";
  // Lets the expected paths be written with forward slashes and turns them into the platform's
  // separator, as tam_yol does with the manifest's own slashes.
  auto ayir = [&](std::u16string t) {
    for (char16_t& c : t)
      if (c == u'/') c = s;
    return t;
  };
  EXPECT_EQ(tam_yol(kok, giris("data/ui/x.pck")), kok + ayir(u"/data/ui/x.pck"));
  // UTF-8 in the manifest becomes UTF-16 in the path, and the capital letter stays: folding is for
  // comparing names, not for opening files.
  EXPECT_EQ(tam_yol(kok, giris("\xC3\x96zel/\xC4\x9F.txt")), kok + ayir(u"/\u00d6zel/\u011f.txt"));
  // A path outside the rule never becomes a file path.
  EXPECT_EQ(tam_yol(kok, giris("../x")), u"");
  // The byte 0xFF cannot occur in UTF-8. The result is an empty string, not a shortened path, so a
  // caller has to test for empty before using it.
  EXPECT_EQ(tam_yol(kok, giris("a\xFF")), u"");

  // Folding reaches letters beyond ASCII and leaves the slash alone, so folded paths can still be
  // split into components.
  EXPECT_EQ(katli("Data/\xC3\x96ZEL.Txt"), u"data/\u00f6zel.txt");

  const std::u16string launcher = u"launcher.exe";  // Launcher.exe, folded
  struct {
    const char* ad;
    std::string yol;
    bool launcher;
  } durumlar[] = {
      {"same case", "launcher.exe", true},
      {"upper case", "LAUNCHER.EXE", true},
      {"in a folder", "tools/launcher.exe", false},
      {"longer", "launcher.exe2", false},
      {"shorter", "launcher.ex", false},
  };
  // The whole path is compared, not its last component, which is why the same name inside tools
  // does not match.
  for (const auto& c : durumlar) EXPECT_EQ(launcher_mi(launcher, giris(c.yol)), c.launcher) << c.ad;

  // A folder named like the launcher, at the top only.
  EXPECT_TRUE(launcher_altinda(launcher, giris("Launcher.EXE/x.txt")));
  // The launcher's own path is not below itself; launcher_mi covers that case, so the two
  // functions do not overlap.
  EXPECT_FALSE(launcher_altinda(launcher, giris("launcher.exe")));
  EXPECT_FALSE(launcher_altinda(launcher, giris("tools/launcher.exe/x")));
  EXPECT_FALSE(launcher_altinda(launcher, giris("launcher.exe2/x")));
  EXPECT_FALSE(launcher_altinda(u"", giris("a/b")));
}

// An entry is reported when one of its parent folders, with .yeni cut off, is the folded path of
// another entry. That file's download is written under the same name, where a folder would block
// it. For "a/b" and "a/b.yeni/c/d" the parent a/b.yeni gives a/b, so index 1 is returned. The
// order of the entries does not matter, and the indexes come back ascending.
TEST(YeniKlasoru, DosyaAdiArtiYeniOlanKlasor) {
  struct {
    const char* ad;
    std::vector<std::string> yollar;
    std::vector<size_t> beklenen;
  } durumlar[] = {
      {"folder after its file", {"veri.pak", "veri.pak.yeni/not.txt"}, {1}},
      {"folder first, case folded", {"Veri.PAK.yeni/a/b.txt", "veri.pak"}, {0}},
      {"in a subfolder", {"x/a", "x/A.YENI/b"}, {1}},
      {"non-ASCII letters folded", {"\xC3\x96zel.dat", "\xC3\xB6zel.dat.yeni/x"}, {1}},
      {"deeper folder of the form", {"a/b", "a/b.yeni/c/d"}, {1}},
      {"several", {"a", "b", "a.yeni/1", "b.yeni/2", "c.yeni/3"}, {2, 3}},
      {"no such file", {"a.yeni/b"}, {}},
      {"a file of that name in another folder", {"a", "x/a.yeni/b"}, {}},
      {"a folder, not a file, of that name", {"a/b", "a.yeni/c"}, {}},
      {"longer suffix", {"a", "a.yenii/b"}, {}},
      {"the suffix alone", {"x", ".yeni/b"}, {}},
  };
  for (const auto& c : durumlar) {
    std::vector<Dosya> v;
    for (const std::string& y : c.yollar) v.push_back(giris(y));
    EXPECT_EQ(yeni_klasorundekiler(v), c.beklenen) << c.ad;
  }
}

// The extension runs from the last dot of the last component and is compared without regard to
// case. "a.exe.cfg" therefore counts as .cfg and passes, while "ayar.exe/benioku" has no extension
// at all because its dot belongs to a folder.
TEST(IlkKurali, UzantilarVeLauncher) {
  const std::u16string launcher = u"launcher.exe";
  struct {
    const char* ad;
    std::string yol;
    bool kabul;
  } durumlar[] = {
      {"settings file", "config/oyun.cfg", true},
      {"DLL in capitals", "Config/Oyun.DLL", false},
      {"batch file", "x.Bat", false},
      {"executable", "a.exe", false},
      {"pck", "data/x.pck", false},
      {"pyd", "m.pyd", false},
      {"cmd", "c.CMD", false},
      {"name of the extension alone", ".exe", false},
      {"last extension counts", "a.exe.cfg", true},
      {"extension longer than a forbidden one", "a.exe2", true},
      {"dot only in a folder name", "ayar.d/benioku", true},
      {"dot in a folder, forbidden name after", "ayar.exe/benioku", true},
      {"no dot", "benioku", true},
      {"launcher's name", "Launcher.exe", false},
  };
  for (const auto& c : durumlar) {
    EXPECT_EQ(ilk_kurali(launcher, giris(c.yol, true)), c.kabul) << c.ad;
  }
  // Named like the launcher, the entry is refused whatever its extension.
  EXPECT_FALSE(ilk_kurali(u"oyun.cfg", giris("OYUN.CFG", true)));
}

// True means that the way to the file is usable, not that the file exists: a missing file in an
// existing folder passes. What is refused is a component of the wrong kind, whether or not folders
// may be created.
TEST(YolDenetle, GercekKlasorler) {
  fs::path k = kv::test::yeni_klasor();
  fs::create_directories(k / "var" / "alt");
  kv::test::dosya_yaz(k / "var" / "d.txt", "x");
  kv::test::dosya_yaz(k / "dosya", "x");
  const std::u16string kok = klasor_uzun(k);
  struct {
    const char* ad;
    std::string yol;
    bool olustur;
    bool sonuc;
  } durumlar[] = {
      {"existing file", "var/d.txt", false, true},
      {"missing file in an existing folder", "var/yeni.txt", false, true},
      {"folder where the file belongs", "var/alt", false, false},
      {"folder where the file belongs, creating", "var/alt", true, false},
      {"file where a folder belongs", "dosya/x.txt", false, false},
      {"file where a folder belongs, creating", "dosya/x.txt", true, false},
      {"file before the last, deeper", "var/d.txt/x/y", true, false},
      {"path outside the rule", "var/../dosya", false, false},
  };
  for (const auto& c : durumlar)
    EXPECT_EQ(yol_denetle(kok, giris(c.yol), c.olustur), c.sonuc) << c.ad;
  // The creating cases ran into this file where they needed a folder; it must still be a plain
  // file afterwards.
  EXPECT_EQ(fs::status(k / "dosya").type(), fs::file_type::regular);
}

TEST(YolDenetle, EksikKlasorlerYalnizIstenirseOlusur) {
  fs::path k = kv::test::yeni_klasor();
  const std::u16string kok = klasor_uzun(k);
  // Without olustur, missing folders are no failure, so a path can be checked before anything is
  // written.
  EXPECT_TRUE(yol_denetle(kok, giris("a/b/c.txt"), false));
  EXPECT_FALSE(fs::exists(k / "a"));

  EXPECT_TRUE(yol_denetle(kok, giris("a/b/c.txt"), true));
  EXPECT_TRUE(fs::is_directory(k / "a" / "b"));
  EXPECT_FALSE(fs::exists(k / "a" / "b" / "c.txt"));  // never the file itself
  // Repeating the call on folders that now exist succeeds as well, so several files can share a
  // parent.
  EXPECT_TRUE(yol_denetle(kok, giris("a/b/c.txt"), true));

  // The walk stops at the first failure and keeps what it made.
  kv::test::dosya_yaz(k / "x" / "f", "x");
  // x is a folder but f is a file, so the walk ends there and g is not made.
  EXPECT_FALSE(yol_denetle(kok, giris("x/f/g/h"), true));
  EXPECT_FALSE(fs::exists(k / "x" / "f" / "g"));
}

// An empty path means that no links could be made here, and the tests using it skip.
fs::path baglantilar() { return kv::test::baglanti_fiksturu(); }

// A link is refused as the first component, further down below a plain folder, and as the last
// component, since following one could lead outside the install folder.
TEST(YolDenetle, BaglantilarReddedilir) {
  fs::path k = baglantilar();
  if (k.empty()) GTEST_SKIP() << "no symbolic link can be made here; CTest's fixture makes them";
  const std::u16string kok = klasor_uzun(k);
  struct {
    const char* ad;
    std::string yol;
  } durumlar[] = {
      {"link to a folder, first component", "bag_klasor/b/c.txt"},
      {"link to a folder as the file", "bag_klasor"},
      {"link below a plain folder", "gercek/bag/b/c.txt"},
  };
  for (const auto& c : durumlar) {
    EXPECT_FALSE(yol_denetle(kok, giris(c.yol), false)) << c.ad;
    EXPECT_FALSE(yol_denetle(kok, giris(c.yol), true)) << c.ad;
  }
  EXPECT_FALSE(fs::exists(k / "hedef_klasor" / "b" / "c.txt"));
  // A plain file in the same folder passes, which shows that the refusals above come from the
  // links and not from the root.
  EXPECT_TRUE(yol_denetle(kok, giris("hedef.txt"), false));
}

TEST(YolDenetle, DosyaBaglantilariReddedilir) {
  if (platform::ayirici() == u'\\') {
    GTEST_SKIP() << "Wine shows a Linux link to a file as the file itself and a dangling link "
                    "as nothing; only links to folders carry the reparse-point attribute there";
  }
  fs::path k = baglantilar();
  if (k.empty()) GTEST_SKIP() << "no symbolic link can be made here; CTest's fixture makes them";
  const std::u16string kok = klasor_uzun(k);
  EXPECT_FALSE(yol_denetle(kok, giris("bag_dosya"), false));
  // A dangling link leads to nothing, so a check that followed it would see a missing file and
  // accept the path. The link itself has to be examined.
  EXPECT_FALSE(yol_denetle(kok, giris("bag_kopuk"), true));
  EXPECT_FALSE(fs::exists(k / "yok"));
}

TEST(OzelBaglama, BaglamaNoktalariReddedilir) {
  fs::path k = kv::test::ortam_yolu("KV_OZEL_BAGLAMA");
  if (k.empty()) GTEST_SKIP() << "needs the private mounts of ozel_baglama.sh (CTest runs it)";
  if (platform::ayirici() == u'\\') {
    GTEST_SKIP() << "Wine shows a Linux mount point as a plain folder; on Windows a mount "
                    "point is a reparse point, refused as the link test shows";
  }
  const std::u16string kok = klasor_uzun(k);
  EXPECT_FALSE(yol_denetle(kok, giris("baglama/ic/x.txt"), false));
  // Asked to create folders, the walk must stop at the mount point before making yeni behind it.
  EXPECT_FALSE(yol_denetle(kok, giris("baglama/ic/yeni/x.txt"), true));
  EXPECT_FALSE(fs::exists(k / "baglama" / "ic" / "yeni"));
  EXPECT_FALSE(yol_denetle(kok, giris("bagli/ic/x.txt"), false));
  // The counterpart without a mount on the way passes, so the refusals above are due to the
  // mounts.
  EXPECT_TRUE(yol_denetle(kok, giris("kaynak/ic/x.txt"), false));
}

}  // namespace
}  // namespace kv
