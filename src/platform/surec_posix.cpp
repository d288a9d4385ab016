// POSIX backend of process start: posix_spawn with an argument vector, never
// a shell.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "common/metin.hpp"
#include "platform/surec.hpp"

extern char** environ;

namespace kv::platform {

namespace {

// Owns one posix_spawn_file_actions_t.
class DosyaEylemleri {
 public:
  DosyaEylemleri() { hazir_ = posix_spawn_file_actions_init(&eylemler_) == 0; }
  ~DosyaEylemleri() {
    if (hazir_) posix_spawn_file_actions_destroy(&eylemler_);
  }
  DosyaEylemleri(const DosyaEylemleri&) = delete;
  DosyaEylemleri& operator=(const DosyaEylemleri&) = delete;

  bool hazir() const { return hazir_; }
  posix_spawn_file_actions_t* ham() { return &eylemler_; }

 private:
  posix_spawn_file_actions_t eylemler_;
  bool hazir_ = false;
};

// Starts `program` (argv[0]); with `fd` >= 0 the file exec'd is that open
// descriptor, kept open in the child through /proc/self/fd.
bool baslat(const std::u16string& program, const std::u16string& klasor, int fd, uint32_t& kod) {
  const std::string yol = daralt(program);
  const std::string calisma = daralt(klasor);
  if (yol.empty() || (!klasor.empty() && calisma.empty())) {
    kod = EINVAL;
    return false;
  }
  DosyaEylemleri eylemler;
  if (!eylemler.hazir()) {
    kod = ENOMEM;
    return false;
  }
  if (!calisma.empty()) {
    // The folder change happens in the child, so a missing folder is reported
    // as the spawn's own failure.
    int r = posix_spawn_file_actions_addchdir_np(eylemler.ham(), calisma.c_str());
    if (r != 0) {
      kod = static_cast<uint32_t>(r);
      return false;
    }
  }
  std::string calistirilan = yol;
  if (fd >= 0) {
    // dup2 onto itself clears close-on-exec in the child only.
    int r = posix_spawn_file_actions_adddup2(eylemler.ham(), fd, fd);
    if (r != 0) {
      kod = static_cast<uint32_t>(r);
      return false;
    }
    calistirilan = "/proc/self/fd/" + std::to_string(fd);
  }
  char* argv[] = {const_cast<char*>(yol.c_str()), nullptr};
  pid_t pid = 0;
  // glibc reports a failed exec (missing file, no permission, not a program)
  // as the result of posix_spawn itself.
  int r = posix_spawn(&pid, calistirilan.c_str(), eylemler.ham(), nullptr, argv, environ);
  if (r != 0) {
    kod = static_cast<uint32_t>(r);
    return false;
  }
  return true;
}

}  // namespace

bool surec_baslat(const std::u16string& program, const std::u16string& klasor, uint32_t& kod) {
  return baslat(program, klasor, -1, kod);
}

bool surec_baslat(const AcikDosya& dosya, const std::u16string& program,
                  const std::u16string& klasor, uint32_t& kod) {
  if (!dosya.acik()) {
    kod = EBADF;
    return false;
  }
  return baslat(program, klasor, static_cast<int>(dosya.tutamac()), kod);
}

bool kabukla_baslat(const std::u16string&, const std::u16string&, uint32_t& kod) {
  kod = ENOSYS;
  return false;
}

bool baglanti_ac(const std::u16string& url) {
  std::string adres = daralt(url);
  if (adres.empty()) return false;
  char program[] = "xdg-open";
  char* argv[] = {program, adres.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  // xdg-open hands the link to the browser and ends; reap it so that no
  // zombie stays behind for every link opened.
  try {
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
  }
  return true;
}

}  // namespace kv::platform
