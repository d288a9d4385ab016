// The main window's procedure on Windows: each window message mapped to the
// host (Pencere), and the private messages that carry texts and deferred work
// to the UI thread. In the shell library, so that its tests send it real
// messages under Wine; the entry (giris_win32.cpp) registers it with the
// window class.
//
// Threads: the procedure and sahip_bagla on the UI thread; the messages may
// be posted from any thread.
#pragma once

#include <windows.h>

#include <functional>

#include "shell/giris.hpp"

namespace kv {
class Pencere;
}

namespace kv::win32 {

// One heap-allocated UTF-8 text (lParam, a std::string) for the page; the
// procedure owns and frees it.
inline constexpr UINT WM_ILETI = WM_APP + 1;
// One heap-allocated task (lParam, a std::function) the host asked to run
// after the runtime's handler returned; the procedure runs and frees it.
inline constexpr UINT WM_ERTELE = WM_APP + 2;
// The creation deadline's timer (WM_TIMER's wParam).
inline constexpr UINT_PTR OLUSTURMA_ZAMANLAYICISI = 1;
// The timer that runs deferred tasks a full queue would not take.
inline constexpr UINT_PTR ERTELEME_ZAMANLAYICISI = 2;
inline constexpr UINT ERTELEME_ARASI_MS = 10;

// From here the messages reach `sahip`; null (before the flow made it):
// defaults only, and a close raises the windowed patcher's stop request.
void sahip_bagla(Pencere* sahip);

LRESULT CALLBACK pencere_yordami(HWND pencere, UINT ileti, WPARAM w, LPARAM l);

// The DPI of the monitor a window is on: GetDpiForWindow. A test puts another
// function in its place (Wine gives every monitor the system's DPI); null
// puts GetDpiForWindow back.
using DpiFn = UINT(WINAPI*)(HWND);
void dpi_kaynagi(DpiFn fn);

// The first outer rectangle of the main window at `dpi`: 1280 x 720 client
// pixels at 96 DPI, scaled, with that DPI's frame, centred on the primary
// screen and cut to it (pencere_yerlesimi).
Dikdortgen ilk_yerlesim(UINT dpi);
// Sizes and places a new main window so by the DPI of the monitor it is on.
void ilk_boyut(HWND pencere);

// Posts `is` to `pencere` as WM_ERTELE, to run from the loop after the
// caller returned. Where it cannot be posted (the queue is full) it waits in
// order, with every later task, for a timer (ERTELEME_ZAMANLAYICISI) to run
// it from the loop; never at once. Dropped when the window is gone. UI
// thread. `yolla` is PostMessageW but in tests.
using YollaFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
void sonra_yolla(HWND pencere, std::function<void()> is, YollaFn yolla = PostMessageW);

}  // namespace kv::win32
