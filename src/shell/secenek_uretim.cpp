/*
 * Null for both, so the build-time settings stand.
 */
#include "shell/secenek.hpp"

namespace kv {

const YamaSecenekleri* giris_secenekleri() { return nullptr; }
const KopruAyarlari* giris_kopru_ayarlari() { return nullptr; }

}  // namespace kv
