// Local verification: is the installed file exactly the manifest's entry?
// Every failure is a mismatch; the caller then downloads the file anew.
#include "patcher/dogrulama.hpp"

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

}  // namespace

DenetimSonucu dosya_denetle(platform::AcikDosya& dosya, const Dosya& d, OkumaTamponu& tampon,
                            const std::function<bool()>& devam,
                            const std::function<void(uint32_t)>& okundu) {
  DenetimSonucu s;
  uint64_t boyut = 0;
  // The size is compared before any read, so a file of the wrong length costs no hashing. okunmadi
  // tells the caller that okundu was never called, which lets it count the whole size at once.
  if (!dosya.acik() || !dosya.boyut(boyut) || boyut != d.boyut) {
    s.okunmadi = true;
    return s;
  }

  Ozet ozet;
  uint64_t okunan_toplam = 0;
  // For an entry of 0 bytes the loop does not run, devam is not asked, and the digest of no bytes
  // is compared below.
  while (okunan_toplam < d.boyut) {
    if (!devam()) {
      s.sonuc = -1;
      return s;
    }
    unsigned char* blok = tampon.al();
    uint32_t okunan = 0;
    // A failed read or an early end leaves sonuc at 0, a mismatch like any other.
    if (!dosya.oku(blok, OkumaTamponu::BLOK, okunan) || okunan == 0) return s;
    ozet.ekle(blok, okunan);
    okundu(okunan);
    okunan_toplam += okunan;
  }

  if (!ozet.bitir(s.ozet.data())) return s;
  // Catches a file that grew after the size check: with boyut 1,500,000 the second read still asks
  // for 1,048,576 bytes, and a total of 2,000,000 ends here without ozet_var.
  if (okunan_toplam != d.boyut) return s;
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
