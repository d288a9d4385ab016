// The release manifest and the relative-path rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

// Parses a manifest for `platform`. Empties `cikti.dosyalar` first. False sets
// `hata` to one of the parser's texts; `cikti` may then be partial.
bool bildirim_coz(std::string_view girdi, const char* platform, Bildirim& cikti, std::string& hata);

// The same parse with another size cap in place of 16 MiB, and another block
// size for the encoding check in place of 64 KiB (at least 4): a seam for
// benchmarks of manifests larger than a release may be, and for tests that
// reach the block joins with small inputs. The launcher never calls it.
bool bildirim_coz(std::string_view girdi, const char* platform, Bildirim& cikti, std::string& hata,
                  size_t en_buyuk, size_t utf8_blok = 65536);

// The relative-path rule for every path from a manifest or the state file.
bool yol_gecerli(std::string_view yol);

// Rule 5 for one component: a reserved device name (con, prn, aux, nul,
// com0-9, lpt0-9 as the stem, A-Z folded).
bool ayrilmis_ad(std::string_view bilesen);

}  // namespace kv
