#include <cstddef>

#include "shell/sayfa.hpp"

// Written by the build from launcher.html (cmake/sayfa.cmake).
namespace kv::gomulu {
extern const unsigned char sayfa_verisi[];
extern const std::size_t sayfa_boyutu;
}  // namespace kv::gomulu

namespace kv {

std::string_view sayfa_baytlari() {
  return {reinterpret_cast<const char*>(gomulu::sayfa_verisi), gomulu::sayfa_boyutu};
}

}  // namespace kv
