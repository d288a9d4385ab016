// The signed release pointer "son.txt".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct Isaretci {
  std::string surum;
  uint64_t sira = 0;
  std::string bildirim;  // 64 lowercase hex digits: the manifest's SHA-256
  uint32_t boyut = 0;    // the manifest's exact size
  bool zorunlu = false;
  std::string zaman;
};

// Verifies the signature with `anahtar` (64 bytes, X then Y), then the header
// and the seven fields. True fills `cikti`; false leaves `cikti` alone and sets
// `hata` to exactly one of the parser's ASCII texts.
bool isaretci_coz(std::string_view girdi, const unsigned char anahtar[64], const char* platform,
                  Isaretci& cikti, std::string& hata);

}  // namespace kv
