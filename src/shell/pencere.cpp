#include "shell/pencere.hpp"

#include <limits>

#include "common/metin.hpp"
#include "patcher/yama.hpp"
#include "platform/dosya.hpp"
#include "shell/kopru.hpp"

namespace kv {

namespace {

constexpr char16_t BILESEN_YOK[] =
    u"Arayüz bileşeni (Microsoft Edge WebView2) bu bilgisayarda bulunamadı.\n"
    u"Windows güncellemelerini yükleyip yeniden deneyin.";
constexpr char16_t BASLATILAMADI[] = u"Arayüz bileşeni (Microsoft Edge WebView2) başlatılamadı.";
constexpr char16_t PENCERE_ACILAMADI[] = u"Arayüz penceresi açılamadı.";
constexpr char16_t YUKLENEMEDI[] = u"Arayüz yüklenemedi.";

}  // namespace

std::u16string sayfa_metni(std::string_view baytlar) {
  if (baytlar.size() > 2 && baytlar.substr(0, 3) == "\xEF\xBB\xBF") baytlar.remove_prefix(3);
  return genislet(baytlar);
}

Pencere::Pencere(Gorunum& gorunum, Kancalar& kancalar, Kopru& kopru, Yama* yama, YerelPencere ana,
                 std::string_view sayfa)
    : gorunum_(gorunum),
      kancalar_(kancalar),
      kopru_(kopru),
      yama_(yama),
      ana_(ana),
      sayfa_(sayfa) {}

void Pencere::gorunum_kur() {
  std::u16string klasor;
  // Unknown: the runtime chooses the folder. The folder is not made here.
  if (kancalar_.yerel_veri_klasoru(klasor) && !klasor.empty()) {
    const char16_t a = platform::ayirici();
    klasor = klasor + a + u"QorvanLauncher" + a + u"WebView2";
  } else {
    klasor.clear();
  }
  if (!gorunum_.olustur(ana_, klasor, *this)) basarisiz(BILESEN_YOK);
}

void Pencere::basarisiz(const char16_t* metin) {
  kancalar_.mesaj_kutusu(metin);
  kancalar_.kapat_iste();
}

void Pencere::olusturma_bitti(GorunumSonucu sonuc) {
  // A creation that ends after the window closed has nothing left to fill.
  if (kapandi_) {
    gorunum_.kapat();
    return;
  }
  switch (sonuc) {
    case GorunumSonucu::baslatilamadi:
      basarisiz(BASLATILAMADI);
      return;
    case GorunumSonucu::pencere_acilamadi:
      basarisiz(PENCERE_ACILAMADI);
      return;
    case GorunumSonucu::tamam:
      break;
  }
  gorunum_var_ = true;
  gorunum_.ayarla();
  gorunum_.olaylari_kur();
  boyut_ayarla();
  gorunum_.goster();
  const std::u16string html = sayfa_metni(sayfa_);
  if (html.empty() || !gorunum_.sayfa_yukle(html)) basarisiz(YUKLENEMEDI);
}

bool Pencere::gezinme_izinli() {
  const int32_t onceki = gezinme_sayaci_;
  // Held at its top instead of wrapping: a wrapped count would let a
  // navigation through.
  if (gezinme_sayaci_ < std::numeric_limits<int32_t>::max()) ++gezinme_sayaci_;
  return onceki <= 0;
}

bool Pencere::cerceve_izinli() { return false; }

void Pencere::yeni_pencere_istendi() {
  // Nothing opens; links leave the program only through "ac:".
}

bool Pencere::kaynak_reddedilsin() { return true; }

void Pencere::ileti_geldi(bool dize, std::u16string metin) {
  if (!dize || metin.empty() || metin.size() >= ILETI_SINIRI) return;
  kopru_.komut_isle(metin);
}

void Pencere::kapaniyor() {
  if (yama_ != nullptr) yama_->durdur.exchange(true);
}

void Pencere::yok_edildi() {
  kapandi_ = true;
  gorunum_var_ = false;
  gorunum_.kapat();
}

void Pencere::boyut_ayarla() {
  if (!gorunum_var_) return;
  int genislik = 0, yukseklik = 0;
  if (kancalar_.istemci_alani(genislik, yukseklik)) gorunum_.sinirlar(0, 0, genislik, yukseklik);
}

void Pencere::ileti_teslim(std::unique_ptr<std::string> metin) {
  if (!gorunum_var_ || metin == nullptr || metin->empty()) return;
  const std::u16string json = genislet(*metin);
  if (!json.empty()) gorunum_.json_gonder(json);
}

}  // namespace kv
