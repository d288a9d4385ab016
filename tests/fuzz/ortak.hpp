// What the fuzz targets share: a property check that stops the run with the
// failed condition, and small reference models written from the formats'
// rules, independent of the code under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// The condition is evaluated exactly once and in every build, unlike assert under NDEBUG, so
// callers may put work with side effects inside it, such as a set insert. The do/while (0) makes
// the expansion one statement that can stand under an unbraced if.
#define KV_SART(kosul)                                                                   \
  do {                                                                                   \
    if (!(kosul)) {                                                                      \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #kosul, __FILE__, __LINE__); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace kv::fuzz {

// The view borrows the fuzzer's buffer, embedded NUL bytes included, so it must not outlive veri.
inline std::string_view metin(const uint8_t* veri, size_t n) {
  return {reinterpret_cast<const char*>(veri), n};
}

// Well-formed UTF-8 as the Unicode standard's table of byte sequences has it
// (no overlong forms, no surrogates, nothing above U+10FFFF), decoded to code
// points. nullopt for anything else.
inline std::optional<std::u32string> utf8_coz(std::string_view s) {
  std::u32string cp;
  size_t i = 0;
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  auto arada = [](unsigned char x, unsigned char a, unsigned char z) { return x >= a && x <= z; };
  while (i < s.size()) {
    unsigned char c = b(i);
    if (c < 0x80) {
      cp.push_back(c);
      i += 1;
      continue;
    }
    size_t n;
    // Only the second byte has a range that depends on the lead byte: the raised lower bounds
    // after E0 and F0 shut out overlong forms, the lowered upper bounds after ED and F4 shut out
    // surrogates and values above U+10FFFF. ED A0 80 would give U+D800 and fails because A0 is
    // above 9F.
    unsigned char alt = 0x80, ust = 0xBF;
    if (arada(c, 0xC2, 0xDF)) {
      n = 2;
    } else if (arada(c, 0xE0, 0xEF)) {
      n = 3;
      if (c == 0xE0) alt = 0xA0;
      if (c == 0xED) ust = 0x9F;
    } else if (arada(c, 0xF0, 0xF4)) {
      n = 4;
      if (c == 0xF0) alt = 0x90;
      if (c == 0xF4) ust = 0x8F;
    } else {
      return std::nullopt;
    }
    // Must come before the continuation bytes are read, since b() does no bounds check of its own.
    if (i + n > s.size()) return std::nullopt;
    if (!arada(b(i + 1), alt, ust)) return std::nullopt;
    for (size_t k = 2; k < n; ++k)
      if (!arada(b(i + k), 0x80, 0xBF)) return std::nullopt;
    // The lead byte keeps its payload bits and each later byte adds six: E2 82 AC goes 0x2, 0x82,
    // 0x20AC.
    char32_t v = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) v = (v << 6) | (b(i + k) & 0x3F);
    cp.push_back(v);
    i += n;
  }
  return cp;
}

inline std::u16string utf16_yaz(const std::u32string& cp) {
  std::u16string u;
  for (char32_t c : cp) {
    if (c < 0x10000) {
      u.push_back(static_cast<char16_t>(c));
    } else {
      // Leaves 20 bits, ten for each half: U+1F600 becomes 0xF600, which gives D83D DE00.
      c -= 0x10000;
      u.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      u.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return u;
}

inline bool yuksek_vekil(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool alcak_vekil(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The relative-path rule, written from its six rules.
inline bool yol_modeli(std::string_view y) {
  if (y.empty() || y.front() == '/' || y.back() == '/') return false;
  size_t karakter = 0;
  for (unsigned char c : y) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::string_view("\"*:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
    // Counts every byte that is not a continuation byte, so the limit of 240 is in code points,
    // not bytes.
    if ((c & 0xC0) != 0x80) ++karakter;
  }
  if (karakter > 240) return false;
  size_t bas = 0;
  while (true) {
    size_t son = y.find('/', bas);
    std::string_view p =
        y.substr(bas, son == std::string_view::npos ? std::string_view::npos : son - bas);
    if (p.empty() || p == "." || p == ".." || p.back() == ' ' || p.back() == '.') return false;
    // Device names are matched on the part before the first dot, without regard to ASCII case:
    // "CON.tar.gz" is refused as "con", while "com10" passes because its stem has five characters.
    std::string kok(p.substr(0, p.find('.')));
    for (char& c : kok)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (kok == "con" || kok == "prn" || kok == "aux" || kok == "nul") return false;
    if (kok.size() == 4 && (kok.rfind("com", 0) == 0 || kok.rfind("lpt", 0) == 0) &&
        kok[3] >= '0' && kok[3] <= '9')
      return false;
    if (son == std::string_view::npos) break;
    bas = son + 1;
  }
  return utf8_coz(y).has_value();
}

}  // namespace kv::fuzz
