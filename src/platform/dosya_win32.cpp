// Win32 backend of the file layer: each operation is the one kernel call that
// the patcher's algorithms name, with their flags; paths are passed exactly as
// given (extended-length form included). A path holding a NUL would name
// another file and is refused before any call.
//
// Opens that must not follow a link at the name use FILE_FLAG_OPEN_REPARSE_POINT
// and look at what the handle holds; the truncating modes open with
// OPEN_ALWAYS and cut after that look, since overwriting a reparse point is no
// way to find out what it was. A held folder (AcikKlasor) keeps each folder of
// its walk open with FILE_LIST_DIRECTORY and no delete sharing: no one can
// rename, delete or replace them meanwhile. A folder's seek penalty is asked
// of its volume's device, opened without access rights (none are needed for
// the query). Wine does not always show a host
// link on the handle, so the attributes of the path are looked at as well.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/dosya.hpp"
#include "platform/dosya_ic.hpp"

namespace kv::platform {

namespace {

thread_local uint32_t son_hata_kodu = 0;

bool basarisiz() {
  son_hata_kodu = static_cast<uint32_t>(GetLastError());
  return false;
}

bool basarisiz(DWORD kod) {
  SetLastError(kod);
  return basarisiz();
}

// The path for a W call, or null when it cannot be passed as it is.
const wchar_t* genis(const std::u16string& yol) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  if (yol.empty() || yol.find(u'\0') != std::u16string::npos) {
    basarisiz(ERROR_INVALID_NAME);
    return nullptr;
  }
  return reinterpret_cast<const wchar_t*>(yol.c_str());
}

HANDLE tut(intptr_t t) { return reinterpret_cast<HANDLE>(t); }

struct Kip {
  DWORD erisim = GENERIC_READ;
  DWORD paylasim = FILE_SHARE_READ;
  DWORD olusum = OPEN_EXISTING;
  DWORD bayrak = FILE_ATTRIBUTE_NORMAL;
};

Kip kip_of(Acilis kip) {
  Kip k;
  switch (kip) {
    case Acilis::okuma:
      break;
    case Acilis::okuma_sirali:
      k.bayrak |= FILE_FLAG_SEQUENTIAL_SCAN;
      break;
    case Acilis::okuma_yazma:
      k.erisim = GENERIC_READ | GENERIC_WRITE;
      k.paylasim = 0;
      k.olusum = OPEN_ALWAYS;
      break;
    case Acilis::yazma_yeni:
      k.erisim = GENERIC_WRITE;
      k.paylasim = 0;
      k.olusum = CREATE_ALWAYS;
      break;
    case Acilis::ekleme:
      k.erisim = FILE_APPEND_DATA;
      k.olusum = OPEN_ALWAYS;
      break;
    case Acilis::ekleme_bastan:
      k.erisim = FILE_APPEND_DATA;
      k.olusum = CREATE_ALWAYS;
      break;
  }
  return k;
}

bool baglanti_ozniteligi(DWORD a) {
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens a file without following a link at its name. A writing mode never
// writes through a hard link (another name of the same file, inside the
// folder or outside it): such a name is deleted and a new file created in
// its place with CREATE_NEW, and the truncating modes cut only after that
// look.
AcikDosya baglantisiz_ac(const wchar_t* y, Acilis kip) {
  Kip k = kip_of(kip);
  const bool kes = k.olusum == CREATE_ALWAYS;
  if (kes) {
    k.olusum = OPEN_ALWAYS;
    k.erisim |= FILE_WRITE_DATA;  // for the cut; nothing else shares the file
  }
  for (bool yeniden = false;; yeniden = true) {
    HANDLE h = CreateFileW(y, k.erisim, k.paylasim, nullptr, yeniden ? CREATE_NEW : k.olusum,
                           k.bayrak | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      basarisiz();
      return {};
    }
    AcikDosya dosya(reinterpret_cast<intptr_t>(h));
    BY_HANDLE_FILE_INFORMATION b;
    if (!GetFileInformationByHandle(h, &b)) {
      basarisiz();
      return {};
    }
    if ((b.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        baglanti_ozniteligi(GetFileAttributesW(y))) {
      basarisiz(ERROR_CANT_RESOLVE_FILENAME);
      return {};
    }
    if (ic::yazar(kip) && b.nNumberOfLinks > 1) {
      dosya.kapat();
      if (yeniden || !DeleteFileW(y)) {
        basarisiz();
        return {};
      }
      continue;
    }
    if (kes && !yeniden && !SetEndOfFile(h)) {
      basarisiz();
      return {};
    }
    return dosya;
  }
}

// One name inside a folder.
bool tek_ad(std::u16string_view ad) {
  if (ad.empty() || ad == u"." || ad == u".." ||
      ad.find_first_of(std::u16string_view(u"\\/\0", 3)) != std::u16string_view::npos) {
    return basarisiz(ERROR_INVALID_NAME);
  }
  return true;
}

// Opens one folder of a walk; the root (kok) as given, every other one
// without following it and without delete sharing.
HANDLE klasor_tut(const std::u16string& yol, bool kok) {
  const wchar_t* y = genis(yol);
  if (y == nullptr) return INVALID_HANDLE_VALUE;
  const DWORD paylasim = FILE_SHARE_READ | FILE_SHARE_WRITE | (kok ? FILE_SHARE_DELETE : 0);
  const DWORD bayrak = FILE_FLAG_BACKUP_SEMANTICS | (kok ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(y, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, paylasim,
                         nullptr, OPEN_EXISTING, bayrak, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    basarisiz();
    return h;
  }
  BY_HANDLE_FILE_INFORMATION b;
  bool iyi = GetFileInformationByHandle(h, &b) &&
             (b.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
             (kok || ((b.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                      !baglanti_ozniteligi(GetFileAttributesW(y))));
  if (!iyi) {
    CloseHandle(h);
    basarisiz(ERROR_CANT_RESOLVE_FILENAME);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// Each folder below the root, looked at once more by path: a host that lets a
// held folder be swapped (Wine) is caught here just before the call.
bool zincir_saglam(const AcikKlasor& k) {
  if (!k.acik()) return basarisiz(ERROR_INVALID_HANDLE);
  size_t son = k.yol_.size();
  for (size_t i = k.tutamaclar_.size(); i > 1; --i) {
    std::u16string parca = k.yol_.substr(0, son);
    DWORD a = GetFileAttributesW(reinterpret_cast<const wchar_t*>(parca.c_str()));
    if (a == INVALID_FILE_ATTRIBUTES) return basarisiz();
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return basarisiz(ERROR_CANT_RESOLVE_FILENAME);
    }
    son = k.yol_.rfind(u'\\', son - 1);
    if (son == std::u16string::npos) break;
  }
  return true;
}

// The full path of a name inside a held folder, or empty when it cannot be used.
std::u16string icerideki(const AcikKlasor& k, std::u16string_view ad) {
  if (!tek_ad(ad) || !zincir_saglam(k)) return {};
  std::u16string y = k.yol_;
  y.push_back(u'\\');
  y.append(ad);
  return y;
}

}  // namespace

void AcikDosya::kapat() {
  if (tutamac_ != -1) {
    CloseHandle(tut(tutamac_));
    tutamac_ = -1;
  }
}

bool AcikDosya::boyut(uint64_t& bayt) {
  LARGE_INTEGER b;
  if (!GetFileSizeEx(tut(tutamac_), &b)) return basarisiz();
  bayt = static_cast<uint64_t>(b.QuadPart);
  return true;
}

bool AcikDosya::oku(void* tampon, uint32_t n, uint32_t& okunan) {
  DWORD r = 0;
  if (!ReadFile(tut(tutamac_), tampon, n, &r, nullptr)) return basarisiz();
  okunan = r;
  return true;
}

bool AcikDosya::yaz(const void* veri, uint32_t n, uint32_t& yazilan) {
  DWORD w = 0;
  if (!WriteFile(tut(tutamac_), veri, n, &w, nullptr)) return basarisiz();
  yazilan = w;
  return true;
}

bool AcikDosya::konum(uint64_t bayt) {
  LARGE_INTEGER b;
  b.QuadPart = static_cast<LONGLONG>(bayt);
  if (!SetFilePointerEx(tut(tutamac_), b, nullptr, FILE_BEGIN)) return basarisiz();
  return true;
}

bool AcikDosya::sonu_burasi() {
  if (!SetEndOfFile(tut(tutamac_))) return basarisiz();
  return true;
}

// The write-back starts when the system decides; FlushFileBuffers waits for it.
void AcikDosya::yazmaya_basla() {}

bool AcikDosya::diske_yaz() {
  if (!FlushFileBuffers(tut(tutamac_))) return basarisiz();
  return true;
}

bool AcikDosya::kimlik(uint64_t& aygit, uint64_t& dugum) {
  BY_HANDLE_FILE_INFORMATION b;
  if (!GetFileInformationByHandle(tut(tutamac_), &b)) return basarisiz();
  aygit = b.dwVolumeSerialNumber;
  dugum = (static_cast<uint64_t>(b.nFileIndexHigh) << 32) | b.nFileIndexLow;
  return true;
}

// Windows decides what may run by the file name, not by mode bits.
bool AcikDosya::kip_ayarla(bool) { return true; }

AcikDosya ac(const std::u16string& yol, Acilis kip) {
  const wchar_t* y = genis(yol);
  if (y == nullptr) return {};
  const Kip k = kip_of(kip);
  HANDLE h = CreateFileW(y, k.erisim, k.paylasim, nullptr, k.olusum, k.bayrak, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    basarisiz();
    return {};
  }
  return AcikDosya(reinterpret_cast<intptr_t>(h));
}

AcikDosya ac_baglantisiz(const std::u16string& yol, Acilis kip) {
  const wchar_t* y = genis(yol);
  if (y == nullptr) return {};
  return baglantisiz_ac(y, kip);
}

void AcikKlasor::kapat() {
  for (intptr_t t : tutamaclar_) CloseHandle(tut(t));
  tutamaclar_.clear();
}

bool ic::kok_ac(const std::u16string& kok, AcikKlasor& k) {
  // "\\?\C:" names the volume itself; its root folder is "\\?\C:\".
  const bool surucu = !kok.empty() && kok.back() == u':';
  HANDLE h = klasor_tut(surucu ? kok + u"\\" : kok, true);
  if (h == INVALID_HANDLE_VALUE) return false;
  k.tutamaclar_.push_back(reinterpret_cast<intptr_t>(h));
  k.yol_ = kok;
  return true;
}

bool ic::alt_ac(AcikKlasor& k, std::u16string_view parca, bool olustur, bool* eksik,
                bool& olusturdu) {
  olusturdu = false;
  if (!tek_ad(parca)) return false;
  std::u16string alt = k.yol_;
  alt.push_back(u'\\');
  alt.append(parca);
  HANDLE h = klasor_tut(alt, false);
  if (h == INVALID_HANDLE_VALUE && olustur &&
      (son_hata_kodu == ERROR_FILE_NOT_FOUND || son_hata_kodu == ERROR_PATH_NOT_FOUND)) {
    if (CreateDirectoryW(reinterpret_cast<const wchar_t*>(alt.c_str()), nullptr)) {
      olusturdu = true;
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      basarisiz();
      return false;
    }
    h = klasor_tut(alt, false);
  }
  if (h == INVALID_HANDLE_VALUE) {
    if (eksik != nullptr && son_hata_kodu != ERROR_CANT_RESOLVE_FILENAME &&
        son_hata_kodu != ERROR_TOO_MANY_OPEN_FILES)
      *eksik = !olustur;
    return false;
  }
  k.tutamaclar_.push_back(reinterpret_cast<intptr_t>(h));
  k.yol_ = std::move(alt);
  return true;
}

AcikDosya ac(const AcikKlasor& k, std::u16string_view ad, Acilis kip) {
  const std::u16string y = icerideki(k, ad);
  if (y.empty()) return {};
  return baglantisiz_ac(genis(y), kip);
}

Tur tur(const AcikKlasor& k, std::u16string_view ad) {
  const std::u16string y = icerideki(k, ad);
  if (y.empty()) return Tur::yok;
  return tur(y);
}

bool sil(const AcikKlasor& k, std::u16string_view ad) {
  const std::u16string y = icerideki(k, ad);
  if (y.empty()) return false;
  return sil(y);
}

bool klasor_sil(const AcikKlasor& k, std::u16string_view ad) {
  const std::u16string y = icerideki(k, ad);
  if (y.empty()) return false;
  // A junction is left alone, as the POSIX backend leaves a link.
  if (tur(y) != Tur::klasor) return basarisiz(ERROR_DIRECTORY);
  if (!RemoveDirectoryW(genis(y))) return basarisiz();
  return true;
}

bool tasi(const AcikKlasor& k, std::u16string_view kaynak, std::u16string_view hedef,
          uint32_t bayraklar, bool* kalici) {
  const std::u16string ky = icerideki(k, kaynak);
  const std::u16string hy = icerideki(k, hedef);
  if (ky.empty() || hy.empty()) return false;
  return tasi(ky, hy, bayraklar, kalici);
}

Tur tur(const std::u16string& yol) {
  const wchar_t* y = genis(yol);
  if (y == nullptr) return Tur::yok;
  DWORD a = GetFileAttributesW(y);
  if (a == INVALID_FILE_ATTRIBUTES) {
    basarisiz();
    return Tur::yok;
  }
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Tur::baglanti;
  if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return Tur::klasor;
  return Tur::dosya;
}

bool klasor_olustur(const std::u16string& yol) {
  const wchar_t* y = genis(yol);
  if (y == nullptr) return false;
  if (!CreateDirectoryW(y, nullptr)) return basarisiz();
  return true;
}

bool sil(const std::u16string& yol) {
  const wchar_t* y = genis(yol);
  if (y == nullptr) return false;
  if (!DeleteFileW(y)) return basarisiz();
  return true;
}

bool tasi(const std::u16string& kaynak, const std::u16string& hedef, uint32_t bayraklar,
          bool* kalici) {
  if (kalici != nullptr) *kalici = true;
  const wchar_t* k = genis(kaynak);
  const wchar_t* h = genis(hedef);
  if (k == nullptr || h == nullptr) return false;
  static_assert(tasi_degistir == MOVEFILE_REPLACE_EXISTING);
  static_assert(tasi_yazarak == MOVEFILE_WRITE_THROUGH);
  if (!MoveFileExW(k, h, bayraklar & (tasi_degistir | tasi_yazarak))) return basarisiz();
  return true;
}

// Every move here is written through by MoveFileExW itself: no folder owes a
// flush afterwards.
BekleyenKlasorler::~BekleyenKlasorler() = default;

bool BekleyenKlasorler::ekle(const AcikKlasor&, const std::string&) { return true; }

bool BekleyenKlasorler::diske_yaz(std::string&) { return true; }

Arama arama_cezasi(const std::u16string& klasor) {
  const wchar_t* y = genis(klasor);
  if (y == nullptr) return Arama::bilinmiyor;
  wchar_t kok[MAX_PATH + 1];
  wchar_t birim[MAX_PATH + 1];
  if (!GetVolumePathNameW(y, kok, MAX_PATH) ||
      !GetVolumeNameForVolumeMountPointW(kok, birim, MAX_PATH)) {
    basarisiz();
    return Arama::bilinmiyor;
  }
  // "\\?\Volume{...}\" names the root folder; without the last separator, the
  // volume's device.
  std::wstring aygit = birim;
  if (!aygit.empty() && aygit.back() == L'\\') aygit.pop_back();
  HANDLE h = CreateFileW(aygit.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    basarisiz();
    return Arama::bilinmiyor;
  }
  STORAGE_PROPERTY_QUERY soru = {};
  soru.PropertyId = StorageDeviceSeekPenaltyProperty;
  soru.QueryType = PropertyStandardQuery;
  DEVICE_SEEK_PENALTY_DESCRIPTOR cevap = {};
  DWORD donen = 0;
  const BOOL oldu = DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &soru, sizeof soru, &cevap,
                                    sizeof cevap, &donen, nullptr);
  if (!oldu) basarisiz();
  CloseHandle(h);
  if (!oldu || donen <= offsetof(DEVICE_SEEK_PENALTY_DESCRIPTOR, IncursSeekPenalty))
    return Arama::bilinmiyor;
  return cevap.IncursSeekPenalty ? Arama::var : Arama::yok;
}

// Windows tells no process which pages of a file its cache holds.
Bellekte bellekte(AcikDosya& dosya, uint64_t boyut) {
  return dosya.acik() && boyut == 0 ? Bellekte::evet : Bellekte::bilinmiyor;
}

uint32_t son_hata() { return son_hata_kodu; }

bool tutamac_yetmedi() { return son_hata_kodu == ERROR_TOO_MANY_OPEN_FILES; }

// A process's handles are bounded by memory, not by a count to stay under.
uint64_t acilabilir_tutamac() { return UINT32_MAX; }

// Mappings: a file-mapping object over the open handle and one view of it.
// The pages are the file's, charged to it and not to the process's commit.
// Windows refuses to cut a mapped file short (ERROR_USER_MAPPED_FILE), so no
// fault needs catching.

bool Eslem::diske_yaz() {
  if (veri_ == nullptr) return true;
  return FlushViewOfFile(veri_, 0) != 0 || basarisiz();
}

void Eslem::kapat() {
  if (veri_ != nullptr) UnmapViewOfFile(veri_);
  if (nesne_ != -1) CloseHandle(reinterpret_cast<HANDLE>(nesne_));
  veri_ = nullptr;
  boyut_ = 0;
  nesne_ = -1;
  acik_ = false;
}

namespace {

Eslem esle(AcikDosya& dosya, uint64_t boyut, bool yazilir) {
  if (!dosya.acik()) {
    basarisiz(ERROR_INVALID_HANDLE);
    return {};
  }
  // A mapping of zero bytes is refused by Windows; an empty view needs none.
  if (boyut == 0) return Eslem(nullptr, 0, -1);
  HANDLE m = CreateFileMappingW(tut(dosya.tutamac()), nullptr,
                                yazilir ? PAGE_READWRITE : PAGE_READONLY,
                                static_cast<DWORD>(boyut >> 32), static_cast<DWORD>(boyut),
                                nullptr);
  if (m == nullptr) {
    basarisiz();
    return {};
  }
  void* p = MapViewOfFile(m, yazilir ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0,
                          static_cast<SIZE_T>(boyut));
  if (p == nullptr) {
    basarisiz();
    CloseHandle(m);
    return {};
  }
  return Eslem(static_cast<unsigned char*>(p), boyut, reinterpret_cast<intptr_t>(m));
}

}  // namespace

Eslem eslem_oku(AcikDosya& dosya, uint64_t boyut) { return esle(dosya, boyut, false); }

Eslem eslem_yaz(AcikDosya& dosya, uint64_t boyut) { return esle(dosya, boyut, true); }

void eslem_on_yukle(const Eslem& e, uint64_t bas, uint64_t n) {
  if (e.veri() == nullptr || bas >= e.boyut()) return;
  WIN32_MEMORY_RANGE_ENTRY aralik{e.veri() + bas, static_cast<SIZE_T>(std::min(n, e.boyut() - bas))};
  // Only a hint: the writer's own faults do the work where it is refused.
  const DWORD hata = GetLastError();
  PrefetchVirtualMemory(GetCurrentProcess(), 1, &aralik, 0);
  SetLastError(hata);
}

bool eslem_korumali(const Eslem&, const Eslem&, void (*is)(void*), void* baglam) {
  is(baglam);
  return true;
}

bool kullanilabilir_bellek(uint64_t& bayt) {
  MEMORYSTATUSEX d = {};
  d.dwLength = sizeof d;
  if (!GlobalMemoryStatusEx(&d)) return basarisiz();
  bayt = d.ullAvailPhys;
  return true;
}

char16_t ayirici() { return u'\\'; }

}  // namespace kv::platform
