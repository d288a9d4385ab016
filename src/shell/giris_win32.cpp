// The program's entry on Windows: the platform steps of the one start-up
// order (uygulama.hpp), the window class (its procedure is pencere_win32.cpp)
// and the hooks of the host and the bridge.
#include <windows.h>
// After windows.h.
#include <objbase.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/saat.hpp"
#include "platform/surec.hpp"
#include "platform/tek_kopya.hpp"
#include "shell/giris.hpp"
#include "shell/pencere_win32.hpp"
#include "shell/secenek.hpp"
#include "shell/uygulama.hpp"

namespace {

using kv::uygulama;

// The class by which a later copy finds this window (tek_kopya.hpp).
const wchar_t* const SINIF = reinterpret_cast<const wchar_t*>(kv::platform::PENCERE_SINIFI);
const wchar_t* const BASLIK = reinterpret_cast<const wchar_t*>(kv::BASLIK);
constexpr int KLASOR_TAMPONU = 260;

// Borrows the string's own buffer, which works because wchar_t is 16 bits on Windows. The pointer
// is good only while `s` lives unchanged.
const wchar_t* genis(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

HWND ana_pencere() { return static_cast<HWND>(uygulama().ana_pencere.load()); }

class Win32Platformu final : public kv::GirisPlatformu, public kv::Kancalar {
 public:
  Win32Platformu(HINSTANCE ornek, PWSTR komut_satiri, int gosterim)
      : ornek_(ornek), komut_satiri_(komut_satiri), gosterim_(gosterim) {}

  void sertlestir() override {
    // Affects only DLLs loaded from here on, so it has to run before anything that loads one by
    // name.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);
  }

  uint32_t launcher_yolu_oku(std::u16string& yol) override {
    std::u16string tampon(kv::YOL_TAMPONU, u'\0');
    const DWORD n =
        GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(tampon.data()), kv::YOL_TAMPONU);
    // A path that fits returns its length without the terminator, so 40 characters give n = 40. A
    // truncated one returns the buffer size itself: the string then stays at full length, and n ==
    // YOL_TAMPONU tells the caller. Failure gives 0 and an empty path.
    if (n < kv::YOL_TAMPONU) tampon.resize(n);
    yol = std::move(tampon);
    return n;
  }

  void klasore_gec(const std::u16string& klasor) override { SetCurrentDirectoryW(genis(klasor)); }

  bool sessiz_istendi() override {
    return kv::sessiz_mi(komut_satiri_ != nullptr
                             ? std::u16string_view(reinterpret_cast<const char16_t*>(komut_satiri_))
                             : std::u16string_view());
  }

  bool arayuz_baslat() override {
    // Never uninitialised: the process ends with ExitProcess.
    return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }

  kv::YerelPencere pencere_olustur() override {
    WNDCLASSEXW sinif{};
    sinif.cbSize = sizeof(sinif);
    sinif.style = 0;
    sinif.lpfnWndProc = kv::win32::pencere_yordami;
    sinif.cbClsExtra = 0;
    sinif.cbWndExtra = 0;
    sinif.hInstance = ornek_;
    sinif.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    sinif.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    sinif.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    sinif.lpszMenuName = nullptr;
    sinif.lpszClassName = SINIF;
    sinif.hIconSm = nullptr;
    if (RegisterClassExW(&sinif) == 0) return nullptr;

    // Made where the system's DPI puts it, on the primary monitor; then sized
    // again by that monitor's own DPI, which need not be the system's (the
    // same rectangle, and no change, where they agree).
    const kv::Dikdortgen yer = kv::win32::ilk_yerlesim(GetDpiForSystem());
    HWND pencere = CreateWindowExW(0, SINIF, BASLIK, WS_OVERLAPPEDWINDOW, yer.x, yer.y,
                                   yer.genislik, yer.yukseklik, nullptr, nullptr, ornek_, nullptr);
    if (pencere != nullptr) kv::win32::ilk_boyut(pencere);
    return pencere;
  }

  void olaylari_bagla(kv::Pencere& pencere) override { kv::win32::sahip_bagla(&pencere); }
  std::unique_ptr<kv::Gorunum> gorunum_yarat() override { return kv::gorunum_yap(); }
  kv::Kancalar& kancalar() override { return *this; }

  void goster() override {
    ShowWindow(ana_pencere(), gosterim_);
    UpdateWindow(ana_pencere());
  }

  void dongu() override {
    MSG ileti;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageW(&ileti, nullptr, 0, 0) > 0) {
      TranslateMessage(&ileti);
      DispatchMessageW(&ileti);
    }
  }

  void bitir(int kod) override { ExitProcess(static_cast<UINT>(kod)); }

  // --- Kancalar ---

  void mesaj_kutusu(const std::u16string& metin) override {
    // Returns only once the box is answered, but the box runs its own message loop, so the window
    // procedure can be entered meanwhile.
    MessageBoxW(ana_pencere(), genis(metin), BASLIK, MB_OK | MB_ICONERROR);
  }

  // Posted, not sent: the caller finishes before the window procedure sees the close.
  void kapat_iste() override { PostMessageW(ana_pencere(), WM_CLOSE, 0, 0); }

  void sonra(std::function<void()> is) override {
    kv::win32::sonra_yolla(ana_pencere(), std::move(is));
  }

  void zamanlayici_kur(uint32_t ms) override {
    // The fixed id means a second call replaces the running timer. With no callback it arrives as
    // WM_TIMER, and it repeats until killed.
    SetTimer(ana_pencere(), kv::win32::OLUSTURMA_ZAMANLAYICISI, ms, nullptr);
  }
  void zamanlayici_kaldir() override {
    KillTimer(ana_pencere(), kv::win32::OLUSTURMA_ZAMANLAYICISI);
  }

  uint32_t simdi_ms() override { return kv::platform::tik_ms(); }

  // True only when the main window itself has the keyboard focus, not when a child window has it.
  bool odakta_mi() override { return GetFocus() == ana_pencere(); }

  bool istemci_alani(int& genislik, int& yukseklik) override {
    RECT r{};
    if (!GetClientRect(ana_pencere(), &r)) return false;
    genislik = r.right - r.left;
    yukseklik = r.bottom - r.top;
    return true;
  }

  bool yerel_veri_klasoru(std::u16string& klasor) override {
    wchar_t tampon[KLASOR_TAMPONU] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, tampon)))
      return false;
    klasor.assign(reinterpret_cast<const char16_t*>(tampon));
    return true;
  }

  void baglanti_ac(const std::u16string& url) override { kv::platform::baglanti_ac(url); }

  bool surec_baslat(const std::u16string& program) override {
    uint32_t kod = 0;
    return kv::platform::surec_baslat(program, u"", kod);
  }

  bool ileti_yolla(kv::YerelPencere pencere, std::unique_ptr<std::string> metin) override {
    // The message carries a raw pointer, so ownership moves only if the post succeeds. The
    // receiver may already have freed the text when release() runs; that is harmless, as release()
    // only forgets the pointer.
    if (!PostMessageW(static_cast<HWND>(pencere), kv::win32::WM_ILETI, 0,
                      reinterpret_cast<LPARAM>(metin.get())))
      return false;  // `metin` is freed on return
    metin.release();
    return true;
  }

 private:
  HINSTANCE ornek_;
  PWSTR komut_satiri_;
  int gosterim_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE ornek, HINSTANCE, PWSTR komut_satiri, int gosterim) {
  Win32Platformu platform(ornek, komut_satiri, gosterim);
  return kv::giris_calis(uygulama(), platform, kv::giris_secenekleri(), kv::giris_kopru_ayarlari());
}
