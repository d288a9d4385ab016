// Moving the instance lock, shared by both backends.
#include "platform/tek_kopya.hpp"

#include <utility>

namespace kv::platform {

TekKopya::TekKopya(TekKopya&& diger) noexcept
    : tutamac_(std::exchange(diger.tutamac_, -1)), sahip_(std::exchange(diger.sahip_, false)) {}

TekKopya& TekKopya::operator=(TekKopya&& diger) noexcept {
  tutamac_ = std::exchange(diger.tutamac_, -1);
  sahip_ = std::exchange(diger.sahip_, false);
  return *this;
}

}  // namespace kv::platform
