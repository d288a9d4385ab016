// Lists the game folder as the manifest will: every plain file below it, by
// its manifest path, refusing what the launcher could not install.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::yayin {

struct OyunDosyasi {
  std::string yol;  // manifest path: UTF-8, '/' separated, relative to the game folder
  std::filesystem::path tam;
  uint64_t boyut = 0;
};

// Fills `dosyalar` (sorted by path, in byte order) and appends one fault per
// refused path to `hatalar` (sorted): a path that breaks yol_gecerli, a link
// or mount point, anything that is not a plain file or folder, a file over
// 4294967296 bytes, a name the launcher keeps for itself (as a file, or as a
// folder at the top, or a folder named as a file + ".yeni"), and two paths
// that are one on Windows (equal when case is folded, or a file and a folder).
void oyun_tara(const std::filesystem::path& oyun, std::vector<OyunDosyasi>& dosyalar,
               std::vector<std::string>& hatalar);

}  // namespace kv::yayin
