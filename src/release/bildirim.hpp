// The release manifest and the relative-path rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

struct Dosya {
  std::string yol;   // as written in the manifest: UTF-8, '/' separated
  std::string ozet;  // 64 lowercase hex digits
  uint64_t boyut = 0;
  bool ilk = false;  // installed only when missing
};

struct Bildirim {
  std::string surum;
  std::vector<Dosya> dosyalar;  // in line order
};

// The largest manifest the launcher parses.
inline constexpr size_t EN_BUYUK_BILDIRIM = 16777216;

// Parses a manifest for `platform`. Empties `cikti.dosyalar` first. False sets
// `hata` to one of the parser's texts; `cikti` may then be partial.
bool bildirim_coz(std::string_view girdi, const char* platform, Bildirim& cikti, std::string& hata);

// The same parse with another size cap in place of 16 MiB, and another block
// size for the encoding check in place of 64 KiB (at least 4): a seam for
// benchmarks of manifests larger than a release may be, and for tests that
// reach the block joins with small inputs. The launcher never calls it.
bool bildirim_coz(std::string_view girdi, const char* platform, Bildirim& cikti, std::string& hata,
                  size_t en_buyuk, size_t utf8_blok = 65536);

// The entries' paths folded as names compare on Windows (genislet, then
// kucuk_harf), found through a table of their 64-bit hashes sorted: sixteen
// bytes an entry, where a tree of folded strings took about a hundred. Hashes
// that meet are told apart by the folded paths themselves; only a signed
// manifest decides which paths meet. The entries must outlive it unchanged.
class KatliDizin {
 public:
  static constexpr size_t yok = static_cast<size_t>(-1);

  // Over the first `adet` entries of `dosyalar` (all of them by default).
  explicit KatliDizin(const std::vector<Dosya>& dosyalar, size_t adet = yok);
  // The index of an entry whose folded path is `katli`, or `yok`.
  size_t bul(std::u16string_view katli) const;
  // The first entry in order whose folded path an earlier entry has, or `yok`.
  size_t ilk_tekrar() const;

 private:
  std::u16string katla(size_t i) const;

  const std::vector<Dosya>& dosyalar_;
  std::vector<std::pair<uint64_t, uint32_t>> tablo_;  // hash, index
};

// The relative-path rule for every path from a manifest or the state file.
bool yol_gecerli(std::string_view yol);

// Rule 5 for one component: a reserved device name (con, prn, aux, nul,
// com0-9, lpt0-9 as the stem, A-Z folded).
bool ayrilmis_ad(std::string_view bilesen);

}  // namespace kv
