// Process-wide state of the shell and the one start-up and shutdown order of
// both platforms. The platform's entry (giris_win32.cpp, giris_posix.cpp)
// supplies the few steps that really differ through GirisPlatformu.
//
// The state is never destroyed: the windowed process ends (ExitProcess,
// POSIX _exit) while other threads may still run.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "patcher/yama.hpp"
#include "platform/tek_kopya.hpp"
#include "shell/gorunum.hpp"
#include "shell/kancalar.hpp"
#include "shell/kopru.hpp"
#include "shell/pencere.hpp"

namespace kv {

struct Uygulama {
  std::u16string launcher_yolu;  // full path of the running executable
  std::u16string oyun_klasoru;   // the launcher path before its last separator
  // The main window (HWND / GtkWidget*), null when absent. Written by the UI
  // thread only; the bridge's sink reads it on any thread.
  std::atomic<YerelPencere> ana_pencere{nullptr};
  // The windowed patcher: created after the window, before it is shown. Its
  // sink is the bridge's; declared first so that a test's bridge, destroyed
  // before it, joins the worker while the patcher still exists.
  std::unique_ptr<Yama> yama;
  std::unique_ptr<Kopru> kopru;
  std::unique_ptr<Gorunum> gorunum;
  std::unique_ptr<Pencere> pencere;
  platform::TekKopya kopya;
};

// The one instance (made on first use, never destroyed).
Uygulama& uygulama();

// What the start-up needs of the platform, in the order the flow calls it.
class GirisPlatformu {
 public:
  virtual ~GirisPlatformu() = default;

  // Process hardening before anything else (Windows: the DLL search path and
  // termination on heap corruption).
  virtual void sertlestir() = 0;
  // The running executable's full path, read into a YOL_TAMPONU buffer; the
  // returned length is the platform's count (0 on failure, YOL_TAMPONU when
  // truncated). `yol` empty when it could not be converted.
  virtual uint32_t launcher_yolu_oku(std::u16string& yol) = 0;
  // Makes `klasor` the current folder; a failure is tolerated.
  virtual void klasore_gec(const std::u16string& klasor) = 0;
  // Whether the command line asks for the silent run (sessiz_mi on it).
  virtual bool sessiz_istendi() = 0;

  // --- windowed only ---

  // The UI thread's set-up (COM apartment / GTK); false ends with code 2.
  virtual bool arayuz_baslat() = 0;
  // Creates the main window, not yet shown; null ends with code 2.
  virtual YerelPencere pencere_olustur() = 0;
  // From here the window's messages reach `pencere` (before: defaults only).
  virtual void olaylari_bagla(Pencere& pencere) = 0;
  // The web view backend and the hooks the host and the bridge use.
  virtual std::unique_ptr<Gorunum> gorunum_yarat() = 0;
  virtual Kancalar& kancalar() = 0;
  // Shows and paints the window once.
  virtual void goster() = 0;
  // Runs the message loop until the window is gone.
  virtual void dongu() = 0;
  // Ends the process at once with `kod`, nothing torn down. A test's platform
  // may return; the flow then returns `kod`.
  virtual void bitir(int kod) = 0;
};

// The whole start: path, folder, mode, single instance, the old launcher's
// removal, then the silent run or the window. Returns the exit code (the
// windowed run ends through GirisPlatformu::bitir first). `secenekler` null:
// the build-time server and key.
int giris_calis(Uygulama& u, GirisPlatformu& p, const YamaSecenekleri* secenekler,
                const KopruAyarlari* kopru_ayarlari = nullptr);

// The windowed half alone, from the UI set-up to the shutdown: the main
// window, the patcher, the host and the bridge, the loop; then the stop
// request, at most ISCI_BEKLEME_MS for the worker, the lock released, and
// bitir(0). Start-up failures return cikis_baslatilamadi.
int pencereli_calis(Uygulama& u, GirisPlatformu& p, const YamaSecenekleri* secenekler,
                    std::string_view sayfa, const KopruAyarlari* kopru_ayarlari = nullptr);

// The silent start: one update run on this thread with a sink that ignores
// every text; the process's exit code (0 up to date, else 1).
int sessiz_calis(const Uygulama& u, const YamaSecenekleri* secenekler);

}  // namespace kv
