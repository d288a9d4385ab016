// Ownership of open files and folders, and the walk of klasor_ac, shared by
// both backends; the system calls are theirs.
#include "platform/dosya.hpp"

#include <utility>

#include "platform/dosya_ic.hpp"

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

AcikKlasor klasor_ac(const std::u16string& kok, std::u16string_view goreli, bool olustur,
                     bool* eksik, std::vector<std::u16string>* olusan_ustler) {
  AcikKlasor k;
  if (eksik != nullptr) *eksik = false;
  if (!ic::kok_ac(kok, k)) return k;
  size_t bas = 0;
  while (bas < goreli.size()) {
    size_t son = goreli.find(u'/', bas);
    if (son == std::u16string_view::npos) son = goreli.size();
    bool olusturdu = false;
    const bool acildi = ic::alt_ac(k, goreli.substr(bas, son - bas), olustur, eksik, olusturdu);
    // A folder made stays even when it could not be opened after.
    if (olusturdu && olusan_ustler != nullptr)
      olusan_ustler->emplace_back(goreli.substr(0, bas == 0 ? 0 : bas - 1));
    if (!acildi) {
      k.kapat();
      return k;
    }
    bas = son + 1;
  }
  return k;
}

// A mapping's ownership moves alike on both backends; what unmaps it is
// theirs (kapat).
Eslem::~Eslem() { kapat(); }

Eslem::Eslem(Eslem&& diger) noexcept
    : veri_(diger.veri_), boyut_(diger.boyut_), nesne_(diger.nesne_), acik_(diger.acik_) {
  diger.veri_ = nullptr;
  diger.boyut_ = 0;
  diger.nesne_ = -1;
  diger.acik_ = false;
}

Eslem& Eslem::operator=(Eslem&& diger) noexcept {
  if (this != &diger) {
    kapat();
    std::swap(veri_, diger.veri_);
    std::swap(boyut_, diger.boyut_);
    std::swap(nesne_, diger.nesne_);
    std::swap(acik_, diger.acik_);
  }
  return *this;
}

}  // namespace kv::platform
