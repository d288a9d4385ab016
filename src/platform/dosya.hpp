// The file layer: every file-system call of the launcher goes through here.
//
// Paths are UTF-16 in the platform's long form (Windows: "\\?\..." with '\';
// POSIX: the absolute path itself with '/'; the backend converts with daralt).
// Every call reports success or failure; `son_hata()` gives the native error
// code of the calling thread's last failed call (GetLastError / errno), for
// the texts that show one. Nothing here throws. Any thread may call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

// How a file is opened. Each mode is one exact CreateFileW combination on
// Windows; POSIX has no sharing modes, which is noted where it matters.
enum class Acilis {
  // GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL.
  okuma,
  // As okuma, plus FILE_FLAG_SEQUENTIAL_SCAN (posix_fadvise SEQUENTIAL).
  okuma_sirali,
  // GENERIC_READ|GENERIC_WRITE, no sharing, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL.
  okuma_yazma,
  // GENERIC_WRITE, no sharing, CREATE_ALWAYS (truncates), FILE_ATTRIBUTE_NORMAL.
  yazma_yeni,
  // FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_ALWAYS (O_APPEND: one write per call
  // lands at the end).
  ekleme,
  // As ekleme but CREATE_ALWAYS: empties the file first.
  ekleme_bastan,
};

// What lies at a path (GetFileAttributesW / lstat).
enum class Tur {
  yok,       // the query failed: nothing there, or not accessible
  dosya,     // a plain file
  klasor,    // a folder that is not a reparse point
  baglanti,  // FILE_ATTRIBUTE_REPARSE_POINT: symbolic link, junction, mount point
};

// An open file. Move-only; closes itself. Reads and writes are single system
// calls of at most the given count, at the current position.
class AcikDosya {
 public:
  AcikDosya() = default;
  ~AcikDosya();
  AcikDosya(AcikDosya&& diger) noexcept;
  AcikDosya& operator=(AcikDosya&& diger) noexcept;
  AcikDosya(const AcikDosya&) = delete;
  AcikDosya& operator=(const AcikDosya&) = delete;

  bool acik() const { return tutamac_ != -1; }
  // GetFileSizeEx.
  bool boyut(uint64_t& bayt);
  // ReadFile of up to n bytes; okunan 0 with true means end of file.
  bool oku(void* tampon, uint32_t n, uint32_t& okunan);
  // WriteFile of n bytes; yazilan may be less than n.
  bool yaz(const void* veri, uint32_t n, uint32_t& yazilan);
  // SetFilePointerEx from the beginning.
  bool konum(uint64_t bayt);
  // SetEndOfFile at the current position.
  bool sonu_burasi();
  // FlushFileBuffers / fsync.
  bool diske_yaz();
  // Starts writing the file's data to disk without waiting (Linux:
  // sync_file_range), so that a flush that follows soon waits less. A hint:
  // nothing on Windows, and its failure changes nothing.
  void yazmaya_basla();
  // POSIX: fchmod to 0644, or 0755 when `calistirilabilir` (a manifest carries
  // no modes, and a program must stay startable). Windows: nothing, true.
  bool kip_ayarla(bool calistirilabilir);
  // The file's identity (POSIX st_dev and st_ino; Windows the volume serial
  // and file index): two names give the same pair exactly when they name one
  // file.
  bool kimlik(uint64_t& aygit, uint64_t& dugum);
  void kapat();

  // For the backends only.
  explicit AcikDosya(intptr_t tutamac) : tutamac_(tutamac) {}
  intptr_t tutamac() const { return tutamac_; }

 private:
  intptr_t tutamac_ = -1;
};

// The first bytes of an open file seen as memory (mmap MAP_SHARED;
// CreateFileMappingW + MapViewOfFile). The pages are the file's own, so what
// it holds counts as the file's cache, not the process's anonymous memory
// (or, on Windows, its commit). Move-only; unmaps itself. The file may be
// closed once the mapping is made.
//
// Another process may cut the file short meanwhile: on POSIX, touching a page
// past the new end raises SIGBUS (as does writing a page of a hole that a
// full disk cannot back), so every access goes inside eslem_korumali;
// Windows refuses to shrink a mapped file, and a file it extends has its
// space already. Rewritten bytes simply show.
class Eslem {
 public:
  Eslem() = default;
  ~Eslem();
  Eslem(Eslem&& diger) noexcept;
  Eslem& operator=(Eslem&& diger) noexcept;
  Eslem(const Eslem&) = delete;
  Eslem& operator=(const Eslem&) = delete;

  // An empty file maps to an open, empty view.
  bool acik() const { return acik_; }
  unsigned char* veri() const { return veri_; }
  uint64_t boyut() const { return boyut_; }
  // Hands a writable view's changed pages to the file, so that the file's
  // own flush (AcikDosya::diske_yaz) then makes them durable: Windows
  // FlushViewOfFile; POSIX nothing (they are the file's page cache already).
  // True for a read-only or empty view.
  bool diske_yaz();
  void kapat();

  // For the backends only.
  Eslem(unsigned char* veri, uint64_t boyut, intptr_t nesne)
      : veri_(veri), boyut_(boyut), nesne_(nesne), acik_(true) {}

 private:
  unsigned char* veri_ = nullptr;
  uint64_t boyut_ = 0;
  intptr_t nesne_ = -1;  // Windows: the file-mapping object's handle
  bool acik_ = false;
};

// Maps the first `boyut` bytes of `dosya`, which must hold at least that many:
// read-only (the file opened for reading), or writable (opened read-write;
// what is written reaches the file). An empty (not open) object on failure,
// with son_hata set.
Eslem eslem_oku(AcikDosya& dosya, uint64_t boyut);
Eslem eslem_yaz(AcikDosya& dosya, uint64_t boyut);

// Brings in the pages of [bas, bas + n) of a writable view ahead of whoever
// writes them, so that the writer's first touch of each is not a fault that
// zeroes a fresh page of the file (Linux MADV_POPULATE_WRITE; Windows
// PrefetchVirtualMemory). A hint, meant for another thread to run ahead of
// the writer: it never faults (a page the file cannot back is left for the
// writer to meet inside eslem_korumali) and does nothing where the system
// cannot do it. `bas` is a multiple of 64 KiB; the range is cut to the view.
void eslem_on_yukle(const Eslem& e, uint64_t bas, uint64_t n);

// Runs `is` on the calling thread so that a fault touching a page of `a` or
// `b` (each may be empty) that the file no longer backs ends it at once
// instead of the process: false then, with `is` abandoned where it stood
// (what it holds must not be trusted; nothing it allocated is released, so
// it should allocate none), true when it returned. POSIX: SIGBUS with an
// address inside one of the views; any other fault is not caught. Windows: a
// mapped file cannot be cut short, so `is` simply runs.
bool eslem_korumali(const Eslem& a, const Eslem& b, void (*is)(void*), void* baglam);

// The memory the system could give now without swapping (Linux: MemAvailable
// of /proc/meminfo; Windows: GlobalMemoryStatusEx ullAvailPhys). False when
// it cannot be told.
bool kullanilabilir_bellek(uint64_t& bayt);

// Opens `yol` in the given mode; an empty (not open) object on failure. Only
// a file opens, never a folder (as CreateFileW without backup semantics); on
// POSIX anything but a regular file is refused, without blocking on a FIFO.
// A path holding a NUL (or, on POSIX, an unpaired surrogate) names no file
// and fails every call of this layer.
AcikDosya ac(const std::u16string& yol, Acilis kip);

// As `ac`, but nothing opens when a link or other reparse point stands at the
// name itself, decided by the open itself (O_NOFOLLOW; FILE_FLAG_OPEN_REPARSE_POINT
// and a look at what the handle holds), so a link swapped in at any moment is
// never followed: every write of the launcher's own files in the game folder
// (the state file's temporary, the log) goes through here. The folders above
// the name are the caller's to trust.
//
// The writing modes never write through a hard link either: a file whose link
// count (st_nlink / nNumberOfLinks) is above one is another name's file too,
// so its name is removed and a new, empty file is created in its place
// (exclusively: a name planted again meanwhile fails the call). The truncating
// modes cut the file only after that look. Nothing opens when the name cannot
// be removed.
AcikDosya ac_baglantisiz(const std::u16string& yol, Acilis kip);

// A folder below a trusted root, held open so that no folder on the way can
// turn into a link while names in it are opened, created, renamed or deleted.
// POSIX: one descriptor, of the folder itself (O_DIRECTORY|O_NOFOLLOW at each
// step, each folder's descriptor closed once the next one is open); the calls
// below are relative to it (openat, renameat, unlinkat), so a folder moved
// meanwhile takes the work with it and a link put in its place is never
// entered. Windows: every folder of the walk stays open without
// delete sharing (FILE_FLAG_BACKUP_SEMANTICS|FILE_FLAG_OPEN_REPARSE_POINT,
// checked on the handle), so none of them can be renamed, deleted or replaced
// by a junction while the object lives; the calls use the full path, checked
// once more just before each call. Move-only; closes itself.
class AcikKlasor {
 public:
  AcikKlasor() = default;
  ~AcikKlasor();
  AcikKlasor(AcikKlasor&& diger) noexcept;
  AcikKlasor& operator=(AcikKlasor&& diger) noexcept;
  AcikKlasor(const AcikKlasor&) = delete;
  AcikKlasor& operator=(const AcikKlasor&) = delete;

  bool acik() const { return !tutamaclar_.empty(); }
  // The descriptors or handles it holds: 1 on POSIX, one per folder of the
  // walk on Windows.
  size_t tutamac_adedi() const { return tutamaclar_.size(); }
  // The long form of the folder as walked (root + components).
  const std::u16string& yol() const { return yol_; }
  void kapat();

  // For the backends only: the handles from the root down, and the path.
  std::vector<intptr_t> tutamaclar_;
  std::u16string yol_;
};

// Opens the root `kok` (trusted, as given) and then each component of
// `goreli` ('/' between components; empty: the root itself) below it without
// following anything: a link, reparse point, mount point or non-folder on
// the way fails the call. With `olustur` a missing component is created as a
// folder (mkdir 0755 / CreateDirectoryW); folders made so far stay on
// failure. An empty object on failure, with son_hata set; then `eksik`, when
// given, tells a component that could not be opened (missing, or not
// accessible, and not created) from one refused for what it is; a walk that
// failed for want of descriptors (tutamac_yetmedi) is neither. With
// `olusan_ustler`, each folder in which the walk created a component is
// appended to it, relative to `kok` as `goreli` is (empty: `kok` itself): the
// folders that owe a flush for the new name.
AcikKlasor klasor_ac(const std::u16string& kok, std::u16string_view goreli, bool olustur,
                     bool* eksik = nullptr, std::vector<std::u16string>* olusan_ustler = nullptr);

// `ad` is one name inside the folder (no separator). None of these follows a
// link at `ad`: a link there is refused by ac and tur reports it, while sil,
// klasor_sil and tasi act on the link itself, never on what it points at.
//
// As ac_baglantisiz (hard links included), at `ad` inside `k`.
AcikDosya ac(const AcikKlasor& k, std::u16string_view ad, Acilis kip);
// As tur, at `ad` inside `k`.
Tur tur(const AcikKlasor& k, std::u16string_view ad);
// DeleteFileW / unlinkat: a file (or a link), never a folder.
bool sil(const AcikKlasor& k, std::u16string_view ad);
// RemoveDirectoryW / unlinkat(AT_REMOVEDIR): an empty folder only.
bool klasor_sil(const AcikKlasor& k, std::u16string_view ad);

// GetFileAttributesW mapped to Tur. On POSIX a symbolic link (lstat) or a
// folder on another device than its parent or at the root of a mount (a
// mount point, bind mounts included) is `baglanti`.
Tur tur(const std::u16string& yol);

// CreateDirectoryW with default security (mkdir 0755).
bool klasor_olustur(const std::u16string& yol);

// DeleteFileW (unlink; never a folder).
bool sil(const std::u16string& yol);

// MoveFileExW flags.
enum TasimaBayragi : uint32_t {
  tasi_degistir = 1,  // MOVEFILE_REPLACE_EXISTING
  tasi_yazarak = 8,   // MOVEFILE_WRITE_THROUGH
  // Not a MoveFileExW flag. POSIX: the folder's fsync after the move is left
  // to the caller (BekleyenKlasorler), so that many moves into one folder
  // share one flush; the file itself is still flushed before the rename.
  // Windows: ignored, the move is written through as asked.
  tasi_klasor_sonra = 0x100,
  // Not a MoveFileExW flag: the caller flushed the file (diske_yaz) since its
  // last write, so the POSIX backend does not flush it again before the
  // rename. Windows: ignored.
  tasi_dosya_yazildi = 0x200,
};

// MoveFileExW(kaynak, hedef, bayraklar). POSIX: without tasi_degistir an
// existing target makes the call fail (renameat2 NOREPLACE, else
// link+unlink); with tasi_degistir or tasi_yazarak a regular file is fsync'd
// before rename(2) and the folder(s) after, so that a replaced name never
// points at data not yet on disk.
//
// True exactly when the name moved. On POSIX the folder's fsync after the
// rename is apart from that: where the file system does not sync folders
// (EINVAL) it is skipped; any other failure leaves the move standing and, when
// `kalici` is given, sets *kalici to false (the move may not survive a power
// loss). *kalici is true otherwise.
bool tasi(const std::u16string& kaynak, const std::u16string& hedef, uint32_t bayraklar,
          bool* kalici = nullptr);

// As tasi, between two names inside `k`.
bool tasi(const AcikKlasor& k, std::u16string_view kaynak, std::u16string_view hedef,
          uint32_t bayraklar, bool* kalici = nullptr);

// Folders that received moves made with tasi_klasor_sonra and still owe their
// flush. POSIX: one descriptor per folder (by device and inode, however it
// was reached), flushed by diske_yaz; Windows: nothing to hold, every move was
// written through. Not thread-safe; move-only; closes what it holds.
class BekleyenKlasorler {
 public:
  BekleyenKlasorler() = default;
  ~BekleyenKlasorler();
  BekleyenKlasorler(const BekleyenKlasorler&) = delete;
  BekleyenKlasorler& operator=(const BekleyenKlasorler&) = delete;

  // Notes the folder `k` (held open by the caller) with `etiket`, the text to
  // name it by should its flush fail; a folder already noted keeps its first
  // label. Where no descriptor is left to hold it, the folder is flushed at
  // once: false when that flush failed.
  bool ekle(const AcikKlasor& k, const std::string& etiket);
  // Flushes every noted folder once and forgets them all. False when a flush
  // failed (EINVAL, a file system that cannot sync folders, is no failure);
  // `etiket` then names the first such folder.
  bool diske_yaz(std::string& etiket);
  size_t adet() const { return klasorler_.size(); }

 private:
  struct Klasor {
    intptr_t tutamac;
    uint64_t aygit, dugum;
    std::string etiket;
  };
  std::vector<Klasor> klasorler_;
};

// Whether reading several files of one folder at once makes the disk seek
// between them, as far as the system can tell.
enum class Arama {
  yok,         // no seek penalty (solid state, memory)
  var,         // a seek penalty (a spinning disk)
  bilinmiyor,  // the system cannot tell
};

// The seek penalty of the device that holds the folder `klasor` (long form).
// Linux: the `queue/rotational` flag in sysfs of the folder's block device (of
// the whole disk, for a partition); a memory file system (tmpfs, ramfs) seeks
// nothing; a file system with no block device to ask (network, FUSE, overlay,
// several devices) cannot be told. Windows: StorageDeviceSeekPenaltyProperty
// (IOCTL_STORAGE_QUERY_PROPERTY) of the folder's volume; a volume that does
// not answer (a network share, Wine) cannot be told. Any thread.
Arama arama_cezasi(const std::u16string& klasor);

// Whether a file's data is already in the system's memory (its cache of file
// pages), so that reading it asks nothing of the disk.
enum class Bellekte {
  evet,        // every page of the range is in memory
  hayir,       // some page is not
  bilinmiyor,  // the system cannot tell
};

// Whether the first `boyut` bytes of the open file `dosya` are in the system's
// memory, found without reading them. Linux: cachestat over the range (Linux
// 6.5 and later), else mincore over a read-only shared mapping of it, a
// window at a time, stopped at the first page that is not there; no page of
// the mapping is touched, so a file cut short meanwhile cannot fault. Newer
// kernels tell either only for a file that the caller owns or may write; of
// any other mincore shows no page, and the answer is hayir. Windows has no
// such query: bilinmiyor. boyut 0: evet; a file that is not open: bilinmiyor.
// Any thread.
Bellekte bellekte(AcikDosya& dosya, uint64_t boyut);

// The native error code of the calling thread's last failed call.
uint32_t son_hata();

// True when the calling thread's last failed call failed for want of
// descriptors or handles (EMFILE, ENFILE; ERROR_TOO_MANY_OPEN_FILES), not
// because of what lies at its path.
bool tutamac_yetmedi();

// How many more descriptors this process may open before the system refuses:
// POSIX the soft RLIMIT_NOFILE less those open now (counted in /proc/self/fd;
// where that cannot be read, half the limit is taken as open); Windows has no
// such limit short of memory and gives UINT32_MAX. A snapshot: other threads
// open and close meanwhile.
uint64_t acilabilir_tutamac();

// The path separator of the long form: u'\\' on Windows, u'/' on POSIX.
char16_t ayirici();

}  // namespace kv::platform
