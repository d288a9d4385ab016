// json_dizesi: the output is one JSON string literal (RFC 8259) that a strict
// parser reads back to exactly the input bytes, and it is well-formed UTF-8
// exactly when the input is.
#include "ortak.hpp"
#include "report/durum.hpp"

using namespace kv;
using namespace kv::fuzz;

namespace {

int onaltilik(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void utf8_ekle(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The string grammar of RFC 8259 over bytes; bytes of 0x80 and above are
// taken as they are (the encoding is checked apart). nullopt for any break.
std::optional<std::string> json_oku(std::string_view j) {
  if (j.size() < 2 || j.front() != '"' || j.back() != '"') return std::nullopt;
  std::string cikti;
  for (size_t i = 1; i + 1 < j.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(j[i]);
    if (c < 0x20 || c == '"') return std::nullopt;
    if (c != '\\') {
      cikti += static_cast<char>(c);
      continue;
    }
    if (i + 2 >= j.size()) return std::nullopt;
    const char e = j[++i];
    switch (e) {
      case '"':
        cikti += '"';
        break;
      case '\\':
        cikti += '\\';
        break;
      case '/':
        cikti += '/';
        break;
      case 'b':
        cikti += '\b';
        break;
      case 'f':
        cikti += '\f';
        break;
      case 'n':
        cikti += '\n';
        break;
      case 'r':
        cikti += '\r';
        break;
      case 't':
        cikti += '\t';
        break;
      case 'u': {
        if (i + 5 >= j.size()) return std::nullopt;
        char32_t v = 0;
        for (int k = 1; k <= 4; ++k) {
          int h = onaltilik(j[i + k]);
          if (h < 0) return std::nullopt;
          v = (v << 4) | static_cast<char32_t>(h);
        }
        i += 4;
        if (v >= 0xD800 && v <= 0xDFFF) return std::nullopt;  // never written for bytes
        utf8_ekle(cikti, v);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return cikti;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t n) {
  const std::string_view s = metin(veri, n);
  const std::string j = json_dizesi(s);
  const auto geri = json_oku(j);
  KV_SART(geri.has_value());
  KV_SART(*geri == s);
  KV_SART(utf8_coz(j).has_value() == utf8_coz(s).has_value());
  return 0;
}
