// The digest text shared by the pointer, the manifest and the state file.
#include "release/ozet.hpp"

namespace kv {

std::string onaltilik(const unsigned char ozet[32]) {
  static constexpr char kRakam[] = "0123456789abcdef";
  std::string metin(64, '0');
  for (int i = 0; i < 32; ++i) {
    // High half first: 0xA7 becomes 'a' then '7'.
    metin[2 * i] = kRakam[ozet[i] >> 4];
    metin[2 * i + 1] = kRakam[ozet[i] & 0x0F];
  }
  return metin;
}

bool ozet_hesapla(const void* veri, size_t n, unsigned char cikti[32]) {
  Ozet ozet;
  // `ekle` returns nothing; a failure in it, or in opening the hasher, comes out of `bitir`. With
  // n == 0 the result is the digest of no bytes.
  ozet.ekle(veri, n);
  return ozet.bitir(cikti);
}

std::string ozet_metni(std::string_view veri) {
  unsigned char baytlar[32];
  // A real digest text has 64 characters, so the empty string can only mean failure.
  if (!ozet_hesapla(veri.data(), veri.size(), baytlar)) return {};
  return onaltilik(baytlar);
}

bool onaltilik_ozet_mi(std::string_view metin) {
  if (metin.size() != 64) return false;
  for (char c : metin)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool onaltilik_coz(std::string_view metin, unsigned char* cikti, size_t n) {
  auto deger = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (metin.size() != 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    const int yuksek = deger(metin[2 * i]), alcak = deger(metin[2 * i + 1]);
    // Bytes before the bad pair are already written by now. A good pair such as "a7" gives 10 * 16
    // + 7 = 167.
    if (yuksek < 0 || alcak < 0) return false;
    cikti[i] = static_cast<unsigned char>(yuksek * 16 + alcak);
  }
  return true;
}

}  // namespace kv
