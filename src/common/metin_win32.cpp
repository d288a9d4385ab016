// Windows backend of the text helpers: the Win32 conversions and lowercasing.
#include <windows.h>

#include <climits>

#include "common/metin.hpp"

namespace kv {

std::u16string genislet(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > static_cast<size_t>(INT_MAX)) return {};
  const int n = static_cast<int>(utf8.size());
  int gerek = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, nullptr, 0);
  if (gerek <= 0) return {};
  std::u16string sonuc(static_cast<size_t>(gerek), u'\0');
  int yazilan = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n,
                                    reinterpret_cast<wchar_t*>(sonuc.data()), gerek);
  if (yazilan != gerek) return {};
  return sonuc;
}

std::string daralt(std::u16string_view utf16) {
  if (utf16.empty() || utf16.size() > 1073741823u) return {};
  const int n = static_cast<int>(utf16.size());
  const wchar_t* kaynak = reinterpret_cast<const wchar_t*>(utf16.data());
  int gerek = WideCharToMultiByte(CP_UTF8, 0, kaynak, n, nullptr, 0, nullptr, nullptr);
  if (gerek <= 0) return {};
  std::string sonuc(static_cast<size_t>(gerek), '\0');
  int yazilan = WideCharToMultiByte(CP_UTF8, 0, kaynak, n, sonuc.data(), gerek, nullptr, nullptr);
  if (yazilan != gerek) return {};
  return sonuc;
}

void kucuk_harf(std::u16string& metin) {
  // CharLowerBuffW takes a 32-bit count; texts here are far shorter, but walk
  // in pieces so that the whole length is always covered.
  size_t kalan = metin.size();
  wchar_t* p = reinterpret_cast<wchar_t*>(metin.data());
  while (kalan > 0) {
    DWORD parca = kalan > 0x40000000u ? 0x40000000u : static_cast<DWORD>(kalan);
    CharLowerBuffW(p, parca);
    p += parca;
    kalan -= parca;
  }
}

}  // namespace kv
