// Process-wide state of the shell, one of each, created by the entry. It is
// never destroyed: the windowed process ends with ExitProcess (POSIX: _exit)
// while other threads may still run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "patcher/yama.hpp"
#include "platform/tek_kopya.hpp"

namespace kv {

// The worker thread of the windowed patcher. std::thread has no timed join,
// so the thread raises a flag as its last act and the shutdown polls it.
// UI thread only.
class IsciIpligi {
 public:
  IsciIpligi() = default;
  IsciIpligi(const IsciIpligi&) = delete;
  IsciIpligi& operator=(const IsciIpligi&) = delete;

  // Joins the previous thread, if any, and starts `is` on a new one. False
  // (nothing running) when the thread could not be created.
  bool baslat(std::function<void()> is);
  // Whether a thread was ever started.
  bool basladi() const { return iplik_.joinable(); }
  // Waits at most `ms` for the last thread's work to return; true when it has.
  // The thread is not joined. False at once when none was ever started.
  bool bekle(uint32_t ms);

 private:
  std::thread iplik_;
  std::atomic<bool> bitti_{false};
};

struct Uygulama {
  std::u16string launcher_yolu;  // full path of the running executable
  std::u16string oyun_klasoru;   // the launcher path before its last separator
  // The main window (HWND / GtkWidget*), null when absent. Written by the UI
  // thread only; the message sink reads it on any thread.
  std::atomic<void*> ana_pencere{nullptr};
  // The windowed patcher: created after the window, before it is shown.
  std::unique_ptr<Yama> yama;
  IsciIpligi isci;
  std::thread icerik;  // never joined or waited for
  platform::TekKopya kopya;
};

// The one instance (made on first use, never destroyed).
Uygulama& uygulama();

// The silent start: one update run on this thread with a sink that ignores
// every text; the process's exit code (0 up to date, else 1).
int sessiz_calis(const YamaSecenekleri* secenekler);

}  // namespace kv
