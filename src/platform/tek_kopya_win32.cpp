// Windows backend of the single instance: the named mutex and FindWindowW.
#include <windows.h>

#include <utility>

#include "platform/tek_kopya.hpp"

namespace kv::platform {

namespace {
HANDLE tutamac(intptr_t t) { return reinterpret_cast<HANDLE>(t); }
}  // namespace

KilitSonucu TekKopya::al(uint32_t bekleme_ms) {
  HANDLE h = CreateMutexW(nullptr, TRUE, L"Local\\QorvanLauncher");
  if (h == nullptr) return KilitSonucu::kilit_yok;
  // Read before any other API call can overwrite it: CreateMutexW also succeeds for an existing
  // mutex, and only this code tells the two apart.
  const DWORD hata = GetLastError();
  tutamac_ = reinterpret_cast<intptr_t>(h);
  if (hata != ERROR_ALREADY_EXISTS) {
    sahip_ = true;
    return KilitSonucu::alindi;
  }
  switch (WaitForSingleObject(h, bekleme_ms)) {
    case WAIT_OBJECT_0:
      sahip_ = true;
      return KilitSonucu::alindi;
    // Windows grants ownership here too, so sahip_ must be set or birak would never release the
    // mutex.
    case WAIT_ABANDONED:
      sahip_ = true;
      return KilitSonucu::terk_edildi;
    case WAIT_TIMEOUT:
      return KilitSonucu::zaman_asimi;
    default:
      return KilitSonucu::hata;
  }
}

void TekKopya::birak() {
  // A mutex belongs to a thread, so this must run on the thread that called al.
  if (tutamac_ != -1 && sahip_) ReleaseMutex(tutamac(tutamac_));
  sahip_ = false;
}

void calisani_one_getir() {
  // The cast holds because wchar_t is 16 bits wide on Windows, like char16_t.
  HWND pencere = FindWindowW(reinterpret_cast<const wchar_t*>(PENCERE_SINIFI), nullptr);
  if (pencere == nullptr) return;
  // A minimised window brought forward would stay on the taskbar.
  if (IsIconic(pencere)) ShowWindow(pencere, SW_RESTORE);
  SetForegroundWindow(pencere);
}

}  // namespace kv::platform
