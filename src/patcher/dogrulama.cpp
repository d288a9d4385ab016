// Local verification: is the installed file exactly the manifest's entry?
// Every failure is a mismatch; the caller then downloads the file anew.
#include <memory>
#include <string>

#include "patcher/yama.hpp"
#include "platform/dosya.hpp"
#include "platform/saat.hpp"
#include "release/ozet.hpp"

namespace kv {

namespace {

constexpr uint32_t BLOK = 1048576;
constexpr uint32_t DURAKLAMA_ADIMI_MS = 100;

}  // namespace

int Yama::dogrula(const std::u16string& yol, const Dosya& d, bool sessiz) {
  platform::AcikDosya dosya = platform::ac(yol, platform::Acilis::okuma_sirali);
  return dogrula(dosya, d, sessiz);
}

int Yama::dogrula(platform::AcikDosya& dosya, const Dosya& d, bool sessiz) {
  // Missing or of another size: nothing is read, and the progress jumps past it.
  auto farkli = [&] {
    if (!sessiz) bayt_ekle(d.boyut);
    return 0;
  };

  if (!dosya.acik()) return farkli();
  uint64_t boyut = 0;
  if (!dosya.boyut(boyut) || boyut != d.boyut) return farkli();

  Ozet ozet;
  std::unique_ptr<unsigned char[]> tampon(new unsigned char[BLOK]);
  uint64_t okunan_toplam = 0;
  while (okunan_toplam < d.boyut) {
    if (!sessiz)
      while (duraklat.load() && !durdur.load()) platform::uyu_ms(DURAKLAMA_ADIMI_MS);
    if (durdur.load()) return -1;
    // The whole buffer is asked for even near the end, so a file that grew
    // since the size query shows up as reading past boyut.
    uint32_t okunan = 0;
    if (!dosya.oku(tampon.get(), BLOK, okunan) || okunan == 0) return 0;
    ozet.ekle(tampon.get(), okunan);
    if (!sessiz) {
      bayt_ekle(okunan);
      durum_bildir(Asama::denetim, "", false);
    }
    okunan_toplam += okunan;
  }

  unsigned char baytlar[32];
  if (!ozet.bitir(baytlar)) return 0;
  if (okunan_toplam != d.boyut) return 0;
  return onaltilik(baytlar) == d.ozet ? 1 : 0;
}

}  // namespace kv
