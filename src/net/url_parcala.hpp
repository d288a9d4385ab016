// Splitting an absolute URL into its parts, as WinHttpCrackUrl does with
// flags 0 (no decoding, no escaping). Internal to the net layer; adres_coz
// applies the launcher's own rules on top.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::ag_ic {

struct UrlParcalari {
  bool guvenli = false;    // https (else http)
  std::u16string host;     // as written (not lowercased), may be empty
  std::u16string yol;      // from the first '/' after the host up to '?', may be empty
  uint16_t port = 0;       // the URL's, or 80 / 443
  bool kullanici = false;  // a non-empty user name was given
  bool parola = false;     // a non-empty password was given
  bool ek = false;         // extra information ('?' and what follows) was given
};

// The platform's splitter: WinHttpCrackUrl with a 256-unit host buffer and a
// 2048-unit path buffer on Windows, url_parcala_kurallari elsewhere. False
// where the splitter fails.
bool url_parcala(std::u16string_view url, UrlParcalari& p);

// The same rules written out, for builds without WinHTTP. Tests compare it
// with WinHttpCrackUrl on Windows.
//   scheme  up to the first ':', "http" or "https" in any case, then "//"
//           and at least one more unit;
//   host    up to the next '/', after a user part ending at the first '@'
//           (user and password split at the first ':'), and before the first
//           ':'; at most 255 units;
//   port    after that ':': empty means the scheme's default; otherwise the
//           leading ASCII digits, 0 when there are none; above 65535 fails;
//   path    from the '/' up to the first '?' (extra information from there);
//           at most 2047 units.
bool url_parcala_kurallari(std::u16string_view url, UrlParcalari& p);

// False for a host that the two builds would not send to the same place: one
// holding '%' (libcurl decodes it, WinHTTP takes it as written) or '[', ']'
// or ':' (an IPv6 literal, which the written-out rules split at its first
// ':'). Both builds apply it to the splitter's host.
bool host_tasinabilir(std::u16string_view host);

}  // namespace kv::ag_ic
