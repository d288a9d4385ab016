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

// From here the messages reach `sahip`; null (before the flow made it):
// defaults only, and a close raises the windowed patcher's stop request.
void sahip_bagla(Pencere* sahip);

LRESULT CALLBACK pencere_yordami(HWND pencere, UINT ileti, WPARAM w, LPARAM l);

// Posts `is` to `pencere` as WM_ERTELE; where it cannot be posted it runs at
// once.
void sonra_yolla(HWND pencere, std::function<void()> is);

}  // namespace kv::win32
