// Local verification: is the installed file exactly the manifest's entry?
// Every failure is a mismatch; the caller then downloads the file anew.
#include "patcher/dogrulama.hpp"

#include <chrono>
#include <string>

#include "patcher/yama.hpp"
#include "platform/dosya.hpp"
#include "platform/saat.hpp"
#include "release/ozet.hpp"

namespace kv {

namespace {

// A pause is slept through in steps of this length, so a resume or a stop during it is noticed
// within about that time.
constexpr uint32_t DURAKLAMA_ADIMI_MS = 100;

uint64_t gecen_ns(std::chrono::steady_clock::time_point bas) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - bas)
          .count());
}

}  // namespace

DenetimSonucu dosya_denetle(platform::AcikDosya& dosya, const Dosya& d, OkumaTamponu& tampon,
                            const std::function<bool()>& devam,
                            const std::function<void(uint32_t)>& okundu) {
  DenetimSonucu s;
  uint64_t boyut = 0;
  if (!dosya.acik() || !dosya.boyut(boyut) || boyut != d.boyut) {
    s.okunmadi = true;
    return s;
  }

  Ozet ozet;
  uint64_t okunan_toplam = 0;
  while (okunan_toplam < d.boyut) {
    if (!devam()) {
      s.sonuc = -1;
      return s;
    }
    unsigned char* blok = tampon.al();
    uint32_t okunan = 0;
    const auto bas = std::chrono::steady_clock::now();
    const bool oldu = dosya.oku(blok, OkumaTamponu::BLOK, okunan);
    s.okuma_ns += gecen_ns(bas);
    if (!oldu || okunan == 0) return s;
    ozet.ekle(blok, okunan);
    okundu(okunan);
    okunan_toplam += okunan;
  }
  if (okunan_toplam != d.boyut) return s;

  // A file that grew after its size was taken, by a whole number of blocks
  // or from empty, shows only past its end: the end has to be read too. A
  // pause holds this read as any other, and a stop before it is a stop
  // before the end.
  if (!devam()) {
    s.sonuc = -1;
    return s;
  }
  unsigned char fazla;
  uint32_t fazla_okunan = 0;
  const auto bas = std::chrono::steady_clock::now();
  const bool oldu = dosya.oku(&fazla, 1, fazla_okunan);
  s.okuma_ns += gecen_ns(bas);
  if (!oldu || fazla_okunan != 0) return s;

  if (!ozet.bitir(s.ozet.data())) return s;
  s.ozet_var = true;
  s.sonuc = onaltilik(s.ozet.data()) == d.ozet ? 1 : 0;
  return s;
}

int Yama::dogrula(const std::u16string& yol, const Dosya& d, bool sessiz) {
  platform::AcikDosya dosya = platform::ac(yol, platform::Acilis::okuma_sirali);
  return dogrula(dosya, d, sessiz);
}

int Yama::dogrula(platform::AcikDosya& dosya, const Dosya& d, bool sessiz) {
  OkumaTamponu tampon;
  return dogrula(dosya, d, sessiz, tampon).sonuc;
}

DenetimSonucu Yama::dogrula(platform::AcikDosya& dosya, const Dosya& d, bool sessiz,
                            OkumaTamponu& tampon) {
  DenetimSonucu s = dosya_denetle(
      dosya, d, tampon,
      [&] {
        // A stop also ends the pause, otherwise a paused run could not be stopped.
        if (!sessiz)
          while (duraklat.load() && !durdur.load()) platform::uyu_ms(DURAKLAMA_ADIMI_MS);
        return !durdur.load();
      },
      [&](uint32_t okunan) {
        if (sessiz) return;
        bayt_ekle(okunan);
        durum_bildir(Asama::denetim, "", false);
      });
  // Missing or of another size: the progress jumps past it.
  if (s.okunmadi && !sessiz) bayt_ekle(d.boyut);
  return s;
}

}  // namespace kv
