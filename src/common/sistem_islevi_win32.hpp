// Entries of a Windows library that is not a KnownDLL (winhttp.dll,
// bcrypt.dll), taken from the system folder at first use instead of being
// imported. An import of such a library is looked up in the program's own
// folder before the system's, at load time, before the process can restrict
// its search path: a file of that name beside the launcher (in the game
// folder, in a downloads folder) would be loaded into it. Windows backends
// only.
//
// KV_SISTEM_ISLEVI(dll, ad, hata) declares, in the enclosing namespace, an
// object named like the entry `ad` and called exactly like it, which hides
// the import library's declaration from the code of that namespace. When the
// library or the entry cannot be had, a call returns `hata` (with
// ERROR_MOD_NOT_FOUND as the last error), as a failing call of the entry
// would. Any thread.
#pragma once

#include <windows.h>

#include <atomic>

namespace kv {

template <class F, auto Hata>
class SistemIslevi;

template <class R, class... A, auto Hata>
class SistemIslevi<R (*)(A...), Hata> {
 public:
  constexpr SistemIslevi(const wchar_t* dll, const char* ad) : dll_(dll), ad_(ad) {}
  SistemIslevi(const SistemIslevi&) = delete;
  SistemIslevi& operator=(const SistemIslevi&) = delete;

  R operator()(A... a) const {
    void* f = fn_.load(std::memory_order_acquire);
    if (f == nullptr) {
      // Two threads may both look it up; they find the same entry. The
      // library stays loaded for the process.
      HMODULE m = LoadLibraryExW(dll_, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
      if (m != nullptr) f = reinterpret_cast<void*>(GetProcAddress(m, ad_));
      if (f == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return static_cast<R>(Hata);
      }
      fn_.store(f, std::memory_order_release);
    }
    return reinterpret_cast<R (*)(A...)>(f)(a...);
  }

 private:
  const wchar_t* const dll_;
  const char* const ad_;
  mutable std::atomic<void*> fn_{nullptr};
};

}  // namespace kv

#define KV_SISTEM_ISLEVI(dll, ad, hata) \
  inline ::kv::SistemIslevi<decltype(&::ad), hata> ad { dll, #ad }
