// The texts the tool writes: the manifest, the pointer and its signature
// line, and the hex form of the public key. The launcher's parsers are the
// judges of these texts; the tool runs them on everything it writes.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "release/bildirim.hpp"
#include "release/isaretci.hpp"

namespace kv {
class Imzalayici;
}

namespace kv::yayin {

// "KvYAMA 1", "platform <platform>", "surum <surum>", then one
// "dosya|ilk <digest> <size> <path>" line per entry in the given order.
std::string bildirim_metni(const char* platform, std::string_view surum,
                           const std::vector<Dosya>& dosyalar);

// The signed part of a pointer: "KvSON 1" and the seven field lines.
std::string isaretci_govdesi(const char* platform, const Isaretci& i);

// `govde` followed by "imza <Base64 of the signature>\n". False when signing fails.
bool imzala(const Imzalayici& anahtar, const std::string& govde, std::string& metin);

// The 64 key bytes as 128 lowercase hex digits, and back (either case read).
std::string anahtar_hex(const std::array<unsigned char, 64>& anahtar);
bool anahtar_hex_coz(std::string_view hex, std::array<unsigned char, 64>& anahtar);

}  // namespace kv::yayin
