#include "shell/secenek.hpp"

namespace kv {

const YamaSecenekleri* giris_secenekleri() { return nullptr; }

}  // namespace kv
