// Strict Base64 (RFC 4648 section 4, '=' padding, no line breaks).
#include "release/base64.hpp"

#include <cstdint>

namespace kv {

namespace {

constexpr char kAlfabe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int deger(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool base64_coz(std::string_view girdi, std::vector<unsigned char>& cikti) {
  cikti.clear();
  const size_t n = girdi.size();
  if (n == 0 || n % 4 != 0 || n > 4096) return false;

  // Padding is counted once, from the end of the whole text; a '=' anywhere
  // else is then simply a byte outside the alphabet.
  size_t p = 0;
  if (girdi[n - 1] == '=' && girdi[n - 2] == '=')
    p = 2;
  else if (girdi[n - 1] == '=' || girdi[n - 2] == '=')
    p = 1;

  cikti.reserve(n / 4 * 3);
  for (size_t g = 0; g < n; g += 4) {
    const bool son = g + 4 == n;
    uint32_t v[4];
    for (size_t i = 0; i < 4; ++i) {
      const auto c = static_cast<unsigned char>(girdi[g + i]);
      if (son && i >= 4 - p) {
        if (c != '=') return false;
        v[i] = 0;
        continue;
      }
      const int d = deger(c);
      if (d < 0) return false;
      v[i] = static_cast<uint32_t>(d);
    }
    const uint32_t bitler = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3];
    const size_t adet = son ? 3 - p : 3;
    for (size_t i = 0; i < adet; ++i)
      cikti.push_back(static_cast<unsigned char>(bitler >> (16 - 8 * i)));
    // Canonical form only: the bits that the padding drops must be zero, so
    // that every byte string has exactly one accepted text.
    if (son && ((p == 2 && (v[1] & 0x0F) != 0) || (p == 1 && (v[2] & 0x03) != 0))) return false;
  }
  return true;
}

std::string base64_yaz(const unsigned char* veri, size_t n) {
  std::string metin;
  metin.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    const size_t kalan = n - i;
    uint32_t bitler = uint32_t{veri[i]} << 16;
    if (kalan > 1) bitler |= uint32_t{veri[i + 1]} << 8;
    if (kalan > 2) bitler |= veri[i + 2];
    metin += kAlfabe[bitler >> 18 & 0x3F];
    metin += kAlfabe[bitler >> 12 & 0x3F];
    metin += kalan > 1 ? kAlfabe[bitler >> 6 & 0x3F] : '=';
    metin += kalan > 2 ? kAlfabe[bitler & 0x3F] : '=';
  }
  return metin;
}

}  // namespace kv
