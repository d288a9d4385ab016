// The patcher options of the entry. The production executable links
// secenek_uretim.cpp, which passes none (the build-time settings hold); the
// test variant of the executable links its own definition.
#pragma once

#include "patcher/yama.hpp"
#include "shell/kopru.hpp"

namespace kv {

// Null in production: Yama then uses the build-time server and key.
const YamaSecenekleri* giris_secenekleri();
// Null in production: the bridge uses the build-time content address and
// allowed hosts.
const KopruAyarlari* giris_kopru_ayarlari();

}  // namespace kv
