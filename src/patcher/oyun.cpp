// The game launch: re-check the client against the accepted manifest, then
// start it with no arguments in the install folder.
#include <string>

#include "common/ayarlar.hpp"
#include "common/metin.hpp"
#include "patcher/yama.hpp"
#include "patcher/yollar.hpp"
#include "platform/dosya.hpp"
#include "platform/surec.hpp"

namespace kv {

namespace {

constexpr char16_t OYUN_DOSYASI_YOK[] = u"Bu sürümün bildiriminde oyun dosyası yok.";
constexpr char16_t DEGISMIS[] =
    u"Oyun dosyası doğrulamadan sonra değişmiş. Dosyaları yeniden denetleyin.";

}  // namespace

bool Yama::oyunu_baslat(std::u16string& hata) {
  if (!guncel.load()) {
    hata = DOSYALAR_DOGRULANMADI;
    return false;
  }
  std::u16string istemci = ayarlar::ISTEMCI_ADI;
  kucuk_harf(istemci);
  if (dosyalar.empty()) {
    hata = OYUN_DOSYASI_YOK;
    return false;
  }
  // Folded comparison of the whole path: an entry in a subfolder never
  // matches, and of several spellings the last one in the manifest wins.
  const Dosya* giris = nullptr;
  for (const Dosya& d : dosyalar) {
    std::u16string yol = genislet(d.yol);
    kucuk_harf(yol);
    if (yol == istemci) giris = &d;
  }
  if (giris == nullptr) {
    hata = OYUN_DOSYASI_YOK;
    return false;
  }
  // The verified file stays open until the process has started, and starts
  // from that very file: nothing can be swapped in between.
  platform::AcikDosya istemci_dosyasi;
  if (yol_denetle(klasor_uzun, *giris, false))
    istemci_dosyasi =
        platform::ac_baglantisiz(tam_yol(klasor_uzun, *giris), platform::Acilis::okuma_sirali);
  if (!istemci_dosyasi.acik() || dogrula(istemci_dosyasi, *giris, true) != 1) {
    guncel.exchange(false);
    hata = DEGISMIS;
    return false;
  }
  if (baslatma_kancasi_) baslatma_kancasi_();
  // The built-in spelling, not the manifest's.
  const std::u16string program = klasor + platform::ayirici() + ayarlar::ISTEMCI_ADI;
  uint32_t kod = 0;
  if (platform::surec_baslat(istemci_dosyasi, program, klasor, kod)) {
    gunluk_yaz("oyun baslatildi");
    return true;
  }
  if (kod == platform::YONETICI_ONAYI_GEREKLI) {
    if (platform::kabukla_baslat(program, klasor, kod)) {
      gunluk_yaz("oyun baslatildi (yonetici onayi)");
      return true;
    }
  }
  hata = u"Oyun başlatılamadı (kod " + ondalik(kod) + u")";
  return false;
}

}  // namespace kv
