// The URL check shared by the HTTPS client and the link opener.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// Checks an absolute URL and splits it: host lowercased, path at least "/",
// port (the URL's or the scheme's default), guvenli true for https. False for
// every URL the rules refuse (length, characters, user info, query, fragment,
// empty host, a '%' or an IPv6 literal in the host, a scheme other than https,
// http other than to a local host).
bool adres_coz(const std::u16string& url, std::u16string& host, std::u16string& yol, uint16_t& port,
               bool& guvenli);

// True for exactly "localhost" and "127.0.0.1" (as adres_coz delivers them).
bool yerel_mi(const std::u16string& host);

}  // namespace kv
