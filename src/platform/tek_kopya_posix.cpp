// POSIX backend of the single instance: an exclusive flock in the user's
// runtime folder, and a datagram socket beside it for "come to the front".
#include "platform/tek_kopya_posix.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/tek_kopya.hpp"

namespace kv::platform {

namespace {

// The per-session folder: $XDG_RUNTIME_DIR when it is an absolute path, else
// /tmp/qorvan-<uid>, which must be our own folder with no access for others
// (another user could otherwise hold or fake our lock). Empty when unusable.
std::string calisma_klasoru() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  std::string yol = "/tmp/qorvan-" + std::to_string(geteuid());
  if (mkdir(yol.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (lstat(yol.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0)
    return {};
  return yol;
}

bool soket_adresi(sockaddr_un& adres) {
  std::string klasor = calisma_klasoru();
  if (klasor.empty()) return false;
  std::string yol = klasor + "/QorvanLauncher.soket";
  if (yol.size() >= sizeof(adres.sun_path)) return false;
  std::memset(&adres, 0, sizeof(adres));
  adres.sun_family = AF_UNIX;
  std::memcpy(adres.sun_path, yol.c_str(), yol.size() + 1);
  return true;
}

uint64_t simdi_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

}  // namespace

KilitSonucu TekKopya::al(uint32_t bekleme_ms) {
  std::string klasor = calisma_klasoru();
  if (klasor.empty()) return KilitSonucu::kilit_yok;
  // Close-on-exec: a game or a relaunched copy must not inherit the lock.
  int fd = open((klasor + "/QorvanLauncher.kilit").c_str(),
                O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return KilitSonucu::kilit_yok;
  tutamac_ = fd;
  const uint64_t son = simdi_ms() + bekleme_ms;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      sahip_ = true;
      return KilitSonucu::alindi;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return KilitSonucu::hata;
    const uint64_t su_an = simdi_ms();
    if (su_an >= son) return KilitSonucu::zaman_asimi;
    const uint64_t kalan = son - su_an;
    timespec adim{0, static_cast<long>((kalan < 10 ? kalan : 10) * 1000000)};
    nanosleep(&adim, nullptr);
  }
}

void TekKopya::birak() {
  if (tutamac_ != -1 && sahip_) flock(static_cast<int>(tutamac_), LOCK_UN);
  sahip_ = false;
}

void calisani_one_getir() {
  sockaddr_un adres{};
  if (!soket_adresi(adres)) return;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const char bayt = '1';
  sendto(fd, &bayt, 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&adres), sizeof(adres));
  close(fd);
}

OneCagriDinleyici::~OneCagriDinleyici() {
  if (fd_ >= 0) close(fd_);
}

OneCagriDinleyici::OneCagriDinleyici(OneCagriDinleyici&& diger) noexcept
    : fd_(std::exchange(diger.fd_, -1)), yol_(std::move(diger.yol_)) {}

OneCagriDinleyici& OneCagriDinleyici::operator=(OneCagriDinleyici&& diger) noexcept {
  if (this != &diger) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(diger.fd_, -1);
    yol_ = std::move(diger.yol_);
  }
  return *this;
}

bool OneCagriDinleyici::dinle() {
  sockaddr_un adres{};
  if (!soket_adresi(adres)) return false;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // The caller owns the instance lock, so a socket file here is a stale one.
  unlink(adres.sun_path);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&adres), sizeof(adres)) != 0) {
    close(fd);
    return false;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  yol_ = adres.sun_path;
  return true;
}

void OneCagriDinleyici::kapat() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(yol_.c_str());
}

bool OneCagriDinleyici::cagri_geldi() {
  if (fd_ < 0) return false;
  bool geldi = false;
  char tampon[16];
  while (recv(fd_, tampon, sizeof(tampon), MSG_DONTWAIT) >= 0) geldi = true;
  return geldi;
}

}  // namespace kv::platform
