// Ownership of an open file, shared by both backends; closing is theirs.
#include "platform/dosya.hpp"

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

AcikDosya ac_baglantisiz(const std::u16string& yol, Acilis kip) {
  if (tur(yol) == Tur::baglanti) return AcikDosya();
  return ac(yol, kip);
}

}  // namespace kv::platform
