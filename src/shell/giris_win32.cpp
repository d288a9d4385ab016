// The program's entry on Windows: hardening, the game folder, the single
// instance, the old launcher's removal, then the silent run or the window.
#include <windows.h>
// After windows.h.
#include <objbase.h>

#include <memory>
#include <string>

#include "platform/tek_kopya.hpp"
#include "shell/giris.hpp"
#include "shell/secenek.hpp"
#include "shell/uygulama.hpp"

namespace {

using kv::uygulama;

constexpr UINT WM_ILETI = WM_APP + 1;
constexpr wchar_t kSinif[] = L"KvLauncherPencere";
constexpr wchar_t kBaslik[] = L"Qorvan";

const wchar_t* genis(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

HWND ana_pencere() { return static_cast<HWND>(uygulama().ana_pencere.load()); }

// The windowed sink until the page bridge takes over: the text crosses to the
// UI thread by ownership, and a failed post frees it.
void pencereye_gonder(const std::string& metin) {
  HWND pencere = ana_pencere();
  if (pencere == nullptr) return;
  auto kopya = std::make_unique<std::string>(metin);
  if (PostMessageW(pencere, WM_ILETI, 0, reinterpret_cast<LPARAM>(kopya.get()))) kopya.release();
}

LRESULT CALLBACK pencere_yordami(HWND pencere, UINT ileti, WPARAM w, LPARAM l) {
  switch (ileti) {
    case WM_CLOSE:
      if (uygulama().yama) uygulama().yama->durdur.exchange(true);
      DestroyWindow(pencere);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_ILETI:
      // No web view yet: the text is dropped, but it is ours to free.
      delete reinterpret_cast<std::string*>(l);
      return 0;
    default:
      return DefWindowProcW(pencere, ileti, w, l);
  }
}

int pencereli_calis(HINSTANCE ornek, int gosterim) {
  auto& u = uygulama();
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return kv::cikis_baslatilamadi;

  WNDCLASSEXW sinif{};
  sinif.cbSize = sizeof(sinif);
  sinif.style = 0;
  sinif.lpfnWndProc = pencere_yordami;
  sinif.cbClsExtra = 0;
  sinif.cbWndExtra = 0;
  sinif.hInstance = ornek;
  sinif.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  sinif.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  sinif.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  sinif.lpszMenuName = nullptr;
  sinif.lpszClassName = kSinif;
  sinif.hIconSm = nullptr;
  if (RegisterClassExW(&sinif) == 0) return kv::cikis_baslatilamadi;

  const UINT dpi = GetDpiForSystem();
  RECT dis{0, 0, MulDiv(1280, static_cast<int>(dpi), 96), MulDiv(720, static_cast<int>(dpi), 96)};
  AdjustWindowRectEx(&dis, WS_OVERLAPPEDWINDOW, FALSE, 0);
  const kv::Dikdortgen yer =
      kv::pencere_yerlesimi(dis.right - dis.left, dis.bottom - dis.top,
                            GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));

  HWND pencere = CreateWindowExW(0, kSinif, kBaslik, WS_OVERLAPPEDWINDOW, yer.x, yer.y,
                                 yer.genislik, yer.yukseklik, nullptr, nullptr, ornek, nullptr);
  if (pencere == nullptr) return kv::cikis_baslatilamadi;
  u.ana_pencere.store(pencere);

  // Not run here: the page starts the first run once it is ready.
  u.yama = std::make_unique<kv::Yama>(u.oyun_klasoru, u.launcher_yolu, pencereye_gonder,
                                      kv::giris_secenekleri());

  ShowWindow(pencere, gosterim);
  UpdateWindow(pencere);

  MSG ileti;
  while (GetMessageW(&ileti, nullptr, 0, 0) > 0) {
    TranslateMessage(&ileti);
    DispatchMessageW(&ileti);
  }

  u.ana_pencere.store(nullptr);
  u.yama->durdur.exchange(true);
  if (u.isci.basladi()) u.isci.bekle(kv::ISCI_BEKLEME_MS);
  u.kopya.birak();
  ExitProcess(0);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE ornek, HINSTANCE, PWSTR komut_satiri, int gosterim) {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);

  auto& u = uygulama();
  {
    std::u16string yol(kv::YOL_TAMPONU, u'\0');
    const DWORD n =
        GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(yol.data()), kv::YOL_TAMPONU);
    if (!kv::yol_uzunlugu_gecerli(n)) return kv::cikis_baslatilamadi;
    yol.resize(n);
    u.launcher_yolu = std::move(yol);
  }
  if (!kv::oyun_klasoru(u.launcher_yolu, u'\\', u.oyun_klasoru)) return kv::cikis_baslatilamadi;
  SetCurrentDirectoryW(genis(u.oyun_klasoru));

  const std::u16string_view argumanlar =
      komut_satiri != nullptr ? std::u16string_view(reinterpret_cast<const char16_t*>(komut_satiri))
                              : std::u16string_view();
  const bool sessiz = kv::sessiz_mi(argumanlar);

  if (!kv::kopya_devam(u.kopya.al(kv::KOPYA_BEKLEME_MS))) {
    kv::platform::calisani_one_getir();
    return kv::cikis_baska_kopya;
  }

  DeleteFileW(genis(kv::eski_launcher(u.launcher_yolu)));

  if (sessiz) return kv::sessiz_calis(kv::giris_secenekleri());
  return pencereli_calis(ornek, gosterim);
}
