// The list of binary patches the server holds for one body, beside it:
// for each patch, the old file it applies to (its SHA-256 and size) and the
// patch itself (its SHA-256 and size). Patches lie under their own digest.
//
// Text, every line ending with LF:
//   KvFARK 1
//   govde <body digest> <body size>
//   fark <old digest> <old size> <patch digest> <patch size>     (0 to 16 lines)
//
// A hint, not signed data: a wrong list costs bandwidth, never a wrong file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Patches listed for one body at most, and the list's size cap (what its
// download is capped at before it is parsed).
inline constexpr size_t FARK_LISTESI_EN_COK = 16;
inline constexpr uint64_t FARK_LISTESI_SINIRI = 4096;

struct FarkGirdisi {
  std::string eski_ozet;  // digest text of the old file
  uint64_t eski_boyut = 0;
  std::string fark_ozet;  // digest text of the patch
  uint64_t fark_boyut = 0;
};

// "dosya/<xx>/<body digest>.fark" and "fark/<xx>/<patch digest>", below the
// server's base address.
std::string fark_listesi_yolu(const std::string& govde_ozeti);
std::string fark_yolu(const std::string& fark_ozeti);

// Parses the list of the body with digest text `govde_ozeti` and size
// `govde_boyutu`. Every old file and every patch is at most FARK_EN_BUYUK, a
// patch is not larger than the body, and no old file is listed twice or is
// the body itself. False sets `hata` to one of:
//   "fark listesi cok buyuk", "fark listesi basligi gecersiz",
//   "fark listesi baska bir govdenin", "fark listesi satiri gecersiz",
//   "fark listesinde ayni eski dosya iki kez"
bool fark_listesi_coz(std::string_view girdi, const std::string& govde_ozeti, uint64_t govde_boyutu,
                      std::vector<FarkGirdisi>& cikti, std::string& hata);

std::string fark_listesi_yaz(const std::string& govde_ozeti, uint64_t govde_boyutu,
                             const std::vector<FarkGirdisi>& farklar);

}  // namespace kv
