// The libcurl backend's reading of an answer's header lines, apart from the
// library so that tests can hand it any lines (Linux builds only).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/ag.hpp"

namespace kv::ag_ic {

// What the header lines of one transfer have decided so far.
struct BaslikOkuma {
  uint64_t baslangic = 0;                        // the resume offset asked for
  std::optional<uint64_t> son;                   // a span's last offset asked for
  bool govde_acik = false;                       // the final answer's status was accepted
  std::optional<Ag::Sonuc> karar;                // stop at the headers with this result
  std::u16string karar_hatasi;                   // its text, where the result needs one
  std::optional<std::u16string> icerik_araligi;  // Content-Range of the answer being read
};

// Reads the status of the answer whose header block just ended: false when it
// cannot be read, with the library's code in `kod`.
using DurumOkuFn = std::function<bool(long& durum, unsigned long& kod)>;

// One header line as libcurl hands it over, line end included. A status line
// starts a new answer (after an interim 1xx one); the empty line that ends a
// block asks `durum_oku` for the status and judges it with yanit_karari. False:
// stop the transfer before any body byte, with `karar` set.
bool baslik_satiri(BaslikOkuma& b, std::string_view satir, const DurumOkuFn& durum_oku);

}  // namespace kv::ag_ic
