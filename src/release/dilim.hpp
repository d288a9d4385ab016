// Content-defined chunks ("dilim") of a file body, and the chunk index the
// server keeps beside each large body: the boundaries and the SHA-256 of
// every chunk. A launcher that holds another version of a file chunks it
// the same way, keeps the chunks the new body shares with it and fetches
// only the others by byte range.
//
// The chunker is a gear hash with normalized boundaries (as FastCDC): a
// boundary depends only on the 64 bytes before it, so an insertion moves
// the boundaries near it and no others. Its parameters are fixed and stand
// in every index's header; an index with other parameters is refused.
//
// An index is a hint, not signed data: a wrong one costs bandwidth, never a
// wrong file, since every chunk's digest and then the whole file's digest
// against the manifest are checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "release/ozet.hpp"

namespace kv {

inline constexpr uint32_t DILIM_ALGORITMA = 1;  // the gear table and masks below
inline constexpr uint32_t DILIM_EN_AZ = 4096;
inline constexpr uint32_t DILIM_ORTALAMA = 16384;
inline constexpr uint32_t DILIM_EN_COK = 65536;

// Finds the boundaries of a stream fed in pieces of any size.
class Dilimleyici {
 public:
  // Consumes bytes up to and including the next boundary, or all n when none
  // falls inside them. Returns the count consumed; `sinir` tells whether a
  // chunk ended at its last byte.
  size_t ilerle(const unsigned char* veri, size_t n, bool& sinir);
  // Bytes of the chunk begun and not yet ended: the last chunk's length when
  // the stream ends.
  uint32_t acik() const { return uzunluk_; }

 private:
  uint64_t iz_ = 0;
  uint32_t uzunluk_ = 0;
};

struct Dilim {
  uint32_t boyut = 0;
  OzetBaytlari ozet{};
};

// Chunks and hashes a stream: each chunk's length and SHA-256, in order.
class DilimToplayici {
 public:
  DilimToplayici();
  ~DilimToplayici();
  void ekle(const unsigned char* veri, size_t n);
  // Ends the stream; false when a digest could not be made.
  bool bitir();
  // Valid after bitir.
  const std::vector<Dilim>& dilimler() const { return dilimler_; }

 private:
  Dilimleyici d_;
  std::unique_ptr<Ozet> ozet_;
  std::vector<Dilim> dilimler_;
  bool tamam_ = true;
};

// The chunk lengths of a whole buffer.
std::vector<uint32_t> dilimle(std::string_view veri);

struct DilimDizini {
  uint64_t govde_boyutu = 0;
  std::string govde_ozeti;  // digest text
  std::vector<Dilim> dilimler;
};

// Where the index of a body lies, below the server's base address:
// "dosya/<first two hex digits>/<digest>.dilim".
std::string dilim_dizini_yolu(const std::string& govde_ozeti);

// The largest valid index of a body of this size: what an index download is
// capped at before it is parsed.
uint64_t dilim_dizini_siniri(uint64_t govde_boyutu);

// Parses the index of the body with digest text `govde_ozeti` and size
// `govde_boyutu`. False sets `hata` to one of the texts below; `cikti` may
// then be partial:
//   "dilim dizini cok buyuk"                     larger than dilim_dizini_siniri
//   "dilim dizini basligi gecersiz"              no header, another magic
//   "dilim dizini parametreleri desteklenmiyor"  another chunker or parameters
//   "dilim dizini baska bir govdenin"            another body's size or digest
//   "dilim dizini uzunlugu tutmuyor"             not exactly header + its chunk records
//   "dilim dizini dilimleri govdeyi tutmuyor"    a chunk outside the bounds, or
//                                                lengths that do not add up to the body
bool dilim_dizini_coz(std::string_view girdi, const std::string& govde_ozeti, uint64_t govde_boyutu,
                      DilimDizini& cikti, std::string& hata);

// The index's bytes (the form dilim_dizini_coz reads).
std::string dilim_dizini_yaz(const DilimDizini& d);

}  // namespace kv
