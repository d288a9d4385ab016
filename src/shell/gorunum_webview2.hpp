// Pieces of the WebView2 backend (gorunum_webview2.cpp) that its tests reach
// without a runtime: the owning COM reference, the handler class, the fixed
// settings, the order in which the handlers are installed, and what each
// handler does with its event arguments. Windows build with the SDK only.
#pragma once

#include <WebView2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "shell/gorunum.hpp"

namespace kv::webview2 {

// One owned COM reference (mingw-w64's WRL is not in every version). Released
// on destruction and before every new value.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() { birak(); }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  Com(Com&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Com& operator=(Com&& o) noexcept {
    if (this != &o) {
      birak();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // For an out-parameter that hands over a reference: the old one goes first.
  T** yaz() {
    birak();
    return &p_;
  }
  // Keeps a reference to a borrowed pointer (a callback's argument).
  void tut(T* p) {
    if (p) p->AddRef();
    birak();
    p_ = p;
  }
  void birak() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // QueryInterface; empty when the object does not offer `iid`.
  template <class U>
  Com<U> sor(const IID& iid) const {
    Com<U> u;
    if (p_ && FAILED(p_->QueryInterface(iid, reinterpret_cast<void**>(u.yaz())))) u.birak();
    return u;
  }

 private:
  T* p_ = nullptr;
};

// A completion or event handler: the runtime's two-argument Invoke, forwarded
// to a function. IUnknown is written here once for every handler interface.
template <class Arayuz, class A, class B>
class Isleyici final : public Arayuz {
 public:
  Isleyici(const IID& iid, std::function<HRESULT(A, B)> is) : iid_(iid), is_(std::move(is)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** nesne) override {
    if (nesne == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *nesne = static_cast<Arayuz*>(this);
      AddRef();
      return S_OK;
    }
    *nesne = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++sayac_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG kalan = --sayac_;
    if (kalan == 0) delete this;
    return kalan;
  }
  HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return is_(a, b); }

 private:
  ~Isleyici() = default;
  const IID& iid_;
  std::function<HRESULT(A, B)> is_;
  std::atomic<ULONG> sayac_{1};
};

// A new handler, owned by the returned reference.
template <class Arayuz, class A, class B, class F>
Com<Arayuz> isleyici(const IID& iid, F is) {
  Com<Arayuz> c;
  *c.yaz() = new Isleyici<Arayuz, A, B>(iid, std::function<HRESULT(A, B)>(std::move(is)));
  return c;
}

// The fixed settings, in their order; the accelerator keys through
// ICoreWebView2Settings3, password autosave and general autofill through
// ICoreWebView2Settings4, pinch zoom through ICoreWebView2Settings5, each only
// where the object offers it.
void ayarlari_uygula(ICoreWebView2Settings& ayarlar);

// The controller's background (ICoreWebView2Controller2, where offered) is
// ARKA_PLAN_RENGI, opaque: set before the view first paints.
void arka_plani_ayarla(ICoreWebView2Controller& denetleyici);

// The handlers olaylari_ekle installs, one of each.
struct Isleyiciler {
  ICoreWebView2NavigationStartingEventHandler* gezinme;
  ICoreWebView2NavigationStartingEventHandler* cerceve;
  ICoreWebView2NewWindowRequestedEventHandler* yeni_pencere;
  ICoreWebView2WebResourceRequestedEventHandler* kaynak;
  ICoreWebView2WebMessageReceivedEventHandler* ileti;
  ICoreWebView2ProcessFailedEventHandler* surec;
};

// Installs the handlers in their order, with the resource filter for every
// URL and context just before the resource handler: for every request source
// (documents, shared and service workers) through `yeni` (ICoreWebView2_22,
// null where the runtime does not offer it), else, or when the runtime refuses
// that, through the older call, which sees the page's own document only. `W`
// is ICoreWebView2 and `Y` ICoreWebView2_22 (templates so that a test can
// record the calls without the whole interfaces). Handlers are never removed,
// so the registration tokens are not kept.
template <class W, class Y>
void olaylari_ekle(W& gorunum, Y* yeni, const Isleyiciler& i) {
  EventRegistrationToken jeton{};
  gorunum.add_NavigationStarting(i.gezinme, &jeton);
  gorunum.add_FrameNavigationStarting(i.cerceve, &jeton);
  gorunum.add_NewWindowRequested(i.yeni_pencere, &jeton);
  if (yeni == nullptr || FAILED(yeni->AddWebResourceRequestedFilterWithRequestSourceKinds(
                             L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                             COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)))
    gorunum.AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  gorunum.add_WebResourceRequested(i.kaynak, &jeton);
  gorunum.add_WebMessageReceived(i.ileti, &jeton);
  gorunum.add_ProcessFailed(i.surec, &jeton);
}

// What each handler does with its arguments; the decision is the host's.
// All return S_OK to the runtime.
HRESULT gezinme_basliyor(bool izinli, ICoreWebView2NavigationStartingEventArgs* a);
HRESULT yeni_pencere_istendi(GorunumSahibi& sahip, ICoreWebView2NewWindowRequestedEventArgs* a);
// Answers with 403 "Forbidden", no body, no headers, when the host refuses
// and an environment is there to make the answer.
HRESULT kaynak_istendi(GorunumSahibi& sahip, ICoreWebView2Environment* ortam,
                       ICoreWebView2WebResourceRequestedEventArgs* a);
// The text and the sending document's address (Source) to the host.
HRESULT ileti_alindi(GorunumSahibi& sahip, ICoreWebView2WebMessageReceivedEventArgs* a);
// The browser process, the page's render process exited, or the page's render
// process is unresponsive: told to the host. Other processes (GPU, utility,
// frames the page does not have) the runtime restarts or does not need.
HRESULT surec_basarisiz(GorunumSahibi& sahip, ICoreWebView2ProcessFailedEventArgs* a);

// What a failed environment creation means, at once or in its completion:
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) is a missing runtime (or loader);
// anything else (access to the data folder denied, a folder or runtime state
// in the way, a full disk) is a runtime that is there but did not start.
GorunumSonucu ortam_hatasi(HRESULT h);

// The environment variable by which the runtime takes the first background
// colour of a controller (a colour put through the API can still flash white
// first), and its value: ARKA_PLAN_RENGI, opaque, as AARRGGBB.
inline constexpr wchar_t ARKA_PLAN_DEGISKENI[] = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR";
std::wstring arka_plan_degeri();

// CreateCoreWebView2EnvironmentWithOptions's shape.
using OrtamYapFn =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// The backend over `yap` in place of the loader's entry; gorunum_yap() passes
// the loader's. Tests pass a fake to walk the creation chain.
//
// ARKA_PLAN_DEGISKENI is set in this process's environment just before `yap`
// is called and put back as it was (a value of the user's, or none) once the
// controller's creation has ended, either way, or the view is closed: the
// runtime has read it by then, and nothing the launcher starts later (the
// game, which inherits the environment) sees it.
std::unique_ptr<Gorunum> gorunum_yap(OrtamYapFn yap);

}  // namespace kv::webview2
