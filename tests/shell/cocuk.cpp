#include "cocuk.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <thread>

#include "shell/giris.hpp"

namespace kv::test {

namespace {
void uyu(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

#ifdef _WIN32
// The top-level window of process `pid` with the class (and, unless null,
// the title); null when it has none.
HWND surec_penceresi(DWORD pid, const wchar_t* sinif, const wchar_t* baslik) {
  struct Arama {
    DWORD pid;
    const wchar_t* sinif;
    const wchar_t* baslik;
    HWND bulunan;
  } a{pid, sinif, baslik, nullptr};
  // The callback returns FALSE to stop at the first match, so EnumWindows itself then reports
  // failure; its result is ignored and bulunan tells the outcome. The search runs over the windows
  // of every process on the desktop, so the owner's pid is compared as well as the class.
  EnumWindows(
      [](HWND p, LPARAM l) -> BOOL {
        auto* a = reinterpret_cast<Arama*>(l);
        DWORD sahip = 0;
        GetWindowThreadProcessId(p, &sahip);
        wchar_t s[64] = {}, b[64] = {};
        GetClassNameW(p, s, 64);
        GetWindowTextW(p, b, 64);
        if (sahip == a->pid && wcscmp(s, a->sinif) == 0 &&
            (a->baslik == nullptr || wcscmp(b, a->baslik) == 0)) {
          a->bulunan = p;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&a));
  return a.bulunan;
}
#endif
}  // namespace

#ifdef _WIN32

Cocuk::~Cocuk() {
  if (tutamac_ != -1) {
    // A handle has to be closed even after the child has ended, so only the kill depends on
    // bitti_.
    if (!bitti_) TerminateProcess(reinterpret_cast<HANDLE>(tutamac_), 99);
    CloseHandle(reinterpret_cast<HANDLE>(tutamac_));
  }
}

bool Cocuk::baslat(const std::filesystem::path& program, const std::vector<std::string>& arg) {
  std::wstring komut = L"\"" + program.wstring() + L"\"";
  // Arguments are joined with blanks and get no quotes, so one that contains a blank reaches the
  // child as several.
  for (const auto& a : arg) komut += L" " + std::filesystem::path(a).wstring();
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, which is why it gets komut's own buffer and
  // not a constant string.
  if (!CreateProcessW(program.wstring().c_str(), komut.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  tutamac_ = reinterpret_cast<intptr_t>(pi.hProcess);
  kimlik_ = pi.dwProcessId;
  return true;
}

// A time-out leaves the state as it was, so the caller can wait again. Once the end was seen,
// further calls return the stored code at once.
int Cocuk::bekle(uint32_t ms) {
  if (bitti_) return kod_;
  if (WaitForSingleObject(reinterpret_cast<HANDLE>(tutamac_), ms) != WAIT_OBJECT_0) return -1;
  DWORD kod = 0;
  GetExitCodeProcess(reinterpret_cast<HANDLE>(tutamac_), &kod);
  bitti_ = true;
  kod_ = static_cast<int>(kod);
  return kod_;
}

void Cocuk::oldur() {
  if (!bitti_ && tutamac_ != -1) TerminateProcess(reinterpret_cast<HANDLE>(tutamac_), 99);
}

void Cocuk::kapat() {
  HWND p = surec_penceresi(kimlik_, L"KvLauncherPencere", nullptr);
  // Posted and not sent, so the test does not block on the launcher's handling of the message;
  // bekle then tells when it has ended.
  if (p != nullptr) PostMessageW(p, WM_CLOSE, 0, 0);
}

void ortam_ayarla(const char* ad, const std::string& deger) { _putenv_s(ad, deger.c_str()); }

// Tries to create a real 1x1 window, never shown, and destroys it again.
bool ekran_var() {
  HWND p = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  if (p == nullptr) return false;
  DestroyWindow(p);
  return true;
}

std::filesystem::path calisma_klasoru() { return {}; }

bool pencere_bekle(const Cocuk& c, const std::filesystem::path&, uint32_t ms) {
  for (uint32_t t = 0; t < ms; t += 20) {
    if (surec_penceresi(c.kimlik(), L"KvLauncherPencere", nullptr) != nullptr) return true;
    uyu(20);
  }
  return false;
}

bool pencere_boyutu(int& genislik, int& yukseklik, int& beklenen_genislik,
                    int& beklenen_yukseklik) {
  HWND p = FindWindowW(L"KvLauncherPencere", nullptr);
  RECT r{};
  if (p == nullptr || !GetWindowRect(p, &r)) return false;
  genislik = r.right - r.left;
  yukseklik = r.bottom - r.top;
  // By the DPI of the monitor it is on.
  const UINT dpi = GetDpiForWindow(p);
  RECT dis{0, 0, MulDiv(1280, static_cast<int>(dpi), 96), MulDiv(720, static_cast<int>(dpi), 96)};
  AdjustWindowRectExForDpi(&dis, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  const Dikdortgen d =
      pencere_yerlesimi(dis.right - dis.left, dis.bottom - dis.top, GetSystemMetrics(SM_CXSCREEN),
                        GetSystemMetrics(SM_CYSCREEN));
  beklenen_genislik = d.genislik;
  beklenen_yukseklik = d.yukseklik;
  return true;
}

bool mesaj_kutusu_kapat(const Cocuk& c, uint32_t ms, std::u16string& metin) {
  for (uint32_t t = 0; t < ms; t += 20) {
    HWND ana = surec_penceresi(c.kimlik(), L"KvLauncherPencere", nullptr);
    HWND kutu = surec_penceresi(c.kimlik(), L"#32770", L"Qorvan");
    // The owner check waits for the box to hang on the main window, so a box without an owner runs
    // into the time-out.
    if (ana != nullptr && kutu != nullptr && GetWindow(kutu, GW_OWNER) == ana) {
      wchar_t tampon[1024] = {};
      // The text of a message box is its static control 0xFFFF.
      GetDlgItemTextW(kutu, 0xFFFF, tampon, 1024);
      // wchar_t has 16 bits on Windows, so the units carry over one to one.
      metin.assign(reinterpret_cast<const char16_t*>(tampon));
      PostMessageW(kutu, WM_COMMAND, IDOK, 0);
      return true;
    }
    uyu(20);
  }
  return false;
}

std::string gomulu_kaynak(const std::filesystem::path& exe, unsigned tur, unsigned kimlik) {
  // Loaded as data only: no code of the program runs and its imports are not resolved.
  HMODULE m = LoadLibraryExW(exe.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (m == nullptr) return {};
  std::string sonuc;
  HRSRC k = FindResourceW(m, MAKEINTRESOURCEW(kimlik), MAKEINTRESOURCEW(tur));
  HGLOBAL y = k != nullptr ? LoadResource(m, k) : nullptr;
  const void* p = y != nullptr ? LockResource(y) : nullptr;
  // The pointer leads into the loaded module, so the bytes are copied before FreeLibrary.
  if (p != nullptr) sonuc.assign(static_cast<const char*>(p), SizeofResource(m, k));
  FreeLibrary(m);
  return sonuc;
}

#else

Cocuk::~Cocuk() {
  if (tutamac_ != -1 && !bitti_) {
    kill(static_cast<pid_t>(tutamac_), SIGKILL);
    // Collects the killed child, which would otherwise stay a zombie for as long as the test
    // program runs.
    waitpid(static_cast<pid_t>(tutamac_), nullptr, 0);
  }
}

bool Cocuk::baslat(const std::filesystem::path& program, const std::vector<std::string>& arg) {
  std::vector<std::string> tum{program.string()};
  tum.insert(tum.end(), arg.begin(), arg.end());
  std::vector<char*> argv;
  // argv points into the strings of tum, so tum must not change or go away before posix_spawn
  // returns.
  for (auto& a : tum) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, tum[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  tutamac_ = pid;
  kimlik_ = static_cast<uint32_t>(pid);
  return true;
}

// Polls every 10 ms, because waitpid has no time limit of its own. The check comes before the time
// test, so bekle(0) still looks once.
int Cocuk::bekle(uint32_t ms) {
  if (bitti_) return kod_;
  for (uint32_t t = 0;; t += 10) {
    int durum = 0;
    pid_t r = waitpid(static_cast<pid_t>(tutamac_), &durum, WNOHANG);
    if (r == static_cast<pid_t>(tutamac_)) {
      bitti_ = true;
      // A child ended by a signal gives 128 plus its number, as in a shell: after oldur that is
      // 128 + 9 = 137, where Windows gives 99.
      kod_ = WIFEXITED(durum) ? WEXITSTATUS(durum) : 128 + WTERMSIG(durum);
      return kod_;
    }
    if (t >= ms) return -1;
    uyu(10);
  }
}

void Cocuk::oldur() {
  // bitti_ stays false here; a later bekle collects the child and its code.
  if (!bitti_ && tutamac_ != -1) kill(static_cast<pid_t>(tutamac_), SIGKILL);
}

void Cocuk::kapat() {
  if (!bitti_ && tutamac_ != -1) kill(static_cast<pid_t>(tutamac_), SIGTERM);
}

void ortam_ayarla(const char* ad, const std::string& deger) { setenv(ad, deger.c_str(), 1); }

bool ekran_var() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (d != nullptr && *d != '\0') || (w != nullptr && *w != '\0');
}

bool pencere_bekle(const Cocuk&, const std::filesystem::path& calisma, uint32_t ms) {
  std::error_code ec;
  for (uint32_t t = 0; t < ms; t += 20) {
    // With ec an unreadable folder counts as "not there yet" and the wait goes on.
    if (std::filesystem::exists(calisma / "QorvanLauncher.soket", ec)) return true;
    uyu(20);
  }
  return false;
}

bool pencere_boyutu(int&, int&, int&, int&) { return false; }

std::string gomulu_kaynak(const std::filesystem::path&, unsigned, unsigned) { return {}; }

bool mesaj_kutusu_kapat(const Cocuk&, uint32_t, std::u16string&) { return false; }

std::filesystem::path calisma_klasoru() {
  // mkdtemp replaces the six X in place, so this must be a writable array. The folder it makes is
  // open to its owner only.
  char sablon[] = "/tmp/kv-calisma-XXXXXX";
  if (mkdtemp(sablon) == nullptr) return {};
  return sablon;
}

#endif

}  // namespace kv::test
