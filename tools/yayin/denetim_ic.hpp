// The checks that the folder check (denetle.cpp) and the server check
// (denetle_url.cpp) share: each judges bytes already read, as the update run
// judges what it downloaded, and adds its faults to the report.
#pragma once

#include <array>
#include <string>

#include "release/bildirim.hpp"
#include "release/isaretci.hpp"
#include "yayin/yayin.hpp"

namespace kv::yayin {

// The pointer's bytes: signature with `anahtar`, then the fields.
bool isaretci_metnini_denetle(const std::string& metin,
                              const std::array<unsigned char, 64>& anahtar, Isaretci& i, Rapor& r);

// The manifest's bytes against the pointer: size, digest, then the form.
bool bildirim_metnini_denetle(const std::string& metin, const Isaretci& i, Bildirim& b, Rapor& r);

// What the run checks after parsing: the version matches the pointer's,
// every "ilk" entry is a settings file, and no entry takes a name the launcher
// keeps for itself. Every fault is listed.
void bildirim_icerigini_denetle(const Isaretci& i, const Bildirim& b, Rapor& r);

}  // namespace kv::yayin
