// The patcher options of the entry. The production executable links
// secenek_uretim.cpp, which passes none (the build-time settings hold); the
// test variant of the executable links its own definition.
#pragma once

#include "patcher/yama.hpp"

namespace kv {

// Null in production: Yama then uses the build-time server and key.
const YamaSecenekleri* giris_secenekleri();

}  // namespace kv
