#include "common/adlar.hpp"

#include <string>

#include "common/metin.hpp"

namespace kv {

bool launcher_adi_mi(std::string_view yol) {
  std::u16string k = genislet(yol);
  kucuk_harf(k);
  const std::u16string_view katli = k;
  const bool ustte = yol.find('/') == std::string_view::npos;
  if (ustte) {
    std::u16string durum_gecici(adlar::DURUM);
    durum_gecici += adlar::GECICI_EKI;
    if (katli == adlar::DURUM || katli == durum_gecici || katli == adlar::GUNLUK) return true;
    if (katli.ends_with(adlar::ESKI_EKI)) return true;
  }
  return katli.ends_with(adlar::YENI_EKI);
}

bool yukleyici_mi(std::string_view yol) {
  std::u16string k = genislet(yol);
  kucuk_harf(k);
  std::u16string ad(adlar::WEB_YUKLEYICI);
  kucuk_harf(ad);
  return !k.empty() && k == ad;
}

}  // namespace kv
