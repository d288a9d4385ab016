#include "shell/pencere_win32.hpp"

#include <memory>
#include <string>
#include <utility>

#include "shell/pencere.hpp"
#include "shell/uygulama.hpp"

namespace kv::win32 {

namespace {

// The host, once the flow has made it; messages before that get the defaults.
Pencere* sahip = nullptr;

}  // namespace

void sahip_bagla(Pencere* s) { sahip = s; }

LRESULT CALLBACK pencere_yordami(HWND pencere, UINT ileti, WPARAM w, LPARAM l) {
  switch (ileti) {
    case WM_CLOSE:
      if (sahip != nullptr) {
        sahip->kapaniyor();
      } else if (uygulama().yama) {
        uygulama().yama->durdur.exchange(true);
      }
      DestroyWindow(pencere);
      return 0;
    case WM_DESTROY:
      if (sahip != nullptr) sahip->yok_edildi();
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      if (sahip != nullptr) sahip->boyut_ayarla(w == SIZE_MINIMIZED);
      return 0;
    case WM_SETFOCUS:
      // Also after Alt+Tab: activation gives the window the focus first.
      if (sahip != nullptr) sahip->odak_geldi();
      return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: the size the system suggests
      // keeps the page's size; WM_SIZE then fits the view.
      const RECT* r = reinterpret_cast<const RECT*>(l);
      SetWindowPos(pencere, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_TIMER:
      if (w != OLUSTURMA_ZAMANLAYICISI) break;
      KillTimer(pencere, OLUSTURMA_ZAMANLAYICISI);
      if (sahip != nullptr) sahip->olusturma_suresi_doldu();
      return 0;
    case WM_ERTELE: {
      std::unique_ptr<std::function<void()>> is(reinterpret_cast<std::function<void()>*>(l));
      if (is && *is) (*is)();
      return 0;
    }
    case WM_GETMINMAXINFO: {
      auto* bilgi = reinterpret_cast<MINMAXINFO*>(l);
      bilgi->ptMinTrackSize.x = EN_KUCUK_GENISLIK;
      bilgi->ptMinTrackSize.y = EN_KUCUK_YUKSEKLIK;
      return 0;
    }
    case WM_ILETI: {
      std::unique_ptr<std::string> metin(reinterpret_cast<std::string*>(l));
      if (sahip != nullptr) sahip->ileti_teslim(std::move(metin));
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(pencere, ileti, w, l);
}

void sonra_yolla(HWND pencere, std::function<void()> is) {
  auto* p = new std::function<void()>(std::move(is));
  if (PostMessageW(pencere, WM_ERTELE, 0, reinterpret_cast<LPARAM>(p))) return;
  std::unique_ptr<std::function<void()>> geri(p);
  (*geri)();
}

}  // namespace kv::win32
