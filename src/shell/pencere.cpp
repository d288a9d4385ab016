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
  const GorunumSonucu sonuc = gorunum_.olustur(ana_, klasor, *this);
  if (sonuc != GorunumSonucu::tamam) {
    // Only a missing runtime is something the player can fix by installing.
    basarisiz(sonuc == GorunumSonucu::bulunamadi ? BILESEN_YOK : BASLATILAMADI);
    return;
  }
  kancalar_.zamanlayici_kur(OLUSTURMA_SINIRI_MS);
}

void Pencere::basarisiz(const char16_t* metin) {
  if (basarisiz_ || kapandi_) return;
  basarisiz_ = true;
  kancalar_.zamanlayici_kaldir();
  hata_metni_ = metin;
  // Not inside the runtime's handler: a modal box there re-enters it.
  kancalar_.sonra([this] { kutu_goster(); });
}

void Pencere::kutu_goster() {
  // While the session ends the box would hold the logoff; it is shown if the
  // end is cancelled.
  if (kapandi_ || oturum_sonu_ || kutu_gosterildi_) return;
  kutu_gosterildi_ = true;
  kancalar_.mesaj_kutusu(hata_metni_);
  kancalar_.kapat_iste();
}

void Pencere::olusturma_suresi_doldu() {
  if (gorunum_var_ || basarisiz_ || kapandi_) return;
  // A completion that still comes is dropped.
  gorunum_.kapat();
  basarisiz(BASLATILAMADI);
}

void Pencere::olusturma_bitti(GorunumSonucu sonuc) {
  // A creation that ends after the window closed, or after its deadline, has
  // nothing left to fill.
  if (kapandi_ || basarisiz_) {
    gorunum_.kapat();
    return;
  }
  kancalar_.zamanlayici_kaldir();
  switch (sonuc) {
    case GorunumSonucu::bulunamadi:
      basarisiz(BILESEN_YOK);
      return;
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
  if (gizli_) {
    // Minimised since before the view existed (a minimised start, or a
    // minimise during creation): hidden until restored, which fits it.
    gorunum_.gizle();
  } else {
    boyut_ayarla();
    gorunum_.goster();
    // The window had the focus before there was a view to pass it on to.
    if (kancalar_.odakta_mi()) gorunum_.odaklan();
  }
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

void Pencere::surec_bitti(SurecHatasi hata) {
  if (!gorunum_var_) return;
  if (hata == SurecHatasi::cizici_yanitsiz) {
    const uint32_t simdi = kancalar_.simdi_ms();
    if (!yanitsiz_ || simdi - yanitsiz_son_ > YANITSIZ_ARASI_MS) {
      yanitsiz_ = true;
      yanitsiz_ilk_ = simdi;
    }
    yanitsiz_son_ = simdi;
    if (simdi - yanitsiz_ilk_ < YANITSIZ_SINIRI_MS) return;
  }
  // A dead or frozen view never comes back by itself, and every navigation
  // but the first is refused: the window would stay blank for good.
  basarisiz(BASLATILAMADI);
}

void Pencere::ileti_geldi(bool dize, std::u16string metin, std::u16string kaynak) {
  // Only the page itself speaks to the bridge, whatever else got loaded.
  if (kaynak != SAYFA_ADRESI) return;
  if (!dize || metin.empty() || metin.size() >= ILETI_SINIRI) return;
  // A command may start a process, open the shell or show a prompt: later,
  // from the loop, never inside the runtime's handler.
  kancalar_.sonra([this, komut = std::move(metin)] {
    // Not once the failure box is up: the window is closing.
    if (!kapandi_ && !basarisiz_) kopru_.komut_isle(komut);
  });
}

void Pencere::kapaniyor() {
  if (yama_ != nullptr) yama_->durdur.exchange(true);
}

void Pencere::oturum_sonu_soruldu() { oturum_sonu_ = true; }

void Pencere::oturum_sonu(bool bitiyor) {
  if (bitiyor) {
    oturum_sonu_ = true;
    kapaniyor();
    return;
  }
  oturum_sonu_ = false;
  if (basarisiz_ && !kutu_gosterildi_ && !kapandi_) kancalar_.sonra([this] { kutu_goster(); });
}

void Pencere::yok_edildi() {
  kapandi_ = true;
  gorunum_var_ = false;
  gorunum_.kapat();
}

void Pencere::boyut_ayarla(bool simge) {
  if (!gorunum_var_) {
    // Applied when the view comes.
    gizli_ = simge;
    return;
  }
  if (simge) {
    if (!gizli_) gorunum_.gizle();
    gizli_ = true;
    return;
  }
  if (gizli_) {
    gizli_ = false;
    gorunum_.goster();
  }
  int genislik = 0, yukseklik = 0;
  if (kancalar_.istemci_alani(genislik, yukseklik)) gorunum_.sinirlar(0, 0, genislik, yukseklik);
}

void Pencere::tasindi() {
  if (gorunum_var_) gorunum_.konum_degisti();
}

void Pencere::odak_geldi() {
  if (gorunum_var_ && !gizli_) gorunum_.odaklan();
}

void Pencere::ileti_teslim(std::unique_ptr<std::string> metin) {
  if (!gorunum_var_ || metin == nullptr || metin->empty()) return;
  // Nothing for a document that is not the page.
  if (gorunum_.belge_adresi() != SAYFA_ADRESI) return;
  const std::u16string json = genislet(*metin);
  if (!json.empty()) gorunum_.json_gonder(json);
}

}  // namespace kv
