// The check of one open file against its manifest entry, shared by the
// run's verification (on its own thread or on a pool's) and the game start's
// re-check of the client. No state of its own; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>

#include "platform/dosya.hpp"
#include "release/bildirim.hpp"
#include "release/ozet.hpp"

namespace kv {

// One read buffer of BLOK bytes, allocated at the first block read and kept,
// so that a thread checking many files reads them all through one buffer and
// a file that is never read costs none. Not shared between threads.
// Page-aligned: the system copies a read from its cache into it a whole
// page at a time (a buffer off the page boundary made that copy several times
// slower on a test machine).
class OkumaTamponu {
 public:
  static constexpr uint32_t BLOK = 1048576;
  static constexpr std::align_val_t HIZA{4096};
  unsigned char* al() {
    if (!bellek_) bellek_.reset(static_cast<unsigned char*>(::operator new(BLOK, HIZA)));
    return bellek_.get();
  }

 private:
  struct Birak {
    void operator()(unsigned char* p) const { ::operator delete(p, HIZA); }
  };
  std::unique_ptr<unsigned char, Birak> bellek_;
};

// What one check found.
struct DenetimSonucu {
  int sonuc = 0;          // 1 match, 0 differs, -1 stop seen before the end
  bool okunmadi = false;  // missing, unopenable or of another size: nothing read
  bool ozet_var = false;  // read whole (exactly boyut bytes): `ozet` is its SHA-256
  OzetBaytlari ozet{};
  uint64_t okuma_ns = 0;  // time spent in the file's reads, hashing left out
};

// Checks `dosya` (an empty object: missing) against d: its size first, then
// every byte from its start in blocks of BLOK, asking for a whole block each
// time so that a file that grew shows as reading past boyut, and then one
// read more that must find the end (a file that grew by whole blocks, or an
// empty one that did, differs). `devam` is called before each read, the last
// one included (false: stop, -1); `okundu` after each block with the bytes
// read (the read of the end counts none). The file is left open for its
// owner to close.
DenetimSonucu dosya_denetle(platform::AcikDosya& dosya, const Dosya& d, OkumaTamponu& tampon,
                            const std::function<bool()>& devam,
                            const std::function<void(uint32_t)>& okundu);

}  // namespace kv
