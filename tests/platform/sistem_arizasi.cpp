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
//   KV_ACILISTA_HATA=<path>  and  KV_ACILISTA_HATA_KODU=<errno>  an open of
//       <path> fails with that value without reaching the system, as when
//       descriptors run out (EMFILE, ENFILE) at that moment.
//   KV_TASIMA_HATASI=<path>  a rename onto <path> (rename, or renameat
//       naming it inside a folder) fails with EBUSY, as a replace that the
//       system refuses (on Windows, a target the game holds open).
//   KV_FSYNC_GECIKMESI_MS=<ms>  every fsync of a regular file waits that long
//       first: a slow disk, which lets flushes fall behind.
//   KV_SISTEM_KAYDI=<file>  appends a line to <file> for each fsync of a
//       folder ("fsync <folder>") and each rename ("rename <from> <to>", as
//       the caller named them, inside its folder for renameat), in the order
//       made: what reaches the disk before what.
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

// The path of what is open as `fd`, or empty.
std::string fd_yolu(int fd) {
  char baglanti[64];
  snprintf(baglanti, sizeof baglanti, "/proc/self/fd/%d", fd);
  char yol[4096];
  ssize_t n = readlink(baglanti, yol, sizeof yol - 1);
  return n <= 0 ? std::string() : std::string(yol, static_cast<size_t>(n));
}

// The path of `ad` inside the folder open as `klasor` (AT_FDCWD: as given).
std::string tam(int klasor, const char* ad) {
  if (ad[0] == '/' || klasor == AT_FDCWD) return ad;
  const std::string yol = fd_yolu(klasor);
  return yol.empty() ? std::string(ad) : yol + "/" + ad;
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

// True (errno set) when the open of `ad` inside `klasor` is to fail.
bool belki_hata(int klasor, const char* ad) {
  const char* yol = getenv("KV_ACILISTA_HATA");
  const char* kod = getenv("KV_ACILISTA_HATA_KODU");
  if (yol == nullptr || kod == nullptr || *yol == '\0' || tam(klasor, ad) != yol) return false;
  errno = atoi(kod);
  return true;
}

void kaydet(const std::string& satir) {
  const char* dosya = getenv("KV_SISTEM_KAYDI");
  if (dosya == nullptr || *dosya == '\0') return;
  static auto asil = gercek<int (*)(const char*, int, ...)>("open");
  const int fd = asil(dosya, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string s = satir + "\n";
  ssize_t n = write(fd, s.data(), s.size());
  (void)n;
  close(fd);
}

bool tasima_hatasi(int klasor, const char* hedef) {
  const char* yol = getenv("KV_TASIMA_HATASI");
  if (yol == nullptr || *yol == '\0' || tam(klasor, hedef) != yol) return false;
  errno = EBUSY;
  return true;
}

mode_t kip_al(int bayrak, va_list& v) {
  return (bayrak & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(v, int)) : 0;
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto asil = gercek<int (*)(int)>("fsync");
  struct stat st;
  if (fstat(fd, &st) != 0) return asil(fd);
  if (S_ISDIR(st.st_mode)) {
    const char* hata = getenv("KV_KLASOR_FSYNC_HATASI");
    if (hata != nullptr && *hata != '\0') {
      errno = atoi(hata);
      return -1;
    }
    kaydet("fsync " + fd_yolu(fd));
  } else if (S_ISREG(st.st_mode)) {
    const char* gecikme = getenv("KV_FSYNC_GECIKMESI_MS");
    if (gecikme != nullptr && *gecikme != '\0')
      usleep(static_cast<useconds_t>(atoi(gecikme)) * 1000);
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
  if (belki_hata(AT_FDCWD, yol)) return -1;
  return asil(yol, bayrak, kip);
}

extern "C" int open64(const char* yol, int bayrak, ...) {
  static auto asil = gercek<int (*)(const char*, int, ...)>("open64");
  va_list v;
  va_start(v, bayrak);
  const mode_t kip = kip_al(bayrak, v);
  va_end(v);
  belki_bagla(AT_FDCWD, yol);
  if (belki_hata(AT_FDCWD, yol)) return -1;
  return asil(yol, bayrak, kip);
}

extern "C" int openat(int klasor, const char* yol, int bayrak, ...) {
  static auto asil = gercek<int (*)(int, const char*, int, ...)>("openat");
  va_list v;
  va_start(v, bayrak);
  const mode_t kip = kip_al(bayrak, v);
  va_end(v);
  belki_bagla(klasor, yol);
  if (belki_hata(klasor, yol)) return -1;
  return asil(klasor, yol, bayrak, kip);
}

extern "C" int openat64(int klasor, const char* yol, int bayrak, ...) {
  static auto asil = gercek<int (*)(int, const char*, int, ...)>("openat64");
  va_list v;
  va_start(v, bayrak);
  const mode_t kip = kip_al(bayrak, v);
  va_end(v);
  belki_bagla(klasor, yol);
  if (belki_hata(klasor, yol)) return -1;
  return asil(klasor, yol, bayrak, kip);
}

extern "C" int rename(const char* eski, const char* yeni) {
  static auto asil = gercek<int (*)(const char*, const char*)>("rename");
  if (tasima_hatasi(AT_FDCWD, yeni)) return -1;
  const int r = asil(eski, yeni);
  if (r == 0) kaydet(std::string("rename ") + eski + " " + yeni);
  return r;
}

extern "C" int renameat(int eski_klasor, const char* eski, int yeni_klasor, const char* yeni) {
  static auto asil = gercek<int (*)(int, const char*, int, const char*)>("renameat");
  if (tasima_hatasi(yeni_klasor, yeni)) return -1;
  const int r = asil(eski_klasor, eski, yeni_klasor, yeni);
  if (r == 0) kaydet("rename " + tam(eski_klasor, eski) + " " + tam(yeni_klasor, yeni));
  return r;
}
