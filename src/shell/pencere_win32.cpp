#include "shell/pencere_win32.hpp"

#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "shell/pencere.hpp"
#include "shell/uygulama.hpp"

namespace kv::win32 {

namespace {

// The host, once the flow has made it; messages before that get the defaults.
Pencere* sahip = nullptr;

DpiFn dpi_oku = GetDpiForWindow;

// Tasks a full queue did not take, in the order asked; UI thread only.
std::deque<std::function<void()>> bekleyenler;

void bekleyenleri_calistir() {
  // Tasks these queue again go behind them, through the queue.
  std::deque<std::function<void()>> sira = std::move(bekleyenler);
  bekleyenler.clear();
  for (auto& is : sira)
    if (is) is();
}

// The stop request when there is no host yet.
void durdur_iste() {
  if (sahip != nullptr) {
    sahip->kapaniyor();
  } else if (uygulama().yama) {
    uygulama().yama->durdur.exchange(true);
  }
}

}  // namespace

void sahip_bagla(Pencere* s) { sahip = s; }

void dpi_kaynagi(DpiFn fn) { dpi_oku = fn != nullptr ? fn : GetDpiForWindow; }

Dikdortgen ilk_yerlesim(UINT dpi) {
  RECT dis{0, 0, MulDiv(1280, static_cast<int>(dpi), 96), MulDiv(720, static_cast<int>(dpi), 96)};
  AdjustWindowRectExForDpi(&dis, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  return pencere_yerlesimi(dis.right - dis.left, dis.bottom - dis.top,
                           GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

void ilk_boyut(HWND pencere) {
  const Dikdortgen yer = ilk_yerlesim(dpi_oku(pencere));
  SetWindowPos(pencere, nullptr, yer.x, yer.y, yer.genislik, yer.yukseklik,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK pencere_yordami(HWND pencere, UINT ileti, WPARAM w, LPARAM l) {
  switch (ileti) {
    case WM_CLOSE:
      durdur_iste();
      DestroyWindow(pencere);
      return 0;
    case WM_DESTROY:
      if (sahip != nullptr) sahip->yok_edildi();
      // Nothing of the host's is run once it is gone.
      KillTimer(pencere, ERTELEME_ZAMANLAYICISI);
      bekleyenler.clear();
      PostQuitMessage(0);
      return 0;
    case WM_QUERYENDSESSION:
      if (sahip != nullptr) sahip->oturum_sonu_soruldu();
      return TRUE;
    case WM_ENDSESSION:
      // The processes of the session, the view's among them, may be ended
      // from here on: the run stops and the window goes as on a close.
      if (sahip != nullptr) {
        sahip->oturum_sonu(w != FALSE);
      } else if (w != FALSE) {
        durdur_iste();
      }
      if (w != FALSE) DestroyWindow(pencere);
      return 0;
    case WM_SIZE:
      if (sahip != nullptr) sahip->boyut_ayarla(w == SIZE_MINIMIZED);
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (sahip != nullptr) sahip->tasindi();
      break;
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
      if (w == ERTELEME_ZAMANLAYICISI) {
        KillTimer(pencere, ERTELEME_ZAMANLAYICISI);
        bekleyenleri_calistir();
        return 0;
      }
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
      // In the pixels of the monitor the window is on: the same size of page
      // at every scale.
      auto* bilgi = reinterpret_cast<MINMAXINFO*>(l);
      const int dpi = static_cast<int>(dpi_oku(pencere));
      if (dpi > 0) {
        bilgi->ptMinTrackSize.x = MulDiv(EN_KUCUK_GENISLIK, dpi, 96);
        bilgi->ptMinTrackSize.y = MulDiv(EN_KUCUK_YUKSEKLIK, dpi, 96);
      } else {
        bilgi->ptMinTrackSize.x = EN_KUCUK_GENISLIK;
        bilgi->ptMinTrackSize.y = EN_KUCUK_YUKSEKLIK;
      }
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

void sonra_yolla(HWND pencere, std::function<void()> is, YollaFn yolla) {
  // Behind the tasks already waiting, so that the order holds.
  if (bekleyenler.empty()) {
    auto* p = new std::function<void()>(std::move(is));
    if (yolla(pencere, WM_ERTELE, 0, reinterpret_cast<LPARAM>(p))) return;
    std::unique_ptr<std::function<void()>> geri(p);
    is = std::move(*geri);
  }
  // A timer needs no room in the queue. Without a window there is nobody to
  // run it for.
  if (!IsWindow(pencere)) return;
  bekleyenler.push_back(std::move(is));
  SetTimer(pencere, ERTELEME_ZAMANLAYICISI, ERTELEME_ARASI_MS, nullptr);
}

}  // namespace kv::win32
