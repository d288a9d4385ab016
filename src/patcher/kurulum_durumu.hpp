// The install state file ".yama_durum" and the two file operations it uses.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "release/bildirim.hpp"

namespace kv {

struct YamaDurum {
  uint64_t sira = 0;
  std::set<std::string> yollar;  // ascending by bytes
};

// Reads klasor_uzun + separator + ".yama_durum" (at most 32 MiB); never fails
// (sira 0 and no paths when there is no usable file). The first line gives
// sira when it is 1 to 18 ASCII digits; every later non-empty line that passes
// yol_gecerli is a path.
YamaDurum durum_oku(const std::u16string& klasor_uzun);

// The parse of durum_oku over the bytes of a state file: never fails.
YamaDurum durum_coz(std::string_view icerik);

// Writes the state atomically (through ".yama_durum.tmp"): sira and LF, then
// the yol of every entry without ilk, ascending by bytes, each with LF. True
// when the new file is in place.
bool durum_yaz(const std::u16string& klasor_uzun, uint64_t sira,
               const std::vector<Dosya>& dosyalar);

// Reads the whole file (opened for reading, read sharing only) if it is no
// larger than `sinir`, in chunks of at most 1 MiB; false for no file, a
// folder, a larger file or a read that fails or ends early.
bool dosya_oku(const std::u16string& yol, uint64_t sinir, std::string& cikti);

// Replaces `hedef` with exactly `veri` through hedef + ".tmp" (created or
// truncated, written in 1 MiB chunks, flushed) and a replacing write-through
// rename; a failure leaves `hedef` as it was and no temporary file.
bool atomik_yaz(const std::u16string& hedef, const std::string& veri);

}  // namespace kv
