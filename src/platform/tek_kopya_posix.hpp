// POSIX only: the windowed copy's side of calisani_one_getir. Included by the
// POSIX shell backend alone; Windows finds the window by its class instead.
#pragma once

#include <string>

namespace kv::platform {

// A datagram socket "QorvanLauncher.soket" in the folder of the instance
// lock. Only the lock's owner binds it. Move-only; closes its descriptor.
class OneCagriDinleyici {
 public:
  OneCagriDinleyici() = default;
  ~OneCagriDinleyici();
  OneCagriDinleyici(OneCagriDinleyici&& diger) noexcept;
  OneCagriDinleyici& operator=(OneCagriDinleyici&& diger) noexcept;
  OneCagriDinleyici(const OneCagriDinleyici&) = delete;
  OneCagriDinleyici& operator=(const OneCagriDinleyici&) = delete;

  // Replaces a socket file left by an earlier owner and binds a fresh one,
  // non-blocking. False when the folder or the socket is unusable.
  bool dinle();
  // The descriptor to watch for input; -1 before dinle succeeded.
  int tutamac() const { return fd_; }
  // Reads every waiting datagram; true when at least one came.
  bool cagri_geldi();
  // Stops listening and removes the socket file; call while still owning the
  // instance lock, so that a later copy finds no stale socket.
  void kapat();

 private:
  int fd_ = -1;
  std::string yol_;
};

}  // namespace kv::platform
