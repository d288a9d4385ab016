// base64_coz against a decoder written from RFC 4648 with the launcher's
// strictness (length 1..4096, a multiple of 4, padding only at the end,
// canonical leftover bits), and the canonical round trip of what it accepts.
#include <vector>

#include "ortak.hpp"
#include "release/base64.hpp"

using namespace kv;
using namespace kv::fuzz;

namespace {

constexpr char kAlfabe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the 6-bit value of a character, or -1 for one outside the alphabet. That includes '=', so
// padding before the last group's end is refused.
int deger(char c) {
  for (int i = 0; i < 64; ++i)
    if (kAlfabe[i] == c) return i;
  return -1;
}

std::optional<std::vector<unsigned char>> model(std::string_view s) {
  if (s.empty() || s.size() % 4 != 0 || s.size() > 4096) return std::nullopt;
  size_t dolgu = 0;
  // Reading the last but one character is within bounds, since the length is at least 4 here.
  if (s.back() == '=') dolgu = s[s.size() - 2] == '=' ? 2 : 1;
  std::vector<unsigned char> v;
  for (size_t g = 0; g < s.size(); g += 4) {
    const bool son = g + 4 == s.size();
    uint32_t bit = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = s[g + k];
      int d;
      if (son && k >= 4 - dolgu) {
        if (c != '=') return std::nullopt;
        d = 0;
      } else {
        d = deger(c);
        if (d < 0) return std::nullopt;
      }
      bit = (bit << 6) | static_cast<uint32_t>(d);
    }
    const size_t adet = son ? 3 - dolgu : 3;
    // One byte fills only the top 8 of the 24 bits, so the other 16 must be zero. "QQ==" gives
    // 0x410000 and decodes to 0x41; "QR==" gives 0x411000 and is refused.
    if (son && dolgu == 2 && (bit & 0xFFFF) != 0) return std::nullopt;
    if (son && dolgu == 1 && (bit & 0xFF) != 0) return std::nullopt;
    for (size_t k = 0; k < adet; ++k) v.push_back(static_cast<unsigned char>(bit >> (16 - 8 * k)));
  }
  return v;
}

// Encodes three bytes at a time, counting absent ones as zero. Leftover bits are therefore zero,
// as model demands: the single byte 0x41 gives "QQ==".
std::string yaz(const std::vector<unsigned char>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); i += 3) {
    uint32_t b = static_cast<uint32_t>(v[i]) << 16;
    if (i + 1 < v.size()) b |= static_cast<uint32_t>(v[i + 1]) << 8;
    if (i + 2 < v.size()) b |= v[i + 2];
    s += kAlfabe[(b >> 18) & 63];
    s += kAlfabe[(b >> 12) & 63];
    s += i + 1 < v.size() ? kAlfabe[(b >> 6) & 63] : '=';
    s += i + 2 < v.size() ? kAlfabe[b & 63] : '=';
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t n) {
  const std::string_view s = metin(veri, n);
  std::vector<unsigned char> cikti;
  const bool kabul = base64_coz(s, cikti);
  const auto beklenen = model(s);
  // Both decoders must agree on refusals too; the bytes are compared only after acceptance.
  KV_SART(kabul == beklenen.has_value());
  if (kabul) {
    KV_SART(cikti == *beklenen);
    KV_SART(yaz(cikti) == s);  // only the canonical text of these bytes is accepted
  }
  return 0;
}
