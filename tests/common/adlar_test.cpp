/*
 * Checks launcher_adi_mi, which decides whether a relative path falls on a name the launcher keeps
 * for itself. One table covers the names, their position in the path and the letter case.
 */
#include "common/adlar.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// Position decides: ".yeni" counts on the last component at any depth, so "data/m.bin.yeni" is
// reserved and "a.yeni/b" is not. The other names count only as the first component, file or
// folder: "x.eski" is reserved, "alt/x.eski" is not. Bytes that are not UTF-8 give false even with
// a reserved ending.
TEST(LauncherAdi, AyrilmisAdlar) {
  struct {
    const char* ad;
    std::string yol;
    bool ayrilmis;
  } durumlar[] = {
      {"download temporary beside its file", "data/m.bin.yeni", true},
      {"temporary in capitals, at the top", "X.YENI", true},
      {"state file", ".yama_durum", true},
      {"state file's temporary", ".Yama_Durum.tmp", true},
      {"log", "Launcher.log", true},
      {"launcher moved aside", "QorvanLauncher.exe.eski", true},
      {"any name moved aside at the top", "x.eski", true},
      {"state file as a folder", ".yama_durum/x.txt", true},
      {"state file's temporary as a folder", ".YAMA_DURUM.TMP/a/b", true},
      {"log as a folder", "launcher.log/x", true},
      {"moved-aside name as a folder at the top", "Oyun.ESKI/x", true},
      {"log in a subfolder", "alt/launcher.log", false},
      {"moved-aside folder in a subfolder", "alt/x.eski/y", false},
      {"state file's name as a prefix", ".yama_durum2/x", false},
      {"state file in a subfolder", "alt/.yama_durum", false},
      {"moved-aside name in a subfolder", "alt/x.eski", false},
      {"extension in a folder name", "a.yeni/b", false},
      {"the bare word", "yeni", false},
      {"longer extension", "m.bin.yenii", false},
      {"other temporary at the top", "x.tmp", false},
      {"ordinary file", "data/m.bin", false},
      {"not UTF-8", "m\xFF.yeni", false},
  };
  for (const auto& c : durumlar) EXPECT_EQ(launcher_adi_mi(c.yol), c.ayrilmis) << c.ad;
}

}  // namespace
}  // namespace kv
