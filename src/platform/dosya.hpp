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
  // POSIX: fchmod to 0644, or 0755 when `calistirilabilir` (a manifest carries
  // no modes, and a program must stay startable). Windows: nothing, true.
  bool kip_ayarla(bool calistirilabilir);
  void kapat();

  // For the backends only.
  explicit AcikDosya(intptr_t tutamac) : tutamac_(tutamac) {}

 private:
  intptr_t tutamac_ = -1;
};

// Opens `yol` in the given mode; an empty (not open) object on failure. Only
// a file opens, never a folder (as CreateFileW without backup semantics); on
// POSIX anything but a regular file is refused, without blocking on a FIFO.
// A path holding a NUL (or, on POSIX, an unpaired surrogate) names no file
// and fails every call of this layer.
AcikDosya ac(const std::u16string& yol, Acilis kip);

// As `ac`, but nothing opens when a link or other reparse point stands at the
// name itself: every write of the launcher's own files (temporaries, the log)
// goes through here, so that a link planted there is never followed out of
// the folder. The check and the open are two calls; the folder's owner is the
// only one who could swap the name between them.
AcikDosya ac_baglantisiz(const std::u16string& yol, Acilis kip);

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
};

// MoveFileExW(kaynak, hedef, bayraklar). POSIX: without tasi_degistir an
// existing target makes the call fail (renameat2 NOREPLACE, else
// link+unlink); with tasi_degistir or tasi_yazarak a regular file is fsync'd
// before rename(2) and the folder(s) after, so that a replaced name never
// points at data not yet on disk.
bool tasi(const std::u16string& kaynak, const std::u16string& hedef, uint32_t bayraklar);

// The native error code of the calling thread's last failed call.
uint32_t son_hata();

// The path separator of the long form: u'\\' on Windows, u'/' on POSIX.
char16_t ayirici();

}  // namespace kv::platform
