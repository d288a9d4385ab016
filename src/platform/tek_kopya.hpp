// One running launcher per logon session.
//
// Windows: the named mutex "Local\QorvanLauncher", and the window class
// PENCERE_SINIFI by which a later copy finds the running one. POSIX: an
// exclusive flock on "QorvanLauncher.kilit" in the user's runtime folder
// ($XDG_RUNTIME_DIR, else /tmp/qorvan-<uid> with mode 0700), and a datagram
// socket "QorvanLauncher.soket" beside it on which a windowed copy listens.
// The decision what to do with each outcome is the shell's (giris.hpp).
#pragma once

#include <cstdint>

namespace kv::platform {

// The class of the launcher's main window (Windows): the shell registers it,
// calisani_one_getir looks for it.
inline constexpr char16_t PENCERE_SINIFI[] = u"KvLauncherPencere";

// What became of the attempt to own the instance lock.
enum class KilitSonucu {
  alindi,       // owned: no other copy held it, or it was released in time
  terk_edildi,  // owned: the previous owner ended without releasing it
  zaman_asimi,  // another copy still holds it after the wait
  hata,         // the wait itself failed
  kilit_yok,    // the lock could not be created at all
};

// The instance lock. Move-only; the handle is deliberately not closed when the
// object ends (the process's end releases it), only `birak` releases.
class TekKopya {
 public:
  TekKopya() = default;
  TekKopya(TekKopya&& diger) noexcept;
  TekKopya& operator=(TekKopya&& diger) noexcept;
  TekKopya(const TekKopya&) = delete;
  TekKopya& operator=(const TekKopya&) = delete;

  // Creates the lock asking for ownership and, when another copy has it,
  // waits at most bekleme_ms for it (Windows: CreateMutexW(initial owner) and
  // WaitForSingleObject after ERROR_ALREADY_EXISTS; POSIX: flock LOCK_NB
  // tried every 10 ms). Call once.
  KilitSonucu al(uint32_t bekleme_ms);

  // Releases ownership (ReleaseMutex / LOCK_UN), if it is owned.
  void birak();

 private:
  intptr_t tutamac_ = -1;
  bool sahip_ = false;
};

// Asks the copy that holds the lock to come to the foreground: FindWindowW
// for the class PENCERE_SINIFI, restored if minimised, and
// SetForegroundWindow; POSIX: one
// datagram to the socket of a windowed copy. Nothing happens when there is no
// such window. Best effort, silent.
void calisani_one_getir();

}  // namespace kv::platform
