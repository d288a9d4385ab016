// POSIX backend of the text helpers. The UTF-8/UTF-16 conversions are written
// out because their contract (strictness, U+FFFD for lone surrogates) must match
// the Win32 calls exactly; lowercasing comes from glibc's Unicode tables through
// a C.UTF-8 locale made for the purpose, so the user's locale never matters.
#include <locale.h>
#include <wctype.h>

#include <climits>

#include "common/metin.hpp"

namespace kv {

std::u16string genislet(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > static_cast<size_t>(INT_MAX)) return {};
  std::u16string sonuc;
  sonuc.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    unsigned c = p[i];
    if (c < 0x80) {
      sonuc.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    size_t uzunluk;
    char32_t kod;
    char32_t en_kucuk;
    if (c >= 0xC2 && c <= 0xDF) {
      uzunluk = 2, kod = c & 0x1F, en_kucuk = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      uzunluk = 3, kod = c & 0x0F, en_kucuk = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      uzunluk = 4, kod = c & 0x07, en_kucuk = 0x10000;
    } else {
      return {};  // continuation byte in lead position, C0/C1, F5..FF
    }
    if (n - i < uzunluk) return {};
    for (size_t k = 1; k < uzunluk; ++k) {
      unsigned d = p[i + k];
      if ((d & 0xC0) != 0x80) return {};
      kod = (kod << 6) | (d & 0x3F);
    }
    if (kod < en_kucuk || kod > 0x10FFFF || (kod >= 0xD800 && kod <= 0xDFFF)) return {};
    if (kod >= 0x10000) {
      kod -= 0x10000;
      sonuc.push_back(static_cast<char16_t>(0xD800 + (kod >> 10)));
      sonuc.push_back(static_cast<char16_t>(0xDC00 + (kod & 0x3FF)));
    } else {
      sonuc.push_back(static_cast<char16_t>(kod));
    }
    i += uzunluk;
  }
  return sonuc;
}

std::string daralt(std::u16string_view utf16) {
  if (utf16.empty() || utf16.size() > 1073741823u) return {};
  std::string sonuc;
  sonuc.reserve(utf16.size() * 3);
  const size_t n = utf16.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t kod = utf16[i];
    if (kod >= 0xD800 && kod <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      kod = 0x10000 + ((kod - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (kod >= 0xD800 && kod <= 0xDFFF) {
      kod = 0xFFFD;
    }
    if (kod < 0x80) {
      sonuc.push_back(static_cast<char>(kod));
    } else if (kod < 0x800) {
      sonuc.push_back(static_cast<char>(0xC0 | (kod >> 6)));
      sonuc.push_back(static_cast<char>(0x80 | (kod & 0x3F)));
    } else if (kod < 0x10000) {
      sonuc.push_back(static_cast<char>(0xE0 | (kod >> 12)));
      sonuc.push_back(static_cast<char>(0x80 | ((kod >> 6) & 0x3F)));
      sonuc.push_back(static_cast<char>(0x80 | (kod & 0x3F)));
    } else {
      sonuc.push_back(static_cast<char>(0xF0 | (kod >> 18)));
      sonuc.push_back(static_cast<char>(0x80 | ((kod >> 12) & 0x3F)));
      sonuc.push_back(static_cast<char>(0x80 | ((kod >> 6) & 0x3F)));
      sonuc.push_back(static_cast<char>(0x80 | (kod & 0x3F)));
    }
  }
  return sonuc;
}

namespace {

// Characters whose Unicode lowercase does not map back to them: Windows'
// CharLowerBuffW leaves these as they are (the titlecase digraphs, capital
// dotted I, theta symbol, capital sharp s, and the ohm, kelvin and angstrom
// signs), so paths fold alike on both builds.
bool windows_degistirmez(char16_t c) {
  switch (c) {
    case 0x0130:
    case 0x01C5:
    case 0x01C8:
    case 0x01CB:
    case 0x01F2:
    case 0x03F4:
    case 0x1E9E:
    case 0x2126:
    case 0x212A:
    case 0x212B:
      return true;
    default:
      return false;
  }
}

locale_t utf8_yerel() {
  // Made once and never freed: it lives as long as the process.
  static locale_t yerel = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return yerel;
}

}  // namespace

void kucuk_harf(std::u16string& metin) {
  locale_t yerel = utf8_yerel();
  const size_t n = metin.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t& c = metin[i];
    if (c < 0x80) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      continue;
    }
    if (yerel == static_cast<locale_t>(0)) continue;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && metin[i + 1] >= 0xDC00 &&
        metin[i + 1] <= 0xDFFF) {
      // A pair is lowered as one character (as CharLowerBuffW does), and only
      // when its lowercase is again outside the BMP, so the length never changes.
      char32_t kod = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(metin[i + 1]) - 0xDC00);
      wint_t alt = towlower_l(static_cast<wint_t>(kod), yerel);
      if (alt >= 0x10000 && alt <= 0x10FFFF) {
        c = static_cast<char16_t>(0xD800 + ((alt - 0x10000) >> 10));
        metin[i + 1] = static_cast<char16_t>(0xDC00 + ((alt - 0x10000) & 0x3FF));
      }
      ++i;
      continue;
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || windows_degistirmez(c)) continue;
    wint_t alt = towlower_l(static_cast<wint_t>(c), yerel);
    // A BMP character whose lowercase lies outside the BMP cannot change in place.
    if (alt <= 0xFFFF) c = static_cast<char16_t>(alt);
  }
}

}  // namespace kv
