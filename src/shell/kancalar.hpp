// What the window host and the page bridge need of the platform beside the web
// view: the native window's few services, a text posted to the UI thread,
// links and processes. The platform's entry implements it (giris_win32.cpp,
// giris_posix.cpp); the tests use a fake, so that every decision above it is
// tested on both builds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/gorunum.hpp"

namespace kv {

// The caption of the main window and of its message boxes, and the title the
// page is given.
inline constexpr char16_t BASLIK[] = u"Qorvan";

class Kancalar {
 public:
  virtual ~Kancalar() = default;

  // --- UI thread ---

  // A modal error box owned by the main window: caption BASLIK, error icon,
  // one OK button. Returns once the user has dismissed it.
  virtual void mesaj_kutusu(const std::u16string& metin) = 0;
  // Asks the main window to close the way the user does (posts WM_CLOSE):
  // the close happens later, from the message loop.
  virtual void kapat_iste() = 0;
  // Runs `is` on the UI thread from the message loop, once the callback that
  // asked for it has returned: no modal box, nested loop or shell call runs
  // inside a web view handler. In the order asked (Windows: a private window
  // message, or a timer while the queue is full; GTK: an idle callback).
  // Never at once; dropped only when the window is gone.
  virtual void sonra(std::function<void()> is) = 0;
  // The creation deadline: after `ms` the window calls
  // Pencere::olusturma_suresi_doldu once, unless zamanlayici_kaldir came first.
  virtual void zamanlayici_kur(uint32_t ms) = 0;
  virtual void zamanlayici_kaldir() = 0;
  // A millisecond tick (wraps after about 49.7 days).
  virtual uint32_t simdi_ms() = 0;
  // Whether the main window has the keyboard focus now.
  virtual bool odakta_mi() = 0;
  // The main window's client area; false when it cannot be read.
  virtual bool istemci_alani(int& genislik, int& yukseklik) = 0;
  // The user's local application-data folder; false when it is unknown.
  virtual bool yerel_veri_klasoru(std::u16string& klasor) = 0;
  // Opens an already checked link with the user's default handler. The
  // outcome is not reported.
  virtual void baglanti_ac(const std::u16string& url) = 0;
  // Starts `program` with no arguments in the current folder; false when the
  // process could not be created.
  virtual bool surec_baslat(const std::u16string& program) = 0;

  // --- any thread ---

  // Posts one text to the UI thread of `pencere` (WM_ILETI), without waiting.
  // True: the receiver now owns it and hands it to Pencere::ileti_teslim.
  // False (the window is gone, the queue is full): `metin` is freed here.
  virtual bool ileti_yolla(YerelPencere pencere, std::unique_ptr<std::string> metin) = 0;
};

}  // namespace kv
