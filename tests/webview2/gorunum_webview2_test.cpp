// The WebView2 backend against recording fakes of the few runtime interfaces
// it touches: the settings in their order (the newer ones only where offered),
// the handlers in their order with the resource filter, what each handler does
// with its arguments, and the COM references it takes and gives back.
#include "shell/gorunum_webview2.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kv::webview2 {
namespace {

using Kayit = std::vector<std::string>;

// IUnknown for a fake: a reference count and the interfaces it answers to.
template <class Arayuz>
class Sahte : public Arayuz {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** nesne) override {
    if (nesne == nullptr) return E_POINTER;
    *nesne = nullptr;
    if (!sunar(iid)) return E_NOINTERFACE;
    *nesne = static_cast<Arayuz*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++sayac; }
  ULONG STDMETHODCALLTYPE Release() override { return --sayac; }  // lives on the stack

  ULONG sayac = 1;

 protected:
  virtual bool sunar(REFIID iid) const { return IsEqualIID(iid, IID_IUnknown); }
};

#define KV_YOK(ad, tur) \
  HRESULT STDMETHODCALLTYPE ad(tur) override { return E_NOTIMPL; }
#define KV_KOY(ad)                                         \
  HRESULT STDMETHODCALLTYPE ad(BOOL v) override {          \
    kayit.push_back(std::string(#ad) + (v ? "=1" : "=0")); \
    return S_OK;                                           \
  }

// Settings up to ICoreWebView2Settings4; `surum` says which of 3 and 4 the
// object offers through QueryInterface.
class SahteAyarlar final : public Sahte<ICoreWebView2Settings4> {
 public:
  explicit SahteAyarlar(int surum) : surum_(surum) {}
  Kayit kayit;

  KV_YOK(get_IsScriptEnabled, BOOL*)
  KV_KOY(put_IsScriptEnabled)
  KV_YOK(get_IsWebMessageEnabled, BOOL*)
  KV_KOY(put_IsWebMessageEnabled)
  KV_YOK(get_AreDefaultScriptDialogsEnabled, BOOL*)
  KV_KOY(put_AreDefaultScriptDialogsEnabled)
  KV_YOK(get_IsStatusBarEnabled, BOOL*)
  KV_KOY(put_IsStatusBarEnabled)
  KV_YOK(get_AreDevToolsEnabled, BOOL*)
  KV_KOY(put_AreDevToolsEnabled)
  KV_YOK(get_AreDefaultContextMenusEnabled, BOOL*)
  KV_KOY(put_AreDefaultContextMenusEnabled)
  KV_YOK(get_AreHostObjectsAllowed, BOOL*)
  KV_KOY(put_AreHostObjectsAllowed)
  KV_YOK(get_IsZoomControlEnabled, BOOL*)
  KV_KOY(put_IsZoomControlEnabled)
  KV_YOK(get_IsBuiltInErrorPageEnabled, BOOL*)
  KV_KOY(put_IsBuiltInErrorPageEnabled)
  KV_YOK(get_UserAgent, LPWSTR*)
  KV_YOK(put_UserAgent, LPCWSTR)
  KV_YOK(get_AreBrowserAcceleratorKeysEnabled, BOOL*)
  KV_KOY(put_AreBrowserAcceleratorKeysEnabled)
  KV_YOK(get_IsPasswordAutosaveEnabled, BOOL*)
  KV_KOY(put_IsPasswordAutosaveEnabled)
  KV_YOK(get_IsGeneralAutofillEnabled, BOOL*)
  KV_KOY(put_IsGeneralAutofillEnabled)

 protected:
  bool sunar(REFIID iid) const override {
    return IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2Settings) ||
           (surum_ >= 3 && IsEqualIID(iid, IID_ICoreWebView2Settings3)) ||
           (surum_ >= 4 && IsEqualIID(iid, IID_ICoreWebView2Settings4));
  }

 private:
  int surum_;
};

TEST(WebView2AyarTest, SiraylaVeYeniArayuzlerYalnizSunulunca) {
  const Kayit temel = {"put_IsScriptEnabled=1",
                       "put_IsWebMessageEnabled=1",
                       "put_AreDefaultScriptDialogsEnabled=0",
                       "put_AreDevToolsEnabled=0",
                       "put_AreDefaultContextMenusEnabled=0",
                       "put_IsStatusBarEnabled=0",
                       "put_IsZoomControlEnabled=0",
                       "put_AreHostObjectsAllowed=0",
                       "put_IsBuiltInErrorPageEnabled=0"};
  struct Durum {
    const char* ad;
    int surum;
    Kayit ek;
  };
  const Durum durumlar[] = {
      {"only the first settings interface", 1, {}},
      {"Settings3 offered", 3, {"put_AreBrowserAcceleratorKeysEnabled=0"}},
      {"Settings3 and Settings4 offered",
       4,
       {"put_AreBrowserAcceleratorKeysEnabled=0", "put_IsPasswordAutosaveEnabled=0",
        "put_IsGeneralAutofillEnabled=0"}},
  };
  for (const Durum& c : durumlar) {
    SahteAyarlar a(c.surum);
    ayarlari_uygula(a);
    Kayit beklenen = temel;
    beklenen.insert(beklenen.end(), c.ek.begin(), c.ek.end());
    EXPECT_EQ(a.kayit, beklenen) << c.ad;
    EXPECT_EQ(a.sayac, 1u) << c.ad << ": every reference taken is given back";
  }
}

// Records the installation calls; the same member names as ICoreWebView2.
struct KayitGorunum {
  std::vector<std::pair<std::string, const void*>> kayit;
  HRESULT add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                 EventRegistrationToken* j) {
    return ekle("add_NavigationStarting", h, j);
  }
  HRESULT add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                      EventRegistrationToken* j) {
    return ekle("add_FrameNavigationStarting", h, j);
  }
  HRESULT add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                 EventRegistrationToken* j) {
    return ekle("add_NewWindowRequested", h, j);
  }
  HRESULT AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT b) {
    std::string s = "AddWebResourceRequestedFilter(";
    for (const wchar_t* p = uri; *p; ++p) s += static_cast<char>(*p);
    s += b == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ? ", ALL)" : ", other)";
    kayit.emplace_back(s, nullptr);
    return S_OK;
  }
  HRESULT add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h,
                                   EventRegistrationToken* j) {
    return ekle("add_WebResourceRequested", h, j);
  }
  HRESULT add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                 EventRegistrationToken* j) {
    return ekle("add_WebMessageReceived", h, j);
  }
  HRESULT ekle(const char* ad, const void* h, EventRegistrationToken* j) {
    EXPECT_NE(j, nullptr) << ad;
    kayit.emplace_back(ad, h);
    return S_OK;
  }
};

template <class Arayuz, class A, class B>
Com<Arayuz> bos_isleyici(const IID& iid) {
  return isleyici<Arayuz, A, B>(iid, [](A, B) { return S_OK; });
}

TEST(WebView2OlayTest, IsleyicilerSiraylaVeSuzgecKaynaktanHemenOnce) {
  using Gez = ICoreWebView2NavigationStartingEventHandler;
  using GezA = ICoreWebView2NavigationStartingEventArgs*;
  auto gezinme =
      bos_isleyici<Gez, ICoreWebView2*, GezA>(IID_ICoreWebView2NavigationStartingEventHandler);
  auto cerceve =
      bos_isleyici<Gez, ICoreWebView2*, GezA>(IID_ICoreWebView2NavigationStartingEventHandler);
  auto yeni = bos_isleyici<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                           ICoreWebView2NewWindowRequestedEventArgs*>(
      IID_ICoreWebView2NewWindowRequestedEventHandler);
  auto kaynak = bos_isleyici<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                             ICoreWebView2WebResourceRequestedEventArgs*>(
      IID_ICoreWebView2WebResourceRequestedEventHandler);
  auto ileti = bos_isleyici<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                            ICoreWebView2WebMessageReceivedEventArgs*>(
      IID_ICoreWebView2WebMessageReceivedEventHandler);
  KayitGorunum g;
  olaylari_ekle(g, {gezinme.get(), cerceve.get(), yeni.get(), kaynak.get(), ileti.get()});
  const std::vector<std::pair<std::string, const void*>> beklenen = {
      {"add_NavigationStarting", gezinme.get()},
      {"add_FrameNavigationStarting", cerceve.get()},
      {"add_NewWindowRequested", yeni.get()},
      {"AddWebResourceRequestedFilter(*, ALL)", nullptr},
      {"add_WebResourceRequested", kaynak.get()},
      {"add_WebMessageReceived", ileti.get()},
  };
  EXPECT_EQ(g.kayit, beklenen);
}

TEST(WebView2IsleyiciTest, IUnknownVeInvoke) {
  auto izleyici = std::make_shared<int>(0);
  std::weak_ptr<int> bak = izleyici;
  HRESULT gelen = S_OK;
  auto h = isleyici<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                    ICoreWebView2Environment*>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [izleyici, &gelen](HRESULT s, ICoreWebView2Environment*) {
        gelen = s;
        return S_OK;
      });
  izleyici.reset();

  void* p = nullptr;
  EXPECT_EQ(h->QueryInterface(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, &p),
            S_OK);
  EXPECT_EQ(p, h.get());
  EXPECT_EQ(h->Release(), 1u);
  EXPECT_EQ(h->QueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(h->Release(), 1u);
  p = h.get();
  EXPECT_EQ(h->QueryInterface(IID_ICoreWebView2, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(h->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  EXPECT_EQ(h->Invoke(E_FAIL, nullptr), S_OK);
  EXPECT_EQ(gelen, E_FAIL);

  EXPECT_FALSE(bak.expired());
  h.birak();
  EXPECT_TRUE(bak.expired()) << "the last Release deletes the handler and what it holds";
}

// The host side: answers as told and records what it was told.
class SahteSahip final : public GorunumSahibi {
 public:
  bool red = true;
  int yeni_pencere = 0;
  std::vector<std::pair<bool, std::u16string>> iletiler;

  void olusturma_bitti(GorunumSonucu) override {}
  bool gezinme_izinli() override { return true; }
  bool cerceve_izinli() override { return true; }
  void yeni_pencere_istendi() override { ++yeni_pencere; }
  bool kaynak_reddedilsin() override { return red; }
  void ileti_geldi(bool dize, std::u16string metin) override {
    iletiler.emplace_back(dize, std::move(metin));
  }
};

class SahteGezinme final : public Sahte<ICoreWebView2NavigationStartingEventArgs> {
 public:
  Kayit kayit;
  KV_YOK(get_Uri, LPWSTR*)
  KV_YOK(get_IsUserInitiated, BOOL*)
  KV_YOK(get_IsRedirected, BOOL*)
  KV_YOK(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)
  KV_YOK(get_Cancel, BOOL*)
  KV_KOY(put_Cancel)
  KV_YOK(get_NavigationId, UINT64*)
};

TEST(WebView2IsleyiciTest, GezinmeYalnizIzinsizseIptal) {
  struct Durum {
    const char* ad;
    bool izinli;
    Kayit beklenen;
  };
  const Durum durumlar[] = {{"allowed", true, {}}, {"refused", false, {"put_Cancel=1"}}};
  for (const Durum& c : durumlar) {
    SahteGezinme a;
    EXPECT_EQ(gezinme_basliyor(c.izinli, &a), S_OK) << c.ad;
    EXPECT_EQ(a.kayit, c.beklenen) << c.ad;
  }
}

class SahteYeniPencere final : public Sahte<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  Kayit kayit;
  KV_YOK(get_Uri, LPWSTR*)
  KV_YOK(put_NewWindow, ICoreWebView2*)
  KV_YOK(get_NewWindow, ICoreWebView2**)
  KV_KOY(put_Handled)
  KV_YOK(get_Handled, BOOL*)
  KV_YOK(get_IsUserInitiated, BOOL*)
  KV_YOK(GetDeferral, ICoreWebView2Deferral**)
  KV_YOK(get_WindowFeatures, ICoreWebView2WindowFeatures**)
};

TEST(WebView2IsleyiciTest, YeniPencereHepIslendiSayilir) {
  SahteSahip sahip;
  SahteYeniPencere a;
  EXPECT_EQ(yeni_pencere_istendi(sahip, &a), S_OK);
  EXPECT_EQ(a.kayit, Kayit{"put_Handled=1"});
  EXPECT_EQ(sahip.yeni_pencere, 1);
}

class SahteYanit final : public Sahte<ICoreWebView2WebResourceResponse> {
 public:
  KV_YOK(get_Content, IStream**)
  KV_YOK(put_Content, IStream*)
  KV_YOK(get_Headers, ICoreWebView2HttpResponseHeaders**)
  KV_YOK(get_StatusCode, int*)
  KV_YOK(put_StatusCode, int)
  KV_YOK(get_ReasonPhrase, LPWSTR*)
  KV_YOK(put_ReasonPhrase, LPCWSTR)
};

class SahteOrtam final : public Sahte<ICoreWebView2Environment> {
 public:
  SahteYanit yanit;
  Kayit kayit;
  KV_YOK(get_BrowserVersionString, LPWSTR*)
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* govde, int durum, LPCWSTR neden, LPCWSTR basliklar,
                            ICoreWebView2WebResourceResponse** y) override {
    std::string s = std::to_string(durum) + " ";
    for (const wchar_t* p = neden; p && *p; ++p) s += static_cast<char>(*p);
    s += govde == nullptr ? " no body" : " body";
    s += basliklar != nullptr && *basliklar == L'\0' ? " empty headers" : " headers?";
    kayit.push_back(s);
    yanit.AddRef();
    *y = &yanit;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
};

class SahteKaynak final : public Sahte<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  ICoreWebView2WebResourceResponse* verilen = nullptr;
  KV_YOK(get_Request, ICoreWebView2WebResourceRequest**)
  KV_YOK(get_Response, ICoreWebView2WebResourceResponse**)
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* y) override {
    // As the runtime does: the answer is kept, so it takes its own reference.
    y->AddRef();
    verilen = y;
    return S_OK;
  }
  KV_YOK(GetDeferral, ICoreWebView2Deferral**)
  KV_YOK(get_ResourceContext, COREWEBVIEW2_WEB_RESOURCE_CONTEXT*)
};

TEST(WebView2IsleyiciTest, KaynakReddi403VeYanitBirakilir) {
  struct Durum {
    const char* ad;
    bool red;
    bool ortam_var;
    bool yanitlanir;
  };
  const Durum durumlar[] = {
      {"refused", true, true, true},
      {"let through", false, true, false},
      {"refused, no environment", true, false, false},
  };
  for (const Durum& c : durumlar) {
    SahteSahip sahip;
    sahip.red = c.red;
    SahteOrtam ortam;
    SahteKaynak a;
    EXPECT_EQ(kaynak_istendi(sahip, c.ortam_var ? &ortam : nullptr, &a), S_OK) << c.ad;
    if (c.yanitlanir) {
      EXPECT_EQ(ortam.kayit, Kayit{"403 Forbidden no body empty headers"}) << c.ad;
      EXPECT_EQ(a.verilen, &ortam.yanit) << c.ad;
      EXPECT_EQ(ortam.yanit.sayac, 2u) << c.ad << ": only the request keeps a reference";
    } else {
      EXPECT_TRUE(ortam.kayit.empty()) << c.ad;
      EXPECT_EQ(a.verilen, nullptr) << c.ad;
    }
  }
}

class SahteIleti final : public Sahte<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  HRESULT sonuc = S_OK;
  const wchar_t* metin = nullptr;  // copied into task memory, as the runtime hands it out
  KV_YOK(get_Source, LPWSTR*)
  KV_YOK(get_WebMessageAsJson, LPWSTR*)
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* deger) override {
    *deger = nullptr;
    if (FAILED(sonuc) || metin == nullptr) return sonuc;
    const size_t n = wcslen(metin) + 1;
    *deger = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(wchar_t)));
    wmemcpy(*deger, metin, n);
    return sonuc;
  }
};

TEST(WebView2IsleyiciTest, IletiKopyalanirDizeOlmayanBildirilir) {
  struct Durum {
    const char* ad;
    HRESULT sonuc;
    const wchar_t* metin;
    bool dize;
    std::u16string beklenen;
  };
  const Durum durumlar[] = {
      {"string", S_OK, L"{\"komut\":\"hazir\"}", true, u"{\"komut\":\"hazir\"}"},
      {"non-ASCII string", S_OK, L"Ba\u015flat \U0001F600", true, u"Ba\u015flat \U0001F600"},
      {"empty string", S_OK, L"", true, u""},
      {"success without text", S_OK, nullptr, true, u""},
      {"not a string", E_INVALIDARG, nullptr, false, u""},
  };
  for (const Durum& c : durumlar) {
    SahteSahip sahip;
    SahteIleti a;
    a.sonuc = c.sonuc;
    a.metin = c.metin;
    EXPECT_EQ(ileti_alindi(sahip, &a), S_OK) << c.ad;
    ASSERT_EQ(sahip.iletiler.size(), 1u) << c.ad;
    EXPECT_EQ(sahip.iletiler[0].first, c.dize) << c.ad;
    EXPECT_EQ(sahip.iletiler[0].second, c.beklenen) << c.ad;
  }
}

}  // namespace
}  // namespace kv::webview2
