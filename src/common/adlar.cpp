#include "common/adlar.hpp"

#include <string>

#include "common/metin.hpp"

namespace kv {

bool launcher_adi_mi(std::string_view yol) {
  std::u16string k = genislet(yol);
  kucuk_harf(k);
  const std::u16string_view katli = k;
  // The names at the top are refused as a folder too: a folder there would
  // stand where the run writes or renames its own file.
  const std::u16string_view ilk = katli.substr(0, katli.find(u'/'));
  std::u16string durum_gecici(adlar::DURUM);
  durum_gecici += adlar::GECICI_EKI;
  if (ilk == adlar::DURUM || ilk == durum_gecici || ilk == adlar::GUNLUK) return true;
  if (ilk.ends_with(adlar::ESKI_EKI)) return true;
  return katli.ends_with(adlar::YENI_EKI);
}

bool yukleyici_mi(std::string_view yol) {
  std::u16string k = genislet(yol);
  kucuk_harf(k);
  std::u16string ad(adlar::WEB_YUKLEYICI);
  kucuk_harf(ad);
  return k == ad;  // an empty k (not UTF-8) never equals the name
}

}  // namespace kv
