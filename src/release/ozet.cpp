// The digest text shared by the pointer, the manifest and the state file.
#include "release/ozet.hpp"

namespace kv {

std::string onaltilik(const unsigned char ozet[32]) {
  static constexpr char kRakam[] = "0123456789abcdef";
  std::string metin(64, '0');
  for (int i = 0; i < 32; ++i) {
    metin[2 * i] = kRakam[ozet[i] >> 4];
    metin[2 * i + 1] = kRakam[ozet[i] & 0x0F];
  }
  return metin;
}

}  // namespace kv
