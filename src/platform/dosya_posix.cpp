// POSIX backend of the file layer. What a Windows call means here:
//
//   MoveFileExW with REPLACE_EXISTING and WRITE_THROUGH
//                                  fsync the file, rename(2), fsync the folder
//   FlushFileBuffers               fsync
//   FILE_ATTRIBUTE_REPARSE_POINT   a symbolic link (lstat), or a folder on
//                                  another device than its parent
//   sharing modes of CreateFileW   none (advisory only): not emulated
//   extended-length path "\\?\"    the absolute path itself; separator '/'
//
// A replacing move without WRITE_THROUGH is made durable the same way, so
// that no replaced name can point at data not yet on disk. A move without
// REPLACE_EXISTING must not replace: renameat2 with RENAME_NOREPLACE, or
// link(2) + unlink(2) where the file system lacks it.
// A folder that is the root of a mount (statx's mount-root attribute) counts
// as a mount point even on the same device, as a bind mount is.
// CreateFileW opens no folder without a backup flag, so an open here refuses
// anything that is not a regular file, without blocking on a FIFO.
// The folder-relative calls work on descriptors: openat, renameat, unlinkat,
// each with the name alone and never following a link at it.
// A folder's fsync after a rename fails with EINVAL where the file system
// cannot sync folders; the rename itself has happened and is reported so.
// With tasi_klasor_sonra that fsync is BekleyenKlasorler's, once per folder.
// A folder's seek penalty is the `rotational` flag that sysfs shows for its
// block device; a partition has none of its own, its disk's is one folder up.
// Paths arrive as UTF-16 and are converted with daralt; a path holding a NUL
// or an unpaired surrogate would name another file and is refused.
// A held folder keeps only its own descriptor: the folders above it are
// closed as the walk goes down, so that what is held does not grow with the
// depth of a path.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "common/metin.hpp"
#include "platform/dosya.hpp"
#include "platform/dosya_ic.hpp"

namespace kv::platform {

namespace {

thread_local uint32_t son_hata_kodu = 0;

// Records errno as the calling thread's last failure.
bool basarisiz() {
  son_hata_kodu = static_cast<uint32_t>(errno);
  return false;
}

bool basarisiz(int kod) {
  errno = kod;
  return basarisiz();
}

// No descriptor left, for the process or the system.
bool tukenme_kodu(int kod) { return kod == EMFILE || kod == ENFILE; }

// The path as bytes for the system, or false when no byte string names it.
bool yerel_yol(const std::u16string& yol, std::string& cikti) {
  for (size_t i = 0; i < yol.size(); ++i) {
    char16_t c = yol[i];
    if (c == 0) return basarisiz(EINVAL);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < yol.size() && yol[i + 1] >= 0xDC00 &&
        yol[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return basarisiz(EILSEQ);
    }
  }
  if (yol.empty()) return basarisiz(ENOENT);
  cikti = daralt(yol);
  return true;
}

// A descriptor that closes itself.
class Tanitici {
 public:
  explicit Tanitici(int fd) : fd_(fd) {}
  ~Tanitici() {
    if (fd_ >= 0) ::close(fd_);
  }
  Tanitici(const Tanitici&) = delete;
  Tanitici& operator=(const Tanitici&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool fsync_yol(const std::string& yol, int bayrak) {
  Tanitici t(::open(yol.c_str(), O_RDONLY | O_CLOEXEC | bayrak));
  if (t.fd() < 0) return basarisiz();
  if (::fsync(t.fd()) != 0) return basarisiz();
  return true;
}

// After a rename that happened: the folder's fsync, for *kalici only. A file
// system that cannot sync folders (EINVAL) makes no promise to break.
void klasor_kalici(int fd, bool* kalici) {
  bool oldu = ::fsync(fd) == 0 || errno == EINVAL;
  if (!oldu) basarisiz();
  if (kalici != nullptr && !oldu) *kalici = false;
}

void klasor_kalici(const std::string& yol, bool* kalici) {
  Tanitici t(::open(yol.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (t.fd() < 0) {
    basarisiz();
    if (kalici != nullptr) *kalici = false;
    return;
  }
  klasor_kalici(t.fd(), kalici);
}

std::string ust_klasor(const std::string& yol) {
  size_t son = yol.find_last_of('/');
  if (son == std::string::npos) return ".";
  if (son == 0) return "/";
  return yol.substr(0, son);
}

bool yeniden_adlandir_degistirmeden(const std::string& kaynak, const std::string& hedef) {
  if (::renameat2(AT_FDCWD, kaynak.c_str(), AT_FDCWD, hedef.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return basarisiz();
  // No RENAME_NOREPLACE on this file system: link refuses an existing name.
  if (::link(kaynak.c_str(), hedef.c_str()) != 0) return basarisiz();
  if (::unlink(kaynak.c_str()) != 0) {
    int kod = errno;
    ::unlink(hedef.c_str());
    return basarisiz(kod);
  }
  return true;
}

// A folder at the root of a mount, seen through its open descriptor and its
// parent's.
bool baglama_koku_fd(int fd, int ust_fd) {
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH, 0, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
      (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return true;
  }
#endif
  struct stat st, ust;
  if (::fstat(fd, &st) != 0 || ::fstat(ust_fd, &ust) != 0) return true;
  return ust.st_dev != st.st_dev;
}

bool baglama_koku(const std::string& yol, const struct stat& st) {
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx sx;
  if (::statx(AT_FDCWD, yol.c_str(), AT_SYMLINK_NOFOLLOW, 0, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
      (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return true;
  }
#endif
  struct stat ust;
  if (::stat((yol + "/..").c_str(), &ust) != 0) return false;
  return ust.st_dev != st.st_dev;
}

// Every file that is put in place is flushed before its rename. Starting the
// write-back of each finished 8 MiB while the rest still arrives lets the
// disk work alongside the download, so that the flush at the end waits only
// for the tail. A hint only: its failure changes nothing.
void yazma_geri_basla(int fd, uint64_t yazilan) {
#ifdef __linux__
  constexpr uint64_t PARCA = 8u << 20;
  const off_t son = ::lseek(fd, 0, SEEK_CUR);
  if (son < 0) return;
  const uint64_t bitis = static_cast<uint64_t>(son);
  const uint64_t bas = bitis - std::min(bitis, yazilan);
  if (bas / PARCA == bitis / PARCA) return;
  const uint64_t parca_sonu = bitis / PARCA * PARCA;
  ::sync_file_range(fd, static_cast<off_t>(parca_sonu - PARCA), static_cast<off_t>(PARCA),
                    SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)yazilan;
#endif
}

}  // namespace

void AcikDosya::kapat() {
  if (tutamac_ != -1) {
    ::close(static_cast<int>(tutamac_));
    tutamac_ = -1;
  }
}

bool AcikDosya::boyut(uint64_t& bayt) {
  struct stat st;
  if (::fstat(static_cast<int>(tutamac_), &st) != 0) return basarisiz();
  bayt = static_cast<uint64_t>(st.st_size);
  return true;
}

bool AcikDosya::oku(void* tampon, uint32_t n, uint32_t& okunan) {
  ssize_t r;
  do {
    r = ::read(static_cast<int>(tutamac_), tampon, n);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return basarisiz();
  okunan = static_cast<uint32_t>(r);
  return true;
}

bool AcikDosya::yaz(const void* veri, uint32_t n, uint32_t& yazilan) {
  ssize_t r;
  do {
    r = ::write(static_cast<int>(tutamac_), veri, n);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return basarisiz();
  yazilan = static_cast<uint32_t>(r);
  yazma_geri_basla(static_cast<int>(tutamac_), static_cast<uint64_t>(r));
  return true;
}

bool AcikDosya::konum(uint64_t bayt) {
  if (bayt > static_cast<uint64_t>(INT64_MAX)) return basarisiz(EINVAL);
  if (::lseek(static_cast<int>(tutamac_), static_cast<off_t>(bayt), SEEK_SET) < 0) {
    return basarisiz();
  }
  return true;
}

bool AcikDosya::sonu_burasi() {
  int fd = static_cast<int>(tutamac_);
  off_t burasi = ::lseek(fd, 0, SEEK_CUR);
  if (burasi < 0 || ::ftruncate(fd, burasi) != 0) return basarisiz();
  return true;
}

bool AcikDosya::diske_yaz() {
  if (::fsync(static_cast<int>(tutamac_)) != 0) return basarisiz();
  return true;
}

void AcikDosya::yazmaya_basla() {
#ifdef __linux__
  ::sync_file_range(static_cast<int>(tutamac_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool AcikDosya::kimlik(uint64_t& aygit, uint64_t& dugum) {
  struct stat st;
  if (::fstat(static_cast<int>(tutamac_), &st) != 0) return basarisiz();
  aygit = static_cast<uint64_t>(st.st_dev);
  dugum = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool AcikDosya::kip_ayarla(bool calistirilabilir) {
  if (::fchmod(static_cast<int>(tutamac_), calistirilabilir ? 0755 : 0644) != 0) return basarisiz();
  return true;
}

namespace {

int acilis_bayragi(Acilis kip) {
  int bayrak = O_CLOEXEC | O_NONBLOCK;
  switch (kip) {
    case Acilis::okuma:
    case Acilis::okuma_sirali:
      bayrak |= O_RDONLY;
      break;
    case Acilis::okuma_yazma:
      bayrak |= O_RDWR | O_CREAT;
      break;
    case Acilis::yazma_yeni:
      bayrak |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Acilis::ekleme:
      bayrak |= O_WRONLY | O_APPEND | O_CREAT;
      break;
    case Acilis::ekleme_bastan:
      bayrak |= O_WRONLY | O_APPEND | O_CREAT | O_TRUNC;
      break;
  }
  return bayrak;
}

// What the open gave: only a regular file is kept, in blocking mode.
AcikDosya acilan(int fd, Acilis kip) {
  if (fd < 0) {
    basarisiz();
    return {};
  }
  AcikDosya dosya(static_cast<intptr_t>(fd));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    basarisiz();
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    basarisiz(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
    return {};
  }
  // O_NONBLOCK was only for the open; regular files ignore it, but clear it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (kip == Acilis::okuma_sirali) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return dosya;
}

// One name inside a folder: no separator, not "." or "..".
bool tek_ad(std::u16string_view ad, std::string& cikti) {
  if (ad.empty() || ad == u"." || ad == u".." || ad.find(u'/') != std::u16string_view::npos) {
    return basarisiz(EINVAL);
  }
  return yerel_yol(std::u16string(ad), cikti);
}

int klasor_fd(const AcikKlasor& k) {
  return k.acik() ? static_cast<int>(k.tutamaclar_.back()) : -1;
}

// Opens `ad` inside `klasor` (AT_FDCWD: `ad` is a path) without following a
// link at it. A writing mode never writes through a hard link: a file with
// other names is unlinked here and a new one created exclusively, and the
// truncating modes cut only after that look.
AcikDosya baglantisiz_ac(int klasor, const char* ad, Acilis kip) {
  int bayrak = acilis_bayragi(kip) | O_NOFOLLOW;
  const bool kes = (bayrak & O_TRUNC) != 0;
  bayrak &= ~O_TRUNC;
  AcikDosya dosya = acilan(::openat(klasor, ad, bayrak, 0666), kip);
  if (!dosya.acik() || !ic::yazar(kip)) return dosya;
  const int fd = static_cast<int>(dosya.tutamac());
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    basarisiz();
    return {};
  }
  if (st.st_nlink > 1) {
    dosya.kapat();
    if (::unlinkat(klasor, ad, 0) != 0) {
      basarisiz();
      return {};
    }
    return acilan(::openat(klasor, ad, bayrak | O_CREAT | O_EXCL, 0666), kip);
  }
  if (kes && ::ftruncate(fd, 0) != 0) {
    basarisiz();
    return {};
  }
  return dosya;
}

}  // namespace

AcikDosya ac(const std::u16string& yol, Acilis kip) {
  std::string y;
  if (!yerel_yol(yol, y)) return {};
  return acilan(::open(y.c_str(), acilis_bayragi(kip), 0666), kip);
}

AcikDosya ac_baglantisiz(const std::u16string& yol, Acilis kip) {
  std::string y;
  if (!yerel_yol(yol, y)) return {};
  return baglantisiz_ac(AT_FDCWD, y.c_str(), kip);
}

void AcikKlasor::kapat() {
  for (intptr_t t : tutamaclar_) ::close(static_cast<int>(t));
  tutamaclar_.clear();
}

bool ic::kok_ac(const std::u16string& kok, AcikKlasor& k) {
  std::string y;
  if (!yerel_yol(kok, y)) return false;
  int fd = ::open(y.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    basarisiz();
    return false;
  }
  k.tutamaclar_.push_back(fd);
  k.yol_ = kok;
  return true;
}

bool ic::alt_ac(AcikKlasor& k, std::u16string_view parca, bool olustur, bool* eksik,
                bool& olusturdu) {
  olusturdu = false;
  std::string ad;
  if (!tek_ad(parca, ad)) return false;
  const int ust = klasor_fd(k);
  constexpr int BAYRAK = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int alt = ::openat(ust, ad.c_str(), BAYRAK);
  if (alt < 0 && errno == ENOENT && olustur) {
    if (::mkdirat(ust, ad.c_str(), 0755) == 0) {
      olusturdu = true;
    } else if (errno != EEXIST) {
      basarisiz();
      return false;
    }
    alt = ::openat(ust, ad.c_str(), BAYRAK);
  }
  if (alt < 0) {
    // O_NOFOLLOW refuses a link with ELOOP, O_DIRECTORY anything else with
    // ENOTDIR; a shortage of descriptors says nothing of the path; other
    // failures are a component that is not there for us.
    if (eksik != nullptr && errno != ELOOP && errno != ENOTDIR && !tukenme_kodu(errno))
      *eksik = !olustur;
    basarisiz();
    return false;
  }
  if (baglama_koku_fd(alt, ust)) {
    ::close(alt);
    basarisiz(EXDEV);
    return false;
  }
  // Only the folder itself is needed from here on.
  ::close(ust);
  k.tutamaclar_.back() = alt;
  k.yol_.push_back(u'/');
  k.yol_.append(parca);
  return true;
}

AcikDosya ac(const AcikKlasor& k, std::u16string_view ad, Acilis kip) {
  std::string a;
  if (!tek_ad(ad, a)) return {};
  return baglantisiz_ac(klasor_fd(k), a.c_str(), kip);
}

Tur tur(const AcikKlasor& k, std::u16string_view ad) {
  std::string a;
  if (!tek_ad(ad, a)) return Tur::yok;
  const int ust = klasor_fd(k);
  struct stat st;
  if (::fstatat(ust, a.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    basarisiz();
    return Tur::yok;
  }
  if (S_ISLNK(st.st_mode)) return Tur::baglanti;
  if (!S_ISDIR(st.st_mode)) return Tur::dosya;
  Tanitici alt(::openat(ust, a.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (alt.fd() < 0) {
    basarisiz();  // swapped for something else meanwhile, or no descriptor left
    return Tur::baglanti;
  }
  return baglama_koku_fd(alt.fd(), ust) ? Tur::baglanti : Tur::klasor;
}

bool sil(const AcikKlasor& k, std::u16string_view ad) {
  std::string a;
  if (!tek_ad(ad, a)) return false;
  if (::unlinkat(klasor_fd(k), a.c_str(), 0) != 0) return basarisiz();
  return true;
}

bool klasor_sil(const AcikKlasor& k, std::u16string_view ad) {
  std::string a;
  if (!tek_ad(ad, a)) return false;
  const int ust = klasor_fd(k);
  struct stat st;
  // unlinkat(AT_REMOVEDIR) refuses a link to a folder (ENOTDIR) by itself;
  // a mount point is refused as busy.
  if (::fstatat(ust, a.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return basarisiz();
  if (!S_ISDIR(st.st_mode)) return basarisiz(ENOTDIR);
  if (::unlinkat(ust, a.c_str(), AT_REMOVEDIR) != 0) return basarisiz();
  return true;
}

bool tasi(const AcikKlasor& k, std::u16string_view kaynak, std::u16string_view hedef,
          uint32_t bayraklar, bool* kalici) {
  std::string ka, ha;
  if (!tek_ad(kaynak, ka) || !tek_ad(hedef, ha)) return false;
  if (kalici != nullptr) *kalici = true;
  const int fd = klasor_fd(k);
  const bool kalici_olsun = (bayraklar & (tasi_degistir | tasi_yazarak)) != 0;
  if (kalici_olsun && (bayraklar & tasi_dosya_yazildi) == 0) {
    Tanitici dosya(::openat(fd, ka.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (dosya.fd() >= 0 && ::fstat(dosya.fd(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::fsync(dosya.fd()) != 0) {
      return basarisiz();
    }
  }
  if ((bayraklar & tasi_degistir) != 0) {
    if (::renameat(fd, ka.c_str(), fd, ha.c_str()) != 0) return basarisiz();
  } else if (::renameat2(fd, ka.c_str(), fd, ha.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return basarisiz();
    if (::linkat(fd, ka.c_str(), fd, ha.c_str(), 0) != 0) return basarisiz();
    if (::unlinkat(fd, ka.c_str(), 0) != 0) {
      int kod = errno;
      ::unlinkat(fd, ha.c_str(), 0);
      return basarisiz(kod);
    }
  }
  if (kalici_olsun && (bayraklar & tasi_klasor_sonra) == 0) klasor_kalici(fd, kalici);
  return true;
}

BekleyenKlasorler::~BekleyenKlasorler() {
  for (const Klasor& k : klasorler_) ::close(static_cast<int>(k.tutamac));
}

bool BekleyenKlasorler::ekle(const AcikKlasor& k, const std::string& etiket) {
  const int fd = klasor_fd(k);
  if (fd < 0) return basarisiz(EBADF);
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    for (const Klasor& b : klasorler_)
      if (b.aygit == static_cast<uint64_t>(st.st_dev) &&
          b.dugum == static_cast<uint64_t>(st.st_ino))
        return true;
    const int kopya = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kopya >= 0) {
      klasorler_.push_back(
          {kopya, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), etiket});
      return true;
    }
  }
  bool kalici = true;
  klasor_kalici(fd, &kalici);
  return kalici;
}

bool BekleyenKlasorler::diske_yaz(std::string& etiket) {
  bool hepsi = true;
  for (const Klasor& k : klasorler_) {
    bool kalici = true;
    klasor_kalici(static_cast<int>(k.tutamac), &kalici);
    if (!kalici && hepsi) {
      hepsi = false;
      etiket = k.etiket;
    }
    ::close(static_cast<int>(k.tutamac));
  }
  klasorler_.clear();
  return hepsi;
}

Tur tur(const std::u16string& yol) {
  std::string y;
  if (!yerel_yol(yol, y)) return Tur::yok;
  struct stat st;
  if (::lstat(y.c_str(), &st) != 0) {
    basarisiz();
    return Tur::yok;
  }
  if (S_ISLNK(st.st_mode)) return Tur::baglanti;
  if (!S_ISDIR(st.st_mode)) return Tur::dosya;
  return baglama_koku(y, st) ? Tur::baglanti : Tur::klasor;
}

bool klasor_olustur(const std::u16string& yol) {
  std::string y;
  if (!yerel_yol(yol, y)) return false;
  if (::mkdir(y.c_str(), 0755) != 0) return basarisiz();
  return true;
}

bool sil(const std::u16string& yol) {
  std::string y;
  if (!yerel_yol(yol, y)) return false;
  if (::unlink(y.c_str()) != 0) return basarisiz();
  return true;
}

bool tasi(const std::u16string& kaynak, const std::u16string& hedef, uint32_t bayraklar,
          bool* kalici) {
  std::string k, h;
  if (!yerel_yol(kaynak, k) || !yerel_yol(hedef, h)) return false;
  if (kalici != nullptr) *kalici = true;
  // A replacing move must not leave a name that points at data not yet on disk.
  const bool kalici_olsun = (bayraklar & (tasi_degistir | tasi_yazarak)) != 0;
  if (kalici_olsun) {
    struct stat st;
    if (::lstat(k.c_str(), &st) != 0) return basarisiz();
    if (S_ISREG(st.st_mode) && !fsync_yol(k, 0)) return false;
  }
  if ((bayraklar & tasi_degistir) != 0) {
    if (::rename(k.c_str(), h.c_str()) != 0) return basarisiz();
  } else if (!yeniden_adlandir_degistirmeden(k, h)) {
    return false;
  }
  // The name has moved: from here on only durability is in question.
  if (kalici_olsun && (bayraklar & tasi_klasor_sonra) == 0) {
    std::string hedef_klasoru = ust_klasor(h);
    klasor_kalici(hedef_klasoru, kalici);
    std::string kaynak_klasoru = ust_klasor(k);
    if (kaynak_klasoru != hedef_klasoru) klasor_kalici(kaynak_klasoru, kalici);
  }
  return true;
}

namespace {

#ifdef __linux__
// "0" or "1" from a sysfs flag file; anything else (or none) cannot be told.
Arama doner_mi(const std::string& yol) {
  Tanitici t(::open(yol.c_str(), O_RDONLY | O_CLOEXEC));
  if (t.fd() < 0) return Arama::bilinmiyor;
  char c[4] = {};
  const ssize_t n = ::read(t.fd(), c, sizeof c);
  if (n >= 1 && c[0] == '0') return Arama::yok;
  if (n >= 1 && c[0] == '1') return Arama::var;
  return Arama::bilinmiyor;
}
#endif

}  // namespace

Arama arama_cezasi(const std::u16string& klasor) {
#ifdef __linux__
  std::string y;
  if (!yerel_yol(klasor, y)) return Arama::bilinmiyor;
  struct statfs fs;
  if (::statfs(y.c_str(), &fs) != 0) return Arama::bilinmiyor;
  if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) return Arama::yok;
  struct stat st;
  if (::stat(y.c_str(), &st) != 0 || ::major(st.st_dev) == 0) return Arama::bilinmiyor;
  const std::string aygit = "/sys/dev/block/" + std::to_string(::major(st.st_dev)) + ":" +
                            std::to_string(::minor(st.st_dev));
  const Arama kendi = doner_mi(aygit + "/queue/rotational");
  if (kendi != Arama::bilinmiyor) return kendi;
  return doner_mi(aygit + "/../queue/rotational");
#else
  (void)klasor;
  return Arama::bilinmiyor;
#endif
}

#ifdef __linux__
namespace {

// cachestat(2), Linux 6.5 and later; the C library's headers here predate it.
// Its number is the same on every architecture.
constexpr long CACHESTAT_NO = 451;
struct CachestatAralik {
  uint64_t off, len;
};
struct Cachestat {
  uint64_t nr_cache, nr_dirty, nr_writeback, nr_evicted, nr_recently_evicted;
};
// Cleared at the first call that the kernel does not know or refuses (a file
// the caller may not write, on kernels that restrict it), for the mapping.
std::atomic<bool> cachestat_var{true};

}  // namespace
#endif

Bellekte bellekte(AcikDosya& dosya, uint64_t boyut) {
  if (!dosya.acik()) return Bellekte::bilinmiyor;
  if (boyut == 0) return Bellekte::evet;
#ifdef __linux__
  const long sayfa_l = ::sysconf(_SC_PAGESIZE);
  if (sayfa_l <= 0) return Bellekte::bilinmiyor;
  const uint64_t sayfa = static_cast<uint64_t>(sayfa_l);
  const int fd = static_cast<int>(dosya.tutamac());
  // cachestat counts the cached pages of a range without a mapping: mapping
  // and unmapping take a lock of the whole process, which a pool's threads
  // asking at once queue on.
  if (cachestat_var.load(std::memory_order_relaxed)) {
    CachestatAralik aralik{0, boyut};
    Cachestat c{};
    if (::syscall(CACHESTAT_NO, fd, &aralik, &c, 0) == 0)
      return c.nr_cache >= (boyut + sayfa - 1) / sayfa ? Bellekte::evet : Bellekte::hayir;
    if (errno != ENOSYS && errno != EPERM) return Bellekte::bilinmiyor;
    cachestat_var.store(false, std::memory_order_relaxed);
  }
  // 16,384 pages a window: 64 MiB of 4 KiB pages, one byte of answer each.
  constexpr size_t PENCERE = 16384;
  unsigned char durum[PENCERE];
  for (uint64_t bas = 0; bas < boyut; bas += PENCERE * sayfa) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(boyut - bas, PENCERE * sayfa));
    void* p = ::mmap(nullptr, n, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(bas));
    if (p == MAP_FAILED) return Bellekte::bilinmiyor;
    const int r = ::mincore(p, n, durum);
    ::munmap(p, n);
    if (r != 0) return Bellekte::bilinmiyor;
    for (size_t i = 0; i < (n + sayfa - 1) / sayfa; ++i)
      if ((durum[i] & 1) == 0) return Bellekte::hayir;
  }
  return Bellekte::evet;
#else
  return Bellekte::bilinmiyor;
#endif
}

uint32_t son_hata() { return son_hata_kodu; }

bool tutamac_yetmedi() { return tukenme_kodu(static_cast<int>(son_hata_kodu)); }

uint64_t acilabilir_tutamac() {
  struct rlimit r;
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 0;
  if (r.rlim_cur == RLIM_INFINITY) return UINT32_MAX;
  const uint64_t sinir = r.rlim_cur;
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return sinir / 2;
  uint64_t acik = 0;
  while (const dirent* g = ::readdir(d))
    if (g->d_name[0] != '.') ++acik;
  ::closedir(d);
  if (acik > 0) --acik;  // the listing's own
  return sinir > acik ? sinir - acik : 0;
}

// Mappings. A shared mapping's pages are the file's page cache; a file cut
// short under it turns a touch past the new end into SIGBUS, which the guard
// below turns into a failed step of the caller's work on that thread.

// A shared view's pages are the file's own page cache: the file's fsync
// writes them, so there is nothing to do before it.
bool Eslem::diske_yaz() { return true; }

void Eslem::kapat() {
  if (veri_ != nullptr) ::munmap(veri_, boyut_);
  veri_ = nullptr;
  boyut_ = 0;
  acik_ = false;
}

void eslem_on_yukle(const Eslem& e, uint64_t bas, uint64_t n) {
#ifdef MADV_POPULATE_WRITE
  if (e.veri() == nullptr || bas >= e.boyut()) return;
  // A page it cannot back is an EFAULT here, not a SIGBUS; a kernel before
  // 5.14 answers EINVAL. Either way the writer's own faults do the work.
  const int hata = errno;
  ::madvise(e.veri() + bas, std::min(n, e.boyut() - bas), MADV_POPULATE_WRITE);
  errno = hata;
#else
  (void)e, (void)bas, (void)n;
#endif
}

namespace {

Eslem esle(AcikDosya& dosya, uint64_t boyut, bool yazilir) {
  if (!dosya.acik()) {
    basarisiz(EBADF);
    return {};
  }
  if (boyut == 0) return Eslem(nullptr, 0, -1);
  if (boyut > SIZE_MAX) {
    basarisiz(EFBIG);
    return {};
  }
  void* p = ::mmap(nullptr, boyut, yazilir ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                   static_cast<int>(dosya.tutamac()), 0);
  if (p == MAP_FAILED) {
    basarisiz();
    return {};
  }
  // Read front to back once: read-ahead pays, and pages behind can go.
  ::madvise(p, boyut, MADV_SEQUENTIAL);
  return Eslem(static_cast<unsigned char*>(p), boyut, -1);
}

// The guarded work of one thread: where to go back to, and the views whose
// faults are its own. initial-exec: the handler reads it without a lock or an
// allocation.
struct Koruma {
  sigjmp_buf don;
  const unsigned char* a;
  uint64_t an;
  const unsigned char* b;
  uint64_t bn;
};
__attribute__((tls_model("initial-exec"))) thread_local Koruma* etkin_koruma = nullptr;
struct sigaction onceki_sigbus;
std::once_flag sigbus_kuruldu;

bool icinde(const unsigned char* p, const unsigned char* bas, uint64_t n) {
  return bas != nullptr && p >= bas && static_cast<uint64_t>(p - bas) < n;
}

void sigbus(int no, siginfo_t* bilgi, void* baglam) {
  Koruma* k = etkin_koruma;
  const auto* p = static_cast<const unsigned char*>(bilgi->si_addr);
  if (k != nullptr && (icinde(p, k->a, k->an) || icinde(p, k->b, k->bn))) siglongjmp(k->don, 1);
  // Not a guarded view: whoever handled it before decides, or the default.
  if ((onceki_sigbus.sa_flags & SA_SIGINFO) != 0 && onceki_sigbus.sa_sigaction != nullptr) {
    onceki_sigbus.sa_sigaction(no, bilgi, baglam);
    return;
  }
  if (onceki_sigbus.sa_handler != SIG_DFL && onceki_sigbus.sa_handler != SIG_IGN) {
    onceki_sigbus.sa_handler(no);
    return;
  }
  // The fault repeats on return, now with the default action.
  ::signal(SIGBUS, SIG_DFL);
}

void sigbus_kur() {
  struct sigaction e {};
  e.sa_sigaction = sigbus;
  e.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&e.sa_mask);
  ::sigaction(SIGBUS, &e, &onceki_sigbus);
}

}  // namespace

Eslem eslem_oku(AcikDosya& dosya, uint64_t boyut) { return esle(dosya, boyut, false); }

Eslem eslem_yaz(AcikDosya& dosya, uint64_t boyut) { return esle(dosya, boyut, true); }

bool eslem_korumali(const Eslem& a, const Eslem& b, void (*is)(void*), void* baglam) {
  std::call_once(sigbus_kuruldu, sigbus_kur);
  Koruma k;
  k.a = a.veri();
  k.an = a.boyut();
  k.b = b.veri();
  k.bn = b.boyut();
  Koruma* const dis = etkin_koruma;
  if (sigsetjmp(k.don, 1) != 0) {
    etkin_koruma = dis;
    return false;
  }
  etkin_koruma = &k;
  is(baglam);
  etkin_koruma = dis;
  return true;
}

bool kullanilabilir_bellek(uint64_t& bayt) {
  std::ifstream f("/proc/meminfo");
  std::string ad, birim;
  uint64_t kb = 0;
  while (f >> ad >> kb >> birim) {
    if (ad == "MemAvailable:") {
      bayt = kb * 1024;
      return true;
    }
  }
  return false;
}

char16_t ayirici() { return u'/'; }

}  // namespace kv::platform
