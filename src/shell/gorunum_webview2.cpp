// The web view backend of Windows: Microsoft Edge WebView2 through its SDK.
// It maps the boundary onto the runtime's calls and nothing more; every
// decision (what passes, what a message means, which text the player sees) is
// the host's.
//
// The loader (WebView2Loader.dll) is loaded when the view is made, from the
// launcher's own folder only, rather than imported: a missing or damaged
// loader is then the same failure as a missing runtime (the host's "not
// found" message), and a silent run never needs it. The static loader library
// is built for Microsoft's compiler and runtime and does not link here.
#include "shell/gorunum_webview2.hpp"

#include <cwchar>
#include <memory>
#include <string>

#include "common/adlar.hpp"

namespace kv {

namespace webview2 {

void ayarlari_uygula(ICoreWebView2Settings& a) {
  a.put_IsScriptEnabled(TRUE);
  a.put_IsWebMessageEnabled(TRUE);
  a.put_AreDefaultScriptDialogsEnabled(FALSE);
  a.put_AreDevToolsEnabled(FALSE);
  a.put_AreDefaultContextMenusEnabled(FALSE);
  a.put_IsStatusBarEnabled(FALSE);
  a.put_IsZoomControlEnabled(FALSE);
  a.put_AreHostObjectsAllowed(FALSE);
  a.put_IsBuiltInErrorPageEnabled(FALSE);
  Com<ICoreWebView2Settings> kendi;
  kendi.tut(&a);
  if (auto a3 = kendi.sor<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
    a3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  if (auto a4 = kendi.sor<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
    a4->put_IsPasswordAutosaveEnabled(FALSE);
    a4->put_IsGeneralAutofillEnabled(FALSE);
  }
  // IsZoomControlEnabled leaves the touch pad's pinch on.
  if (auto a5 = kendi.sor<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5))
    a5->put_IsPinchZoomEnabled(FALSE);
}

void arka_plani_ayarla(ICoreWebView2Controller& d) {
  Com<ICoreWebView2Controller> kendi;
  kendi.tut(&d);
  if (auto d2 = kendi.sor<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    COREWEBVIEW2_COLOR renk{};
    renk.A = 255;
    renk.R = static_cast<BYTE>((ARKA_PLAN_RENGI >> 16) & 0xFF);
    renk.G = static_cast<BYTE>((ARKA_PLAN_RENGI >> 8) & 0xFF);
    renk.B = static_cast<BYTE>(ARKA_PLAN_RENGI & 0xFF);
    d2->put_DefaultBackgroundColor(renk);
  }
}

HRESULT gezinme_basliyor(bool izinli, ICoreWebView2NavigationStartingEventArgs* a) {
  if (!izinli && a) a->put_Cancel(TRUE);
  return S_OK;
}

HRESULT yeni_pencere_istendi(GorunumSahibi& sahip, ICoreWebView2NewWindowRequestedEventArgs* a) {
  if (a) a->put_Handled(TRUE);
  sahip.yeni_pencere_istendi();
  return S_OK;
}

HRESULT kaynak_istendi(GorunumSahibi& sahip, ICoreWebView2Environment* ortam,
                       ICoreWebView2WebResourceRequestedEventArgs* a) {
  if (!sahip.kaynak_reddedilsin() || ortam == nullptr || a == nullptr) return S_OK;
  Com<ICoreWebView2WebResourceResponse> yanit;
  if (SUCCEEDED(ortam->CreateWebResourceResponse(nullptr, 403, L"Forbidden", L"", yanit.yaz())) &&
      yanit)
    a->put_Response(yanit.get());
  return S_OK;
}

namespace {

// A string the runtime hands out, copied and freed; empty when the call
// failed or gave none.
template <class F>
std::u16string gorev_dizesi(F&& al) {
  LPWSTR p = nullptr;
  std::u16string kopya;
  if (SUCCEEDED(al(&p)) && p != nullptr) kopya.assign(reinterpret_cast<const char16_t*>(p));
  CoTaskMemFree(p);
  return kopya;
}

}  // namespace

HRESULT ileti_alindi(GorunumSahibi& sahip, ICoreWebView2WebMessageReceivedEventArgs* a) {
  if (a == nullptr) return S_OK;
  LPWSTR metin = nullptr;
  const HRESULT h = a->TryGetWebMessageAsString(&metin);
  std::u16string kopya;
  if (SUCCEEDED(h) && metin != nullptr) kopya.assign(reinterpret_cast<const char16_t*>(metin));
  CoTaskMemFree(metin);
  std::u16string kaynak = gorev_dizesi([a](LPWSTR* p) { return a->get_Source(p); });
  sahip.ileti_geldi(SUCCEEDED(h), std::move(kopya), std::move(kaynak));
  return S_OK;
}

GorunumSonucu ortam_hatasi(HRESULT h) {
  return h == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? GorunumSonucu::bulunamadi
                                                       : GorunumSonucu::baslatilamadi;
}

std::wstring arka_plan_degeri() {
  wchar_t metin[9] = {};
  swprintf(metin, 9, L"%08X", static_cast<unsigned>(0xFF000000u | ARKA_PLAN_RENGI));
  return metin;
}

HRESULT surec_basarisiz(GorunumSahibi& sahip, ICoreWebView2ProcessFailedEventArgs* a) {
  COREWEBVIEW2_PROCESS_FAILED_KIND tur{};
  if (a == nullptr || FAILED(a->get_ProcessFailedKind(&tur))) return S_OK;
  switch (tur) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      sahip.surec_bitti(SurecHatasi::tarayici_bitti);
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      sahip.surec_bitti(SurecHatasi::cizici_bitti);
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      sahip.surec_bitti(SurecHatasi::cizici_yanitsiz);
      break;
    default:
      break;
  }
  return S_OK;
}

}  // namespace webview2

namespace {

using namespace webview2;

// The loader's entry, from the launcher's folder; null when it is not there.
// The module stays loaded for the process: the runtime's objects may live in
// code it brought in.
OrtamYapFn yukleyici_girisi() {
  static const OrtamYapFn fn = [] {
    // The name views a literal, so it ends in a NUL.
    HMODULE m = LoadLibraryExW(reinterpret_cast<const wchar_t*>(adlar::WEB_YUKLEYICI.data()),
                               nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (m == nullptr) return OrtamYapFn{};
    return reinterpret_cast<OrtamYapFn>(
        reinterpret_cast<void*>(GetProcAddress(m, "CreateCoreWebView2EnvironmentWithOptions")));
  }();
  return fn;
}

// A missing loader fails like a missing runtime: at once.
HRESULT STDAPICALLTYPE
yukleyiciden_yap(PCWSTR tarayici, PCWSTR veri, ICoreWebView2EnvironmentOptions* secenekler,
                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* bitti) {
  const OrtamYapFn fn = yukleyici_girisi();
  // What the loader itself answers when no runtime is installed.
  if (fn == nullptr) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return fn(tarayici, veri, secenekler, bitti);
}

// One environment variable of this process, set for a while and then put
// back as it was.
class GeciciDegisken {
 public:
  GeciciDegisken(const wchar_t* ad, std::wstring deger) : ad_(ad), deger_(std::move(deger)) {}
  ~GeciciDegisken() { geri_al(); }
  GeciciDegisken(const GeciciDegisken&) = delete;
  GeciciDegisken& operator=(const GeciciDegisken&) = delete;

  void kur() {
    if (kuruldu_) return;
    const DWORD n = GetEnvironmentVariableW(ad_, nullptr, 0);
    onceki_var_ = n > 0;
    onceki_.assign(n, L'\0');
    if (onceki_var_) {
      const DWORD m = GetEnvironmentVariableW(ad_, onceki_.data(), n);
      onceki_.resize(m < n ? m : 0);
    }
    kuruldu_ = SetEnvironmentVariableW(ad_, deger_.c_str()) != FALSE;
  }
  void geri_al() {
    if (!kuruldu_) return;
    kuruldu_ = false;
    SetEnvironmentVariableW(ad_, onceki_var_ ? onceki_.c_str() : nullptr);
  }

 private:
  const wchar_t* ad_;
  std::wstring deger_;
  std::wstring onceki_;
  bool onceki_var_ = false;
  bool kuruldu_ = false;
};

class GorunumWebView2 final : public Gorunum {
 public:
  explicit GorunumWebView2(OrtamYapFn yap)
      : yap_(yap), oz_(std::make_shared<GorunumWebView2*>(this)) {}
  ~GorunumWebView2() override {
    // Handlers the runtime still holds find no object behind them.
    *oz_ = nullptr;
    kapat();
  }

  GorunumSonucu olustur(YerelPencere pencere, const std::u16string& veri_klasoru,
                        GorunumSahibi& sahip) override {
    ana_ = static_cast<HWND>(pencere);
    sahip_ = &sahip;
    kapali_ = false;
    auto bitti = isleyici<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                          ICoreWebView2Environment*>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [oz = oz_](HRESULT h, ICoreWebView2Environment* o) {
          if (*oz) (*oz)->ortam_hazir(h, o);
          return S_OK;
        });
    const wchar_t* klasor =
        veri_klasoru.empty() ? nullptr : reinterpret_cast<const wchar_t*>(veri_klasoru.c_str());
    ortam_bekleniyor_ = true;
    // Read by the runtime as it makes the controller; before the browser
    // process starts, which takes this environment with it.
    renk_.kur();
    const HRESULT h = yap_(nullptr, klasor, nullptr, bitti.get());
    if (SUCCEEDED(h)) return GorunumSonucu::tamam;
    // Failed at once: no completion is reported, whatever the runtime does.
    ortam_bekleniyor_ = false;
    renk_.geri_al();
    return ortam_hatasi(h);
  }

  void ayarla() override {
    if (!gorunum_) return;
    Com<ICoreWebView2Settings> ayarlar;
    if (SUCCEEDED(gorunum_->get_Settings(ayarlar.yaz())) && ayarlar)
      ayarlari_uygula(*ayarlar.get());
  }

  void olaylari_kur() override {
    if (!gorunum_ || olaylar_kuruldu_) return;
    olaylar_kuruldu_ = true;
    using Gezinme = ICoreWebView2NavigationStartingEventHandler;
    using GezinmeArg = ICoreWebView2NavigationStartingEventArgs*;
    auto gezinme = isleyici<Gezinme, ICoreWebView2*, GezinmeArg>(
        IID_ICoreWebView2NavigationStartingEventHandler, [oz = oz_](ICoreWebView2*, GezinmeArg a) {
          return *oz ? gezinme_basliyor((*oz)->sahip_->gezinme_izinli(), a) : S_OK;
        });
    auto cerceve = isleyici<Gezinme, ICoreWebView2*, GezinmeArg>(
        IID_ICoreWebView2NavigationStartingEventHandler, [oz = oz_](ICoreWebView2*, GezinmeArg a) {
          return *oz ? gezinme_basliyor((*oz)->sahip_->cerceve_izinli(), a) : S_OK;
        });
    auto yeni = isleyici<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                         ICoreWebView2NewWindowRequestedEventArgs*>(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [oz = oz_](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* a) {
          return *oz ? yeni_pencere_istendi(*(*oz)->sahip_, a) : S_OK;
        });
    auto kaynak = isleyici<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                           ICoreWebView2WebResourceRequestedEventArgs*>(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [oz = oz_](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* a) {
          return *oz ? kaynak_istendi(*(*oz)->sahip_, (*oz)->ortam_.get(), a) : S_OK;
        });
    auto ileti = isleyici<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                          ICoreWebView2WebMessageReceivedEventArgs*>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [oz = oz_](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* a) {
          return *oz ? ileti_alindi(*(*oz)->sahip_, a) : S_OK;
        });
    auto surec = isleyici<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                          ICoreWebView2ProcessFailedEventArgs*>(
        IID_ICoreWebView2ProcessFailedEventHandler,
        [oz = oz_](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* a) {
          return *oz ? surec_basarisiz(*(*oz)->sahip_, a) : S_OK;
        });
    auto g22 = gorunum_.sor<ICoreWebView2_22>(IID_ICoreWebView2_22);
    olaylari_ekle(
        *gorunum_.get(), g22.get(),
        {gezinme.get(), cerceve.get(), yeni.get(), kaynak.get(), ileti.get(), surec.get()});
  }

  void sinirlar(int x, int y, int genislik, int yukseklik) override {
    if (denetleyici_) denetleyici_->put_Bounds(RECT{x, y, x + genislik, y + yukseklik});
  }

  void goster() override {
    if (denetleyici_) denetleyici_->put_IsVisible(TRUE);
  }

  void gizle() override {
    if (denetleyici_) denetleyici_->put_IsVisible(FALSE);
  }

  void konum_degisti() override {
    if (denetleyici_) denetleyici_->NotifyParentWindowPositionChanged();
  }

  void odaklan() override {
    if (denetleyici_) denetleyici_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  bool sayfa_yukle(const std::u16string& html) override {
    return gorunum_ &&
           SUCCEEDED(gorunum_->NavigateToString(reinterpret_cast<const wchar_t*>(html.c_str())));
  }

  std::u16string belge_adresi() override {
    if (!gorunum_) return {};
    ICoreWebView2* g = gorunum_.get();
    return gorev_dizesi([g](LPWSTR* p) { return g->get_Source(p); });
  }

  void json_gonder(const std::u16string& json) override {
    if (gorunum_) gorunum_->PostWebMessageAsJson(reinterpret_cast<const wchar_t*>(json.c_str()));
  }

  void kapat() override {
    // A creation still under way is dropped when it completes.
    kapali_ = true;
    renk_.geri_al();
    if (denetleyici_) denetleyici_->Close();
    gorunum_.birak();
    denetleyici_.birak();
    ortam_.birak();
  }

 private:
  void ortam_hazir(HRESULT h, ICoreWebView2Environment* ortam) {
    if (!std::exchange(ortam_bekleniyor_, false) || kapali_) return;
    if (FAILED(h) || ortam == nullptr) {
      renk_.geri_al();
      sahip_->olusturma_bitti(FAILED(h) ? ortam_hatasi(h) : GorunumSonucu::baslatilamadi);
      return;
    }
    ortam_.tut(ortam);
    auto bitti = isleyici<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                          ICoreWebView2Controller*>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [oz = oz_](HRESULT sonuc, ICoreWebView2Controller* d) {
          if (*oz) (*oz)->denetleyici_hazir(sonuc, d);
          return S_OK;
        });
    // A failure normally arrives in the handler; one returned at once is
    // reported the same way, so the window never stays empty. The flag keeps
    // the host from hearing it twice.
    denetleyici_bekleniyor_ = true;
    const HRESULT c = ortam_->CreateCoreWebView2Controller(ana_, bitti.get());
    if (FAILED(c)) denetleyici_hazir(c, nullptr);
  }

  void denetleyici_hazir(HRESULT h, ICoreWebView2Controller* denetleyici) {
    if (!std::exchange(denetleyici_bekleniyor_, false)) return;
    // The runtime has taken the colour, or will not need it.
    renk_.geri_al();
    if (kapali_) {
      if (denetleyici) denetleyici->Close();
      return;
    }
    if (FAILED(h) || denetleyici == nullptr) {
      sahip_->olusturma_bitti(GorunumSonucu::pencere_acilamadi);
      return;
    }
    denetleyici_.tut(denetleyici);
    // Before anything paints: no white flash behind the dark page.
    arka_plani_ayarla(*denetleyici_.get());
    denetleyici_->get_CoreWebView2(gorunum_.yaz());
    sahip_->olusturma_bitti(GorunumSonucu::tamam);
  }

  const OrtamYapFn yap_;
  std::shared_ptr<GorunumWebView2*> oz_;
  HWND ana_ = nullptr;
  GorunumSahibi* sahip_ = nullptr;
  bool kapali_ = false;
  bool ortam_bekleniyor_ = false;
  bool denetleyici_bekleniyor_ = false;
  bool olaylar_kuruldu_ = false;
  GeciciDegisken renk_{ARKA_PLAN_DEGISKENI, arka_plan_degeri()};
  Com<ICoreWebView2Environment> ortam_;
  Com<ICoreWebView2Controller> denetleyici_;
  Com<ICoreWebView2> gorunum_;
};

}  // namespace

std::unique_ptr<Gorunum> webview2::gorunum_yap(OrtamYapFn yap) {
  return std::make_unique<GorunumWebView2>(yap);
}

std::unique_ptr<Gorunum> gorunum_yap() { return webview2::gorunum_yap(yukleyiciden_yap); }

}  // namespace kv
