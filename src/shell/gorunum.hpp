// The web view boundary: what the window host needs of a web view, and no
// more. One backend per platform implements it (gorunum_webview2.cpp on
// Windows, gorunum_webkitgtk.cpp on Linux); the tests use a fake. Every
// decision (which navigation passes, what a message means, which failure
// text is shown) is the host's, above this line, so that both builds test it.
//
// Threads: everything here, the calls into Gorunum and the calls back into
// GorunumSahibi, happens on the UI thread. No call throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kv {

// The native main window: HWND on Windows, GtkWidget* (a GtkWindow) on Linux.
using YerelPencere = void*;

// The colour behind the page until it paints, 0xRRGGBB: the page's own dark
// ground (launcher.html's --zemin), so that no white shows at creation.
inline constexpr uint32_t ARKA_PLAN_RENGI = 0x0B0806;

// The address both runtimes give a document loaded from text with no base
// (NavigateToString; webkit_web_view_load_html with no base URI): the page's
// own. Messages from, and texts for, any other document are dropped.
inline constexpr char16_t SAYFA_ADRESI[] = u"about:blank";

// A process of the web view that failed after creation
// (GorunumSahibi::surec_bitti).
enum class SurecHatasi {
  tarayici_bitti,   // the browser process exited: the view is gone for good
  cizici_bitti,     // the page's render process exited: the page is gone
  cizici_yanitsiz,  // the page's render process is not responding (reported
                    // again every few seconds while it stays so)
};

// How a creation ended (GorunumSahibi::olusturma_bitti), or how its start
// went (Gorunum::olustur).
enum class GorunumSonucu {
  tamam,              // olusturma_bitti: environment and controller are ready, the view is
                      // not yet visible; olustur: the creation is under way
  bulunamadi,         // no runtime is installed (or the loader is missing)
  baslatilamadi,      // the environment failed for another reason (its data folder, its
                      // state, the disk), or completed with none
  pencere_acilamadi,  // the controller completed with a failure or none
};

// The host's side: the backend calls these from the runtime's callbacks.
class GorunumSahibi {
 public:
  virtual ~GorunumSahibi() = default;

  // Creation finished, one way or the other. Called at most once per
  // successful Gorunum::olustur, never from inside olustur itself.
  virtual void olusturma_bitti(GorunumSonucu sonuc) = 0;

  // A top-level navigation is starting; false cancels it.
  virtual bool gezinme_izinli() = 0;
  // A frame navigation is starting; false cancels it.
  virtual bool cerceve_izinli() = 0;
  // A new window is requested. The backend always marks the request handled
  // (no window opens); this only tells the host.
  virtual void yeni_pencere_istendi() = 0;
  // A resource request (any URL, any context); true answers it with the
  // refusal (403 "Forbidden", no headers, no body). False lets it through.
  virtual bool kaynak_reddedilsin() = 0;

  // A web view process failed once the view existed. Processes the runtime
  // restarts by itself (GPU, utility) are not reported.
  virtual void surec_bitti(SurecHatasi hata) = 0;

  // A web message arrived. `dize` false: the page posted something that is
  // not a string (the text is then empty). `kaynak`: the address of the
  // document that sent it (WebView2: the message's Source; WebKitGTK, which
  // does not say, the view's current document), empty when unknown. The
  // backend has already copied the texts and freed the runtime's copies.
  virtual void ileti_geldi(bool dize, std::u16string metin, std::u16string kaynak) = 0;
};

// One web view filling the main window's client area.
class Gorunum {
 public:
  virtual ~Gorunum() = default;

  // Starts the asynchronous creation as a child of `pencere`, with the user
  // data folder (empty: the runtime chooses). tamam: `sahip` is told the
  // outcome later through olusturma_bitti. Anything else: it failed at once
  // (bulunamadi or baslatilamadi) and nothing further will be called back.
  // `sahip` must outlive the object.
  virtual GorunumSonucu olustur(YerelPencere pencere, const std::u16string& veri_klasoru,
                                GorunumSahibi& sahip) = 0;

  // Creation: the background is ARKA_PLAN_RENGI before olusturma_bitti(tamam)
  // is told, so before anything can paint.
  //
  // After olusturma_bitti(tamam), in this order: the settings (scripts and
  // web messages on; script dialogs, developer tools, context menus, status
  // bar, zoom, host objects, built-in error page, browser accelerator keys,
  // password autosave, general autofill and pinch zoom off, the last four
  // where the runtime offers them); then the handlers (top-level navigation,
  // frame navigation, new window, the resource filter for every URL and
  // context (and every request source, where the runtime offers that) then
  // the resource handler, web message, process failure), each added once.
  virtual void ayarla() = 0;
  virtual void olaylari_kur() = 0;

  // The view's rectangle in the parent's client coordinates, and visibility.
  virtual void sinirlar(int x, int y, int genislik, int yukseklik) = 0;
  virtual void goster() = 0;
  // Hidden while the window is minimised (a child view hears nothing then).
  virtual void gizle() = 0;
  // The main window moved on the screen (WebView2 places its accessibility
  // tree and its own dialogs by it).
  virtual void konum_degisti() = 0;
  // Keyboard input goes to the page (the window got the focus).
  virtual void odaklan() = 0;

  // Loads the page from text (NavigateToString); false when the runtime
  // refuses it at once.
  virtual bool sayfa_yukle(const std::u16string& html) = 0;

  // The address of the top-level document loaded now (WebView2: Source);
  // empty when there is none or it cannot be read.
  virtual std::u16string belge_adresi() = 0;

  // Posts one JSON text to the page (PostWebMessageAsJson): the page's
  // `message` event receives the parsed value. The result is not reported.
  virtual void json_gonder(const std::u16string& json) = 0;

  // Closes the view and releases every runtime reference (web view, then
  // controller, then environment). Safe to call more than once, and before
  // creation finished. After it nothing more is called back into the host: a
  // creation still under way is dropped when it completes.
  virtual void kapat() = 0;
};

// The platform's backend (defined by exactly one backend file of the build).
std::unique_ptr<Gorunum> gorunum_yap();

}  // namespace kv
