// ECDSA P-256 verification over SHA-256, by the platform's cryptography
// service. Stateless; any thread.
#pragma once

#include <cstddef>

namespace kv {

// True only when `imza` (64 bytes: r then s, big-endian) is a valid signature
// by `anahtar` (64 bytes: X then Y, big-endian) over SHA-256(veri[0..uzunluk)).
// Every failure (bad key, failing platform call, mismatch) gives false.
bool imza_dogrula(const unsigned char anahtar[64], const void* veri, size_t uzunluk,
                  const unsigned char imza[64]);

}  // namespace kv
