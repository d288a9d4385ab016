/*
 * Turns values the caller already has, such as a command line, a path length, a lock result or
 * screen sizes, into the choices made at process start and exit. The functions share no state and
 * need no call order. The folder cut from the launcher path is the kind of input the loader's
 * old-file name is built from.
 */
#include "shell/giris.hpp"

#include "common/adlar.hpp"
#include "patcher/yollar.hpp"

namespace kv {

bool sessiz_mi(std::u16string_view komut_satiri) {
  return komut_satiri.find(u"--sessiz") != std::u16string_view::npos;
}

bool sessiz_mi(std::string_view komut_satiri) {
  return komut_satiri.find("--sessiz") != std::string_view::npos;
}

bool yol_uzunlugu_gecerli(uint32_t uzunluk) { return uzunluk != 0 && uzunluk < YOL_TAMPONU; }

bool oyun_klasoru(const std::u16string& launcher_yolu, char16_t ayirici, std::u16string& klasor) {
  const size_t son = launcher_yolu.rfind(ayirici);
  // `klasor` keeps its old value on failure. A path whose only separator is its first character
  // succeeds with an empty folder.
  if (son == std::u16string::npos) return false;
  klasor = launcher_yolu.substr(0, son);
  return true;
}

std::u16string eski_launcher(const std::u16string& launcher_yolu) {
  // The suffix is added after uzun_yol has converted the path, so it is not part of what that call
  // sees.
  return uzun_yol(launcher_yolu) + std::u16string(adlar::ESKI_EKI);
}

std::u16string eski_yukleyici(const std::u16string& oyun_klasoru, char16_t ayirici) {
  return uzun_yol(oyun_klasoru + ayirici + std::u16string(adlar::WEB_YUKLEYICI)) +
         std::u16string(adlar::ESKI_EKI);
}

bool kopya_devam(platform::KilitSonucu sonuc) {
  // There is no default branch, so compilers can warn about a new lock result left out here; until
  // handled, it would mean false.
  switch (sonuc) {
    case platform::KilitSonucu::alindi:
    case platform::KilitSonucu::terk_edildi:
    case platform::KilitSonucu::kilit_yok:
      return true;
    case platform::KilitSonucu::zaman_asimi:
    case platform::KilitSonucu::hata:
      break;
  }
  return false;
}

int sessiz_cikis_kodu(int guncelle_sonucu) {
  return guncelle_sonucu == 0 ? cikis_tamam : cikis_guncel_degil;
}

Dikdortgen pencere_yerlesimi(int genislik, int yukseklik, int ekran_genislik, int ekran_yukseklik) {
  Dikdortgen d;
  // Sides are cut before centring, which uses the reduced size: 1001 by 700 on 1366 by 768 lands
  // at x = 365 / 2 = 182 and y = 34.
  d.genislik = genislik > ekran_genislik ? ekran_genislik : genislik;
  d.yukseklik = yukseklik > ekran_yukseklik ? ekran_yukseklik : yukseklik;
  d.x = (ekran_genislik - d.genislik) / 2;
  d.y = (ekran_yukseklik - d.yukseklik) / 2;
  if (d.x < 0) d.x = 0;
  if (d.y < 0) d.y = 0;
  return d;
}

}  // namespace kv
