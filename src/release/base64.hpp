// Strict Base64 (RFC 4648 section 4) for the signature line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Decodes `girdi` (1 to 4096 characters, a multiple of 4, canonical padding,
// nothing outside the alphabet). False on any deviation; `cikti` is then not
// to be used.
bool base64_coz(std::string_view girdi, std::vector<unsigned char>& cikti);

// Encodes `n` bytes with '=' padding and no line breaks: a signature's 64
// bytes give the pointer's 88-character text.
std::string base64_yaz(const unsigned char* veri, size_t n);

}  // namespace kv
