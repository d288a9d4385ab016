// The window host: creates the web view in the main window, configures it,
// loads the page, keeps the view sized to the window, refuses everything the
// page must never do, passes page messages to the bridge and texts to the
// page, and reports creation failures to the user. Written once, above the
// web view boundary (gorunum.hpp) and the platform hooks (kancalar.hpp).
//
// Threads: UI thread only, every member.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/gorunum.hpp"
#include "shell/kancalar.hpp"

namespace kv {

class Kopru;
class Yama;

// The smallest outer size the user can drag the window to, at 96 DPI (the
// Windows window scales it by the DPI of the monitor it is on).
inline constexpr int EN_KUCUK_GENISLIK = 720;
inline constexpr int EN_KUCUK_YUKSEKLIK = 480;
// Page messages of this many UTF-16 units or more are ignored.
inline constexpr size_t ILETI_SINIRI = 2100;
// A creation that has not brought a view up by then has failed: a damaged
// runtime can leave a completion that never comes.
inline constexpr uint32_t OLUSTURMA_SINIRI_MS = 30000;
// A render process reported unresponsive for this long has not recovered;
// reports further apart than YANITSIZ_ARASI_MS start a new spell (the runtime
// repeats the report every few seconds while it lasts).
inline constexpr uint32_t YANITSIZ_SINIRI_MS = 30000;
inline constexpr uint32_t YANITSIZ_ARASI_MS = 15000;

// The page text from the page resource's bytes: a leading EF BB BF is dropped
// when there are more than 2 bytes, the rest is decoded strictly. Empty when
// there is nothing left or any sequence is invalid.
std::u16string sayfa_metni(std::string_view baytlar);

class Pencere final : public GorunumSahibi {
 public:
  // `ana` is the main window the view fills; `yama` (may be null) gets the
  // stop request on close; `sayfa` holds the page resource's bytes. All must
  // outlive the host.
  Pencere(Gorunum& gorunum, Kancalar& kancalar, Kopru& kopru, Yama* yama, YerelPencere ana,
          std::string_view sayfa);
  Pencere(const Pencere&) = delete;
  Pencere& operator=(const Pencere&) = delete;

  // Once, after the window is shown: starts the view's creation and returns.
  void gorunum_kur();

  // The window messages. kapaniyor (WM_CLOSE, before the window is destroyed):
  // the patcher's stop request. yok_edildi (WM_DESTROY): the view is closed
  // and released. boyut_ayarla (WM_SIZE): the view takes the client area;
  // `simge` (minimised): it is hidden instead, and shown and fitted again on
  // the next size that is not; a state told before the view exists is applied
  // when it comes. tasindi (WM_MOVE, WM_MOVING): the view is told.
  // odak_geldi (WM_SETFOCUS): the keyboard goes to the page. ileti_teslim
  // (WM_ILETI): one text for the page, owned from here on; dropped when there
  // is no view, the page is not the loaded document, or it is not valid UTF-8.
  // olusturma_suresi_doldu: the creation deadline (Kancalar::zamanlayici_kur).
  void kapaniyor();
  void yok_edildi();
  void boyut_ayarla(bool simge = false);
  void tasindi();
  void odak_geldi();
  void ileti_teslim(std::unique_ptr<std::string> metin);
  void olusturma_suresi_doldu();

  // The session is ending (WM_QUERYENDSESSION): from here a failure of the
  // view (its processes are being ended too) shows no box, which would hold
  // the logoff. oturum_sonu (WM_ENDSESSION): `bitiyor` true, the session
  // ends: the patcher's stop request as on a close (the caller then destroys
  // the window); false, the end was cancelled: a failure held meanwhile is
  // shown now.
  void oturum_sonu_soruldu();
  void oturum_sonu(bool bitiyor);

  // Whether the view exists (created and not yet closed).
  bool gorunum_var() const { return gorunum_var_; }

  // GorunumSahibi.
  void olusturma_bitti(GorunumSonucu sonuc) override;
  bool gezinme_izinli() override;
  bool cerceve_izinli() override;
  void yeni_pencere_istendi() override;
  bool kaynak_reddedilsin() override;
  void surec_bitti(SurecHatasi hata) override;
  void ileti_geldi(bool dize, std::u16string metin, std::u16string kaynak) override;

 private:
  // The failure box, then the close; once, and later from the loop.
  void basarisiz(const char16_t* metin);
  void kutu_goster();

  Gorunum& gorunum_;
  Kancalar& kancalar_;
  Kopru& kopru_;
  Yama* yama_;
  YerelPencere ana_;
  std::string_view sayfa_;
  bool gorunum_var_ = false;
  bool kapandi_ = false;
  bool basarisiz_ = false;  // a failure box is asked for or shown
  bool kutu_gosterildi_ = false;
  std::u16string hata_metni_;
  bool oturum_sonu_ = false;  // the session is ending: no box
  bool gizli_ = false;        // the window is minimised (the view hidden, once it exists)
  bool yanitsiz_ = false;     // a spell of unresponsiveness is under way
  uint32_t yanitsiz_ilk_ = 0, yanitsiz_son_ = 0;
  int32_t gezinme_sayaci_ = 0;
};

}  // namespace kv
