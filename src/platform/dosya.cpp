// Ownership of an open file, shared by both backends; closing is theirs.
#include "platform/dosya.hpp"

#include <utility>

namespace kv::platform {

AcikDosya::~AcikDosya() { kapat(); }

AcikDosya::AcikDosya(AcikDosya&& diger) noexcept : tutamac_(diger.tutamac_) { diger.tutamac_ = -1; }

AcikDosya& AcikDosya::operator=(AcikDosya&& diger) noexcept {
  if (this != &diger) {
    kapat();
    tutamac_ = diger.tutamac_;
    diger.tutamac_ = -1;
  }
  return *this;
}

AcikKlasor::~AcikKlasor() { kapat(); }

AcikKlasor::AcikKlasor(AcikKlasor&& diger) noexcept
    : tutamaclar_(std::move(diger.tutamaclar_)), yol_(std::move(diger.yol_)) {
  diger.tutamaclar_.clear();
}

AcikKlasor& AcikKlasor::operator=(AcikKlasor&& diger) noexcept {
  if (this != &diger) {
    kapat();
    tutamaclar_ = std::move(diger.tutamaclar_);
    yol_ = std::move(diger.yol_);
    diger.tutamaclar_.clear();
  }
  return *this;
}

}  // namespace kv::platform
