/*
 * Has WinHttpCrackUrl split the URL, with host and path copied into stack buffers and the other
 * parts only measured, then turns the result into the fields of UrlParcalari. A scheme other than
 * http and https fails before p is touched.
 */
#include <windows.h>

#include "net/url_parcala.hpp"
#include "net/winhttp_win32.hpp"

namespace kv::ag_ic {

bool url_parcala(std::u16string_view url, UrlParcalari& p) {
  wchar_t host[256];
  wchar_t yol[2048];
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.lpszHostName = host;
  // On entry these two lengths are buffer sizes in wide characters, terminator included; on
  // success the call replaces them with the lengths found, terminator excluded.
  c.dwHostNameLength = 256;
  c.lpszUrlPath = yol;
  c.dwUrlPathLength = 2048;
  // Lengths only: no buffer of ours is written for these.
  c.dwSchemeLength = static_cast<DWORD>(-1);
  c.dwUserNameLength = static_cast<DWORD>(-1);
  c.dwPasswordLength = static_cast<DWORD>(-1);
  c.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(reinterpret_cast<const wchar_t*>(url.data()), static_cast<DWORD>(url.size()),
                       0, &c))
    return false;
  if (c.nScheme == INTERNET_SCHEME_HTTPS) {
    p.guvenli = true;
  } else if (c.nScheme == INTERNET_SCHEME_HTTP) {
    p.guvenli = false;
  } else {
    return false;
  }
  p.host.assign(reinterpret_cast<const char16_t*>(host), c.dwHostNameLength);
  p.yol.assign(reinterpret_cast<const char16_t*>(yol), c.dwUrlPathLength);
  p.port = static_cast<uint16_t>(c.nPort);
  p.kullanici = c.dwUserNameLength > 0;
  p.parola = c.dwPasswordLength > 0;
  p.ek = c.dwExtraInfoLength > 0;
  return true;
}

}  // namespace kv::ag_ic
