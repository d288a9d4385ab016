// The install state file ".yama_durum" and the two file operations it uses.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "release/bildirim.hpp"

namespace kv {

struct YamaDurum {
  uint64_t sira = 0;
  std::set<std::string> yollar;  // ascending by bytes
};

// Reads klasor_uzun + separator + ".yama_durum"; never fails (sira 0 and no
// paths when there is no usable file).
YamaDurum durum_oku(const std::u16string& klasor_uzun);

// Writes the state atomically (through ".yama_durum.tmp"); true when in place.
bool durum_yaz(const std::u16string& klasor_uzun, uint64_t sira,
               const std::vector<Dosya>& dosyalar);

// Reads the whole file if it is no larger than `sinir`.
bool dosya_oku(const std::u16string& yol, uint64_t sinir, std::string& cikti);

// Replaces `hedef` with exactly `veri` through hedef + ".tmp" and a
// write-through rename; a failure leaves no temporary file.
bool atomik_yaz(const std::u16string& hedef, const std::string& veri);

}  // namespace kv
