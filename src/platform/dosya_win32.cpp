// Win32 backend of the file layer: each operation is the one kernel call that
// the patcher's algorithms name, with their flags; paths are passed exactly as
// given (extended-length form included). A path holding a NUL would name
// another file and is refused before any call.
#include <windows.h>

#include <cstdint>

#include "platform/dosya.hpp"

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

bool AcikDosya::diske_yaz() {
  if (!FlushFileBuffers(tut(tutamac_))) return basarisiz();
  return true;
}

// Windows decides what may run by the file name, not by mode bits.
bool AcikDosya::kip_ayarla(bool) { return true; }

AcikDosya ac(const std::u16string& yol, Acilis kip) {
  const wchar_t* y = genis(yol);
  if (y == nullptr) return {};
  DWORD erisim = GENERIC_READ;
  DWORD paylasim = FILE_SHARE_READ;
  DWORD olusum = OPEN_EXISTING;
  DWORD bayrak = FILE_ATTRIBUTE_NORMAL;
  switch (kip) {
    case Acilis::okuma:
      break;
    case Acilis::okuma_sirali:
      bayrak |= FILE_FLAG_SEQUENTIAL_SCAN;
      break;
    case Acilis::okuma_yazma:
      erisim = GENERIC_READ | GENERIC_WRITE;
      paylasim = 0;
      olusum = OPEN_ALWAYS;
      break;
    case Acilis::yazma_yeni:
      erisim = GENERIC_WRITE;
      paylasim = 0;
      olusum = CREATE_ALWAYS;
      break;
    case Acilis::ekleme:
      erisim = FILE_APPEND_DATA;
      olusum = OPEN_ALWAYS;
      break;
    case Acilis::ekleme_bastan:
      erisim = FILE_APPEND_DATA;
      olusum = CREATE_ALWAYS;
      break;
  }
  HANDLE h = CreateFileW(y, erisim, paylasim, nullptr, olusum, bayrak, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    basarisiz();
    return {};
  }
  return AcikDosya(reinterpret_cast<intptr_t>(h));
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

bool tasi(const std::u16string& kaynak, const std::u16string& hedef, uint32_t bayraklar) {
  const wchar_t* k = genis(kaynak);
  const wchar_t* h = genis(hedef);
  if (k == nullptr || h == nullptr) return false;
  static_assert(tasi_degistir == MOVEFILE_REPLACE_EXISTING);
  static_assert(tasi_yazarak == MOVEFILE_WRITE_THROUGH);
  if (!MoveFileExW(k, h, bayraklar)) return basarisiz();
  return true;
}

uint32_t son_hata() { return son_hata_kodu; }

char16_t ayirici() { return u'\\'; }

}  // namespace kv::platform
