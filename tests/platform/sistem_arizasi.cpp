// Preloaded into the tests that name it (LD_PRELOAD, set by CTest): faults of
// system calls that a test cannot cause by itself, each active only while the
// test sets its variable.
//   KV_KLASOR_FSYNC_HATASI=<errno>  fsync on a folder fails with that value,
//       as on file systems that cannot sync folders (EINVAL) or on a failing
//       disk (EIO). Every other fsync is the system's.
//   KV_ACILISTA_BAGLA=<path>  and  KV_ACILISTA_HEDEF=<target>  just before
//       an open of <path> (open, or openat naming it inside a folder), the
//       name is replaced by a symbolic link to <target>: a swap that no check
//       made before the open can see.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

template <typename F>
F gercek(const char* ad) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, ad));
}

// The path of `ad` inside the folder open as `klasor` (AT_FDCWD: as given).
std::string tam(int klasor, const char* ad) {
  if (ad[0] == '/' || klasor == AT_FDCWD) return ad;
  char baglanti[64];
  snprintf(baglanti, sizeof baglanti, "/proc/self/fd/%d", klasor);
  char yol[4096];
  ssize_t n = readlink(baglanti, yol, sizeof yol - 1);
  if (n <= 0) return ad;
  return std::string(yol, static_cast<size_t>(n)) + "/" + ad;
}

void belki_bagla(int klasor, const char* ad) {
  const char* yol = getenv("KV_ACILISTA_BAGLA");
  const char* hedef = getenv("KV_ACILISTA_HEDEF");
  if (yol == nullptr || hedef == nullptr || *yol == '\0' || tam(klasor, ad) != yol) return;
  struct stat st;
  if (lstat(yol, &st) == 0 && S_ISLNK(st.st_mode)) return;
  unlink(yol);
  symlink(hedef, yol);
}

mode_t kip_al(int bayrak, va_list& v) {
  return (bayrak & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(v, int)) : 0;
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto asil = gercek<int (*)(int)>("fsync");
  const char* hata = getenv("KV_KLASOR_FSYNC_HATASI");
  struct stat st;
  if (hata != nullptr && *hata != '\0' && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = atoi(hata);
    return -1;
  }
  return asil(fd);
}

extern "C" int open(const char* yol, int bayrak, ...) {
  static auto asil = gercek<int (*)(const char*, int, ...)>("open");
  va_list v;
  va_start(v, bayrak);
  const mode_t kip = kip_al(bayrak, v);
  va_end(v);
  belki_bagla(AT_FDCWD, yol);
  return asil(yol, bayrak, kip);
}

extern "C" int open64(const char* yol, int bayrak, ...) {
  static auto asil = gercek<int (*)(const char*, int, ...)>("open64");
  va_list v;
  va_start(v, bayrak);
  const mode_t kip = kip_al(bayrak, v);
  va_end(v);
  belki_bagla(AT_FDCWD, yol);
  return asil(yol, bayrak, kip);
}

extern "C" int openat(int klasor, const char* yol, int bayrak, ...) {
  static auto asil = gercek<int (*)(int, const char*, int, ...)>("openat");
  va_list v;
  va_start(v, bayrak);
  const mode_t kip = kip_al(bayrak, v);
  va_end(v);
  belki_bagla(klasor, yol);
  return asil(klasor, yol, bayrak, kip);
}

extern "C" int openat64(int klasor, const char* yol, int bayrak, ...) {
  static auto asil = gercek<int (*)(int, const char*, int, ...)>("openat64");
  va_list v;
  va_start(v, bayrak);
  const mode_t kip = kip_al(bayrak, v);
  va_end(v);
  belki_bagla(klasor, yol);
  return asil(klasor, yol, bayrak, kip);
}
