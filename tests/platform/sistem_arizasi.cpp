// Preloaded into the tests that need it (LD_PRELOAD, set by CTest): fsync on
// a folder fails with the errno value in KV_KLASOR_FSYNC_HATASI while that is
// set, as on file systems that cannot sync folders (EINVAL) or on a failing
// disk (EIO). Every other fsync is the system's.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static Fsync gercek = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  const char* hata = getenv("KV_KLASOR_FSYNC_HATASI");
  struct stat st;
  if (hata != nullptr && *hata != '\0' && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = atoi(hata);
    return -1;
  }
  return gercek(fd);
}
