// The program's entry on Windows: the platform steps of the one start-up
// order (uygulama.hpp), the window class and its procedure, which maps each
// window message to the host, and the hooks of the host and the bridge.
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
#include "shell/secenek.hpp"
#include "shell/uygulama.hpp"

namespace {

using kv::uygulama;

// Carries one heap-allocated UTF-8 text (lParam) to the UI thread; the window
// procedure owns and frees it.
constexpr UINT WM_ILETI = WM_APP + 1;
// Carries one heap-allocated task (lParam, a std::function) that the host
// asked to run after the runtime's handler returned; run and freed here.
constexpr UINT WM_ERTELE = WM_APP + 2;
// The creation deadline's timer.
constexpr UINT_PTR OLUSTURMA_ZAMANLAYICISI = 1;
// The class by which a later copy finds this window (tek_kopya.hpp).
const wchar_t* const SINIF = reinterpret_cast<const wchar_t*>(kv::platform::PENCERE_SINIFI);
const wchar_t* const BASLIK = reinterpret_cast<const wchar_t*>(kv::BASLIK);
constexpr int KLASOR_TAMPONU = 260;

const wchar_t* genis(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

HWND ana_pencere() { return static_cast<HWND>(uygulama().ana_pencere.load()); }

// The host, once the flow has made it; messages before that get the defaults.
kv::Pencere* sahip = nullptr;

LRESULT CALLBACK pencere_yordami(HWND pencere, UINT ileti, WPARAM w, LPARAM l) {
  switch (ileti) {
    case WM_CLOSE:
      if (sahip != nullptr) {
        sahip->kapaniyor();
      } else if (uygulama().yama) {
        uygulama().yama->durdur.exchange(true);
      }
      DestroyWindow(pencere);
      return 0;
    case WM_DESTROY:
      if (sahip != nullptr) sahip->yok_edildi();
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      if (sahip != nullptr) sahip->boyut_ayarla(w == SIZE_MINIMIZED);
      return 0;
    case WM_SETFOCUS:
      // Also after Alt+Tab: activation gives the window the focus first.
      if (sahip != nullptr) sahip->odak_geldi();
      return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: the size the system suggests
      // keeps the page's size; WM_SIZE then fits the view.
      const RECT* r = reinterpret_cast<const RECT*>(l);
      SetWindowPos(pencere, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_TIMER:
      if (w != OLUSTURMA_ZAMANLAYICISI) break;
      KillTimer(pencere, OLUSTURMA_ZAMANLAYICISI);
      if (sahip != nullptr) sahip->olusturma_suresi_doldu();
      return 0;
    case WM_ERTELE: {
      std::unique_ptr<std::function<void()>> is(reinterpret_cast<std::function<void()>*>(l));
      if (is && *is) (*is)();
      return 0;
    }
    case WM_GETMINMAXINFO: {
      auto* bilgi = reinterpret_cast<MINMAXINFO*>(l);
      bilgi->ptMinTrackSize.x = kv::EN_KUCUK_GENISLIK;
      bilgi->ptMinTrackSize.y = kv::EN_KUCUK_YUKSEKLIK;
      return 0;
    }
    case WM_ILETI: {
      std::unique_ptr<std::string> metin(reinterpret_cast<std::string*>(l));
      if (sahip != nullptr) sahip->ileti_teslim(std::move(metin));
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(pencere, ileti, w, l);
}

class Win32Platformu final : public kv::GirisPlatformu, public kv::Kancalar {
 public:
  Win32Platformu(HINSTANCE ornek, PWSTR komut_satiri, int gosterim)
      : ornek_(ornek), komut_satiri_(komut_satiri), gosterim_(gosterim) {}

  void sertlestir() override {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);
  }

  uint32_t launcher_yolu_oku(std::u16string& yol) override {
    std::u16string tampon(kv::YOL_TAMPONU, u'\0');
    const DWORD n =
        GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(tampon.data()), kv::YOL_TAMPONU);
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
    sinif.lpfnWndProc = pencere_yordami;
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

    const int dpi = static_cast<int>(GetDpiForSystem());
    RECT dis{0, 0, MulDiv(1280, dpi, 96), MulDiv(720, dpi, 96)};
    AdjustWindowRectEx(&dis, WS_OVERLAPPEDWINDOW, FALSE, 0);
    const kv::Dikdortgen yer =
        kv::pencere_yerlesimi(dis.right - dis.left, dis.bottom - dis.top,
                              GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return CreateWindowExW(0, SINIF, BASLIK, WS_OVERLAPPEDWINDOW, yer.x, yer.y, yer.genislik,
                           yer.yukseklik, nullptr, nullptr, ornek_, nullptr);
  }

  void olaylari_bagla(kv::Pencere& pencere) override { sahip = &pencere; }
  std::unique_ptr<kv::Gorunum> gorunum_yarat() override { return kv::gorunum_yap(); }
  kv::Kancalar& kancalar() override { return *this; }

  void goster() override {
    ShowWindow(ana_pencere(), gosterim_);
    UpdateWindow(ana_pencere());
  }

  void dongu() override {
    MSG ileti;
    while (GetMessageW(&ileti, nullptr, 0, 0) > 0) {
      TranslateMessage(&ileti);
      DispatchMessageW(&ileti);
    }
  }

  void bitir(int kod) override { ExitProcess(static_cast<UINT>(kod)); }

  // --- Kancalar ---

  void mesaj_kutusu(const std::u16string& metin) override {
    MessageBoxW(ana_pencere(), genis(metin), BASLIK, MB_OK | MB_ICONERROR);
  }

  void kapat_iste() override { PostMessageW(ana_pencere(), WM_CLOSE, 0, 0); }

  void sonra(std::function<void()> is) override {
    auto* p = new std::function<void()>(std::move(is));
    if (PostMessageW(ana_pencere(), WM_ERTELE, 0, reinterpret_cast<LPARAM>(p))) return;
    std::unique_ptr<std::function<void()>> geri(p);
    (*geri)();
  }

  void zamanlayici_kur(uint32_t ms) override {
    SetTimer(ana_pencere(), OLUSTURMA_ZAMANLAYICISI, ms, nullptr);
  }
  void zamanlayici_kaldir() override { KillTimer(ana_pencere(), OLUSTURMA_ZAMANLAYICISI); }

  uint32_t simdi_ms() override { return kv::platform::tik_ms(); }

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
    if (!PostMessageW(static_cast<HWND>(pencere), WM_ILETI, 0,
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
