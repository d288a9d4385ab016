// Windows backend of process start: CreateProcessW and ShellExecuteExW.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "platform/surec.hpp"

namespace kv::platform {

namespace {

const wchar_t* genis(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

// Owns one kernel handle.
class Tutamac {
 public:
  explicit Tutamac(HANDLE h) : h_(h) {}
  ~Tutamac() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Tutamac(const Tutamac&) = delete;
  Tutamac& operator=(const Tutamac&) = delete;

 private:
  HANDLE h_;
};

}  // namespace

bool surec_baslat(const std::u16string& program, const std::u16string& klasor, uint32_t& kod) {
  // CreateProcessW may write into the command line, so it gets its own buffer.
  std::u16string komut = u"\"" + program + u"\"";
  STARTUPINFOW bilgi{};
  bilgi.cb = sizeof(bilgi);
  PROCESS_INFORMATION surec{};
  if (!CreateProcessW(genis(program), reinterpret_cast<wchar_t*>(komut.data()), nullptr, nullptr,
                      FALSE, 0, nullptr, klasor.empty() ? nullptr : genis(klasor), &bilgi,
                      &surec)) {
    kod = GetLastError();
    return false;
  }
  // Thread handle first, then the process handle.
  { Tutamac iplik(surec.hThread); }
  { Tutamac islem(surec.hProcess); }
  return true;
}

bool surec_baslat(const AcikDosya& dosya, const std::u16string& program,
                  const std::u16string& klasor, uint32_t& kod) {
  if (!dosya.acik()) {
    kod = ERROR_INVALID_HANDLE;
    return false;
  }
  return surec_baslat(program, klasor, kod);
}

bool kabukla_baslat(const std::u16string& program, const std::u16string& klasor, uint32_t& kod) {
  SHELLEXECUTEINFOW bilgi{};
  bilgi.cbSize = sizeof(bilgi);
  bilgi.lpFile = genis(program);
  bilgi.lpDirectory = klasor.empty() ? nullptr : genis(klasor);
  bilgi.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&bilgi)) {
    kod = GetLastError();
    return false;
  }
  return true;
}

bool baglanti_ac(const std::u16string& url) {
  HINSTANCE r = ShellExecuteW(nullptr, L"open", genis(url), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(r) > 32;
}

}  // namespace kv::platform
