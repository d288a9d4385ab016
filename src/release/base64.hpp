// Strict Base64 (RFC 4648 section 4) for the signature line.
#pragma once

#include <string_view>
#include <vector>

namespace kv {

// Decodes `girdi` (1 to 4096 characters, a multiple of 4, canonical padding,
// nothing outside the alphabet). False on any deviation; `cikti` is then not
// to be used.
bool base64_coz(std::string_view girdi, std::vector<unsigned char>& cikti);

}  // namespace kv
