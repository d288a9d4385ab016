// The two steps of klasor_ac that each backend writes with its own calls; the
// walk from the root down the components is dosya.cpp's, once for both. And
// what both backends decide alike about an opening mode. Internal to the
// platform layer.
#pragma once

#include <string>
#include <string_view>

#include "platform/dosya.hpp"

namespace kv::platform::ic {

// Whether `kip` may write (every mode but the two reading ones): such an open
// never writes through a hard link.
inline bool yazar(Acilis kip) { return kip != Acilis::okuma && kip != Acilis::okuma_sirali; }

// Opens the trusted root `kok` into the empty `k` and sets its path. False
// with son_hata set.
bool kok_ac(const std::u16string& kok, AcikKlasor& k);

// Opens the folder `ad` (one component, checked here) below the last one that
// `k` holds, without following anything, creating it first when it is missing
// and `olustur` is set, and holds it with the path extended; `olusturdu` tells
// whether it was created here. False with son_hata set, and `eksik` (when
// given) set as klasor_ac says; `k` is left for the caller to close.
bool alt_ac(AcikKlasor& k, std::u16string_view ad, bool olustur, bool* eksik, bool& olusturdu);

}  // namespace kv::platform::ic
