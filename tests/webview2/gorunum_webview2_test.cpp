// The WebView2 backend against recording fakes of the few runtime interfaces
// it touches: the settings in their order (the newer ones only where offered),
// the handlers in their order with the resource filter, what each handler does
// with its arguments, and the COM references it takes and gives back.
#include "shell/gorunum_webview2.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "destek.hpp"
#include "patcher/yama.hpp"
#include "platform/surec.hpp"
#include "sahte.hpp"
#include "shell/giris.hpp"
#include "shell/kopru.hpp"
#include "shell/pencere.hpp"
#include "shell/pencere_win32.hpp"

namespace kv::webview2 {
namespace {

using Kayit = std::vector<std::string>;

// IUnknown for a fake: a reference count and the interfaces it answers to.
template <class Arayuz>
class Sahte : public Arayuz {
 public:
  // Hands out the same Arayuz pointer for every interface that sunar accepts. That holds because
  // the WebView2 interfaces extend one another in a single chain down to IUnknown, so a pointer to
  // the newest one also serves as a pointer to each older one.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** nesne) override {
    if (nesne == nullptr) return E_POINTER;
    *nesne = nullptr;
    // The out pointer is already null at this point, so a refused caller is left with no stale
    // pointer, and the count has not moved. A reference is added only on the path that hands the
    // object out.
    if (!sunar(iid)) return E_NOINTERFACE;
    *nesne = static_cast<Arayuz*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++sayac; }
  ULONG STDMETHODCALLTYPE Release() override { return --sayac; }  // lives on the stack

  // The initial 1 stands for the test's own hold on the stack object. Release never deletes, so a
  // test can read the count at any time: 1 means every reference taken was given back, 2 means one
  // is still kept, 0 means one Release too many.
  ULONG sayac = 1;

 protected:
  // Answers for IUnknown alone, which is enough for fakes that are passed in directly as
  // arguments. The settings and controller fakes override it, because the backend asks those for
  // newer interfaces and the tests vary which ones are offered.
  virtual bool sunar(REFIID iid) const { return IsEqualIID(iid, IID_IUnknown); }
};

// For members the tests expect no use of: the call fails with E_NOTIMPL, writes nothing through
// its pointer and leaves no entry in kayit. The macro takes one parameter type, since a comma
// would split its argument, so members with two or more parameters are written out by hand.
#define KV_YOK(ad, tur) \
  HRESULT STDMETHODCALLTYPE ad(tur) override { return E_NOTIMPL; }
// For BOOL setters whose calls are checked. It needs a member named kayit in the class that uses
// it, and writes the member's own name with the value, so put_Cancel(TRUE) becomes "put_Cancel=1".
// Any nonzero BOOL is recorded as 1.
#define KV_KOY(ad)                                         \
  HRESULT STDMETHODCALLTYPE ad(BOOL v) override {          \
    kayit.push_back(std::string(#ad) + (v ? "=1" : "=0")); \
    return S_OK;                                           \
  }

// Settings up to ICoreWebView2Settings5; `surum` says which of 3, 4 and 5
// the object offers through QueryInterface.
class SahteAyarlar final : public Sahte<ICoreWebView2Settings5> {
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
  KV_YOK(get_IsPinchZoomEnabled, BOOL*)
  KV_KOY(put_IsPinchZoomEnabled)

 protected:
  // The versions are cumulative: with surum_ 4 the object answers for Settings3 and Settings4 but
  // refuses Settings5, and with 1 it answers only for the base interface. Settings2 is refused at
  // every version, so code that asked for it would get E_NOINTERFACE.
  bool sunar(REFIID iid) const override {
    return IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2Settings) ||
           (surum_ >= 3 && IsEqualIID(iid, IID_ICoreWebView2Settings3)) ||
           (surum_ >= 4 && IsEqualIID(iid, IID_ICoreWebView2Settings4)) ||
           (surum_ >= 5 && IsEqualIID(iid, IID_ICoreWebView2Settings5));
  }

 private:
  int surum_;
};

// Applies the settings to fakes of growing age and compares the whole record, so a missing call,
// an extra call, a wrong value and a changed order all fail. The newer settings must come after
// the nine basic ones, each group only when its interface was offered.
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
      {"Settings5 offered: pinch zoom off too",
       5,
       {"put_AreBrowserAcceleratorKeysEnabled=0", "put_IsPasswordAutosaveEnabled=0",
        "put_IsGeneralAutofillEnabled=0", "put_IsPinchZoomEnabled=0"}},
  };
  for (const Durum& c : durumlar) {
    SahteAyarlar a(c.surum);
    ayarlari_uygula(a);
    // The expected record is the common list followed by the row's own tail. For surum 4 that is
    // nine basic entries plus three, twelve in all.
    Kayit beklenen = temel;
    beklenen.insert(beklenen.end(), c.ek.begin(), c.ek.end());
    EXPECT_EQ(a.kayit, beklenen) << c.ad;
    EXPECT_EQ(a.sayac, 1u) << c.ad << ": every reference taken is given back";
  }
}

// Records the installation calls; the same member names as ICoreWebView2.
struct KayitGorunum {
  // Each entry pairs a call's name with the address of the handler it was given, or null for the
  // filter calls. Only the address is kept and no reference is taken, so the handlers must outlive
  // the comparison.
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
    // Spells the call out as text, with the filter string between the brackets: "*" for all
    // contexts becomes "AddWebResourceRequestedFilter(*, ALL)". The cast narrows each character on
    // its own, which is exact for ASCII such as the "*" used here.
    std::string s = "AddWebResourceRequestedFilter(";
    for (const wchar_t* p = uri; *p; ++p) s += static_cast<char>(*p);
    s += b == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ? ", ALL)" : ", other)";
    kayit.emplace_back(s, nullptr);
    return S_OK;
  }
  // ICoreWebView2_22's filter, answering `yeni_sonuc`.
  HRESULT yeni_sonuc = S_OK;
  HRESULT AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT b,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS t) {
    std::string s = "AddWebResourceRequestedFilterWithRequestSourceKinds(";
    for (const wchar_t* p = uri; *p; ++p) s += static_cast<char>(*p);
    s += b == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ? ", ALL" : ", other";
    s += t == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL ? ", ALL)" : ", other)";
    // The call is recorded before its result is returned, so a refused attempt still shows in the
    // list. The "refuses" row relies on that: it expects this entry and then the older filter's.
    kayit.emplace_back(s, nullptr);
    return yeni_sonuc;
  }
  HRESULT add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h,
                                   EventRegistrationToken* j) {
    return ekle("add_WebResourceRequested", h, j);
  }
  HRESULT add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                 EventRegistrationToken* j) {
    return ekle("add_WebMessageReceived", h, j);
  }
  HRESULT add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h, EventRegistrationToken* j) {
    return ekle("add_ProcessFailed", h, j);
  }
  // Shared by all the add_ members, so every registration lands in one list in call order. The
  // token pointer must be given, as the real runtime writes through it, but the fake leaves the
  // token itself unset.
  HRESULT ekle(const char* ad, const void* h, EventRegistrationToken* j) {
    EXPECT_NE(j, nullptr) << ad;
    kayit.emplace_back(ad, h);
    return S_OK;
  }
};

// Makes a handler that does nothing but succeed. The installation test never invokes these; it
// needs real objects of the right interface so that their addresses can be told apart.
template <class Arayuz, class A, class B>
Com<Arayuz> bos_isleyici(const IID& iid) {
  return isleyici<Arayuz, A, B>(iid, [](A, B) { return S_OK; });
}

// Checks that each handler is registered with its matching event and in a fixed order, with the
// resource filter placed directly before the handler it feeds. Handler addresses are compared
// along with the names, so two swapped handlers are caught even when the calls themselves are in
// order.
TEST(WebView2OlayTest, IsleyicilerSiraylaVeSuzgecKaynaktanHemenOnce) {
  using Gez = ICoreWebView2NavigationStartingEventHandler;
  using GezA = ICoreWebView2NavigationStartingEventArgs*;
  auto gezinme =
      bos_isleyici<Gez, ICoreWebView2*, GezA>(IID_ICoreWebView2NavigationStartingEventHandler);
  // Same interface as gezinme, but a separate object. The compiler would accept the two in either
  // place, so only the address in the record shows whether the page's and the frames' handlers
  // were exchanged.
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
  auto surec = bos_isleyici<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                            ICoreWebView2ProcessFailedEventArgs*>(
      IID_ICoreWebView2ProcessFailedEventHandler);
  // The filter for every request source where the runtime offers it (the
  // older call sees the page's own document only), the older call where it
  // does not or refuses.
  using Kayitlar = std::vector<std::pair<std::string, const void*>>;
  const std::pair<std::string, const void*> yeni_suzgec = {
      "AddWebResourceRequestedFilterWithRequestSourceKinds(*, ALL, ALL)", nullptr};
  const std::pair<std::string, const void*> eski_suzgec = {"AddWebResourceRequestedFilter(*, ALL)",
                                                           nullptr};
  struct Durum {
    const char* ad;
    bool yirmi_iki;
    HRESULT yeni_sonuc;
    Kayitlar suzgecler;
  };
  const Durum durumlar[] = {
      {"ICoreWebView2_22 offered", true, S_OK, {yeni_suzgec}},
      {"ICoreWebView2_22 refuses", true, E_INVALIDARG, {yeni_suzgec, eski_suzgec}},
      {"an older runtime", false, S_OK, {eski_suzgec}},
  };
  for (const Durum& d : durumlar) {
    KayitGorunum g;
    g.yeni_sonuc = d.yeni_sonuc;
    // The second argument plays the newer interface, null when the runtime does not offer it.
    // Passing the same recorder for both roles puts the old and new filter calls into one list, so
    // their order relative to each other can be checked.
    olaylari_ekle(
        g, d.yirmi_iki ? &g : static_cast<KayitGorunum*>(nullptr),
        {gezinme.get(), cerceve.get(), yeni.get(), kaynak.get(), ileti.get(), surec.get()});
    Kayitlar beklenen = {
        {"add_NavigationStarting", gezinme.get()},
        {"add_FrameNavigationStarting", cerceve.get()},
        {"add_NewWindowRequested", yeni.get()},
    };
    // The filters go between the new-window and the resource registrations. In the "refuses" row
    // both are expected here, the newer first, since the fallback is tried only after the newer
    // call has failed.
    beklenen.insert(beklenen.end(), d.suzgecler.begin(), d.suzgecler.end());
    beklenen.insert(beklenen.end(), {{"add_WebResourceRequested", kaynak.get()},
                                     {"add_WebMessageReceived", ileti.get()},
                                     {"add_ProcessFailed", surec.get()}});
    EXPECT_EQ(g.kayit, beklenen) << d.ad;
  }
}

TEST(WebView2IsleyiciTest, IUnknownVeInvoke) {
  // A probe for the lambda's lifetime. The handler's lambda holds a copy of this shared pointer
  // and bak watches it weakly, so bak expires exactly when the last copy, the one inside the
  // handler, is destroyed.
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
  // Drops the test's own copy, leaving the handler as the sole owner. Without this the weak
  // pointer would stay alive after the handler was gone and the last check could not pass.
  izleyici.reset();

  void* p = nullptr;
  // A successful query takes a reference, 1 to 2, so the Release that follows must answer 1 again.
  // An answer of 0 there would mean the query had handed out a pointer without counting it.
  EXPECT_EQ(h->QueryInterface(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, &p),
            S_OK);
  EXPECT_EQ(p, h.get());
  EXPECT_EQ(h->Release(), 1u);
  EXPECT_EQ(h->QueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(h->Release(), 1u);
  // The pointer is set to something non-null first, so that the refused query below has to be seen
  // clearing it; a null left from earlier would prove nothing.
  p = h.get();
  EXPECT_EQ(h->QueryInterface(IID_ICoreWebView2, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(h->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // The lambda's arguments and its result both pass through Invoke: the failure code reaches
  // gelen, while the caller gets the lambda's own S_OK. A failed creation is thus data for the
  // handler and not an error of the call.
  EXPECT_EQ(h->Invoke(E_FAIL, nullptr), S_OK);
  EXPECT_EQ(gelen, E_FAIL);

  EXPECT_FALSE(bak.expired());
  h.birak();
  EXPECT_TRUE(bak.expired()) << "the last Release deletes the handler and what it holds";
}

// The host side: answers as told and records what it was told.
class SahteSahip final : public GorunumSahibi {
 public:
  // Refusal is the default, so a test that wants a request let through has to say so.
  bool red = true;
  int yeni_pencere = 0;
  // Runs in step with kaynaklar: ileti_geldi appends to both on each call, so one index describes
  // one message. The bool tells whether the message was a string.
  std::vector<std::pair<bool, std::u16string>> iletiler;
  std::vector<std::u16string> kaynaklar;

  std::vector<GorunumSonucu> sonuclar;
  std::function<void()> bitince;  // run when the outcome is told
  void olusturma_bitti(GorunumSonucu s) override {
    // Recorded before bitince runs, so a callback that looks at sonuclar already finds this
    // outcome there.
    sonuclar.push_back(s);
    if (bitince) bitince();
  }
  bool gezinme_izinli() override { return true; }
  bool cerceve_izinli() override { return true; }
  void yeni_pencere_istendi() override { ++yeni_pencere; }
  bool kaynak_reddedilsin() override { return red; }
  std::vector<SurecHatasi> surecler;
  void surec_bitti(SurecHatasi h) override { surecler.push_back(h); }
  void ileti_geldi(bool dize, std::u16string metin, std::u16string kaynak) override {
    iletiler.emplace_back(dize, std::move(metin));
    kaynaklar.push_back(std::move(kaynak));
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

// An allowed navigation must leave put_Cancel untouched, not merely set it to false: the expected
// record is empty, so "put_Cancel=0" would fail as well.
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

// Whatever asked for the window, the request is marked handled and the host is told once. Handled
// without a replacement window is what keeps the runtime from opening one of its own.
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
  // One response object is reused for each creation, so its count shows what became of the
  // reference the caller was given.
  SahteYanit yanit;
  Kayit kayit;
  KV_YOK(get_BrowserVersionString, LPWSTR*)
  // The controller creation: the parent and handler it was given, and what
  // the call itself returns.
  HRESULT denetleyici_hemen = S_OK;
  HWND ebeveyn = nullptr;
  int denetleyici_istendi = 0;
  // Holds the completion handler so that the test can decide when, how often and with what to
  // invoke it. Tests let go of it before they check reference counts, since a held handler also
  // keeps alive whatever it captured.
  Com<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> denetleyici_bitti;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND p, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) override {
    ++denetleyici_istendi;
    ebeveyn = p;
    // The handler is kept even when the call is about to return a failure. This lets a test call
    // back after an immediate failure and check that the outcome is still reported once.
    denetleyici_bitti.tut(h);
    return denetleyici_hemen;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* govde, int durum, LPCWSTR neden, LPCWSTR basliklar,
                            ICoreWebView2WebResourceResponse** y) override {
    // Turns the answer into one line that can be compared, such as "403 Forbidden no body empty
    // headers". A null header string and a non-empty one both read as "headers?", so the test
    // accepts only an empty string that was actually passed.
    std::string s = std::to_string(durum) + " ";
    for (const wchar_t* p = neden; p && *p; ++p) s += static_cast<char>(*p);
    s += govde == nullptr ? " no body" : " body";
    s += basliklar != nullptr && *basliklar == L'\0' ? " empty headers" : " headers?";
    kayit.push_back(s);
    // As with any COM out parameter, the caller receives a reference of its own and has to release
    // it. The count goes from 1 to 2 here.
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

// A refused request is answered with an empty 403, and one let through is left alone. With no
// environment there is nothing to build a response with, so the handler still returns S_OK and the
// request stays unanswered.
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
      // The count runs 1 for the stack object, 2 after the creation, 3 when put_Response takes its
      // own, and back to 2 once the handler releases the one it was given. A 3 here would be a
      // leaked response.
      EXPECT_EQ(ortam.yanit.sayac, 2u) << c.ad << ": only the request keeps a reference";
    } else {
      EXPECT_TRUE(ortam.kayit.empty()) << c.ad;
      EXPECT_EQ(a.verilen, nullptr) << c.ad;
    }
  }
}

// A runtime's string in task memory, as it hands them out.
LPWSTR gorev_kopyasi(const wchar_t* s) {
  // Counts the terminating null, so the copy is a complete C string. The memory comes from the COM
  // task allocator, and whoever receives the pointer has to free it with CoTaskMemFree.
  const size_t n = wcslen(s) + 1;
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(wchar_t)));
  wmemcpy(p, s, n);
  return p;
}

class SahteIleti final : public Sahte<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  HRESULT sonuc = S_OK;
  const wchar_t* metin = nullptr;          // copied into task memory, as the runtime hands it out
  const wchar_t* kaynak = L"about:blank";  // null: get_Source fails
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* deger) override {
    *deger = nullptr;
    if (kaynak == nullptr) return E_FAIL;
    *deger = gorev_kopyasi(kaynak);
    return S_OK;
  }
  KV_YOK(get_WebMessageAsJson, LPWSTR*)
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* deger) override {
    *deger = nullptr;
    // Two cases end here with a null string: a failure code, and success without text. The second
    // lets a test check that a null pointer is not read even when the call claims to have worked.
    if (FAILED(sonuc) || metin == nullptr) return sonuc;
    *deger = gorev_kopyasi(metin);
    return sonuc;
  }
};

// Follows one message from the runtime's strings to the host. The kind, the text and the source
// must arrive as the host's own values, and a message is handed on even when part of it could not
// be read.
TEST(WebView2IsleyiciTest, IletiKopyalanirDizeOlmayanBildirilir) {
  struct Durum {
    const char* ad;
    HRESULT sonuc;
    const wchar_t* metin;
    bool dize;
    std::u16string beklenen;
    const wchar_t* kaynak;
    std::u16string beklenen_kaynak;
  };
  // A failed text read is reported as "not a string" with empty text, while success with a null
  // pointer counts as an empty string. An unreadable source arrives as an empty one, which leaves
  // the refusal to the host.
  const Durum durumlar[] = {
      {"string", S_OK, L"{\"komut\":\"hazir\"}", true, u"{\"komut\":\"hazir\"}", L"about:blank",
       u"about:blank"},
      {"non-ASCII string", S_OK, L"Ba\u015flat \U0001F600", true, u"Ba\u015flat \U0001F600",
       L"about:blank", u"about:blank"},
      {"empty string", S_OK, L"", true, u"", L"about:blank", u"about:blank"},
      {"success without text", S_OK, nullptr, true, u"", L"about:blank", u"about:blank"},
      {"not a string", E_INVALIDARG, nullptr, false, u"", L"about:blank", u"about:blank"},
      {"from another document", S_OK, L"hazir", true, u"hazir", L"https://ornek.com/a",
       u"https://ornek.com/a"},
      {"source unreadable", S_OK, L"hazir", true, u"hazir", nullptr, u""},
  };
  for (const Durum& c : durumlar) {
    SahteSahip sahip;
    SahteIleti a;
    a.sonuc = c.sonuc;
    a.metin = c.metin;
    a.kaynak = c.kaynak;
    EXPECT_EQ(ileti_alindi(sahip, &a), S_OK) << c.ad;
    // An assertion that ends the test, because the checks after it index the first message and its
    // source.
    ASSERT_EQ(sahip.iletiler.size(), 1u) << c.ad;
    EXPECT_EQ(sahip.iletiler[0].first, c.dize) << c.ad;
    EXPECT_EQ(sahip.iletiler[0].second, c.beklenen) << c.ad;
    EXPECT_EQ(sahip.kaynaklar[0], c.beklenen_kaynak) << c.ad;
  }
}

// A controller; `ikinci` says whether it offers ICoreWebView2Controller2.
class SahteDenetleyici final : public Sahte<ICoreWebView2Controller2> {
 public:
  explicit SahteDenetleyici(bool ikinci = true) : ikinci_(ikinci) {}
  Kayit kayit;
  KV_YOK(get_DefaultBackgroundColor, COREWEBVIEW2_COLOR*)
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR c) override {
    // Alpha comes first, then red, green and blue, all in decimal. The opaque ground #0b0806
    // therefore appears as "255,11,8,6".
    kayit.push_back("put_DefaultBackgroundColor " + std::to_string(c.A) + "," +
                    std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON n) override {
    kayit.push_back(n == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC ? "MoveFocus PROGRAMMATIC"
                                                                     : "MoveFocus other");
    return S_OK;
  }
  KV_YOK(get_IsVisible, BOOL*)
  KV_KOY(put_IsVisible)
  KV_YOK(get_Bounds, RECT*)
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    // Records the rectangle's edges, not its width and height. A view placed at 10,20 with a size
    // of 300 by 400 reads "10,20,310,420".
    kayit.push_back("put_Bounds " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                    std::to_string(r.right) + "," + std::to_string(r.bottom));
    return S_OK;
  }
  KV_YOK(get_ZoomFactor, double*)
  KV_YOK(put_ZoomFactor, double)
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                  EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  KV_YOK(remove_ZoomFactorChanged, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  KV_YOK(remove_MoveFocusRequested, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*,
                                         EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  KV_YOK(remove_GotFocus, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*,
                                          EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  KV_YOK(remove_LostFocus, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  KV_YOK(remove_AcceleratorKeyPressed, EventRegistrationToken)
  KV_YOK(get_ParentWindow, HWND*)
  KV_YOK(put_ParentWindow, HWND)
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    kayit.push_back("NotifyParentWindowPositionChanged");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    kayit.push_back("Close");
    return S_OK;
  }
  // No web view behind it: the chain up to the controller is what is tested.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** w) override {
    // Succeeds but yields a null web view. The controller can thus be followed through creation,
    // placement and closing, while loading a page, which needs the web view, has nothing to work
    // on.
    kayit.push_back("get_CoreWebView2");
    *w = nullptr;
    return S_OK;
  }

 protected:
  // The base controller interface is answered for in both modes. Without ikinci_ the newer one is
  // refused, which is how a runtime that cannot take a background colour is imitated.
  bool sunar(REFIID iid) const override {
    return IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2Controller) ||
           (ikinci_ && IsEqualIID(iid, IID_ICoreWebView2Controller2));
  }

 private:
  bool ikinci_;
};

// This process's value of the background variable; "(yok)" when unset.
std::wstring degisken() {
  wchar_t tampon[64] = {};
  // The return value is the length without the terminator, or 0 when the variable is not set. The
  // tests use eight-digit colours, well within the buffer.
  const DWORD n = GetEnvironmentVariableW(ARKA_PLAN_DEGISKENI, tampon, 64);
  return n == 0 ? L"(yok)" : std::wstring(tampon, n);
}

// The environment creator the backend calls instead of the loader's entry.
struct OrtamCagrisi {
  // What the creation call itself returns. It is separate from the result that a test later passes
  // to the kept handler, so immediate failures and failures on completion can be tested apart.
  HRESULT hemen = S_OK;
  int cagri = 0;
  bool tarayici_bos = false, secenek_bos = false, veri_bos = false;
  std::u16string veri;
  std::wstring renk;  // the background variable as the runtime would read it
  Com<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> bitti;
};
// The creator is passed to the backend as a plain function with no room for a context argument, so
// it finds its record through this pointer. The fixture sets it before each test and clears it
// afterwards; it must be set whenever the creator runs.
OrtamCagrisi* cagri = nullptr;

HRESULT STDAPICALLTYPE
sahte_ortam_yap(PCWSTR tarayici, PCWSTR veri, ICoreWebView2EnvironmentOptions* secenek,
                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* bitti) {
  ++cagri->cagri;
  cagri->tarayici_bos = tarayici == nullptr;
  cagri->secenek_bos = secenek == nullptr;
  cagri->veri_bos = veri == nullptr;
  // Copied, because the caller's string need not outlive the call. The cast works on Windows,
  // where wchar_t holds 16-bit units just like char16_t.
  if (veri) cagri->veri = reinterpret_cast<const char16_t*>(veri);
  // Read inside the call itself, so the record proves that the variable was already in place when
  // the environment was requested.
  cagri->renk = degisken();
  // Kept and not invoked: completion is left to the test, as the real runtime also answers after
  // the call has returned. It is kept on failure too, so a late callback can be tried.
  cagri->bitti.tut(bitti);
  return cagri->hemen;
}

class WebView2ZincirTest : public ::testing::Test {
 protected:
  // Points at the member, so tests can start a new case by assigning a fresh record to c_ without
  // setting the pointer again.
  void SetUp() override { cagri = &c_; }
  void TearDown() override { cagri = nullptr; }

  // An invented handle that belongs to no window. The fakes only store it, so it serves to check
  // that the parent given to olustur reaches the controller's creation unchanged.
  HWND ana() const { return reinterpret_cast<HWND>(static_cast<intptr_t>(0x1234)); }

  OrtamCagrisi c_;
  SahteSahip sahip_;
  SahteOrtam ortam_;
  SahteDenetleyici denetleyici_;
};

// Checks what the backend passes to the environment creator. An empty folder name must arrive as a
// null pointer, not as an empty string, as null is what leaves the choice to the runtime.
TEST_F(WebView2ZincirTest, OrtamCagrisininBaglantilari) {
  struct Durum {
    const char* ad;
    std::u16string klasor;
    bool veri_bos;
  };
  const Durum durumlar[] = {
      {"folder given", u"C:\\Users\\o\\AppData\\Local\\QorvanLauncher\\WebView2", false},
      {"no folder: the runtime chooses", u"", true},
  };
  for (const Durum& d : durumlar) {
    c_ = OrtamCagrisi{};
    auto g = gorunum_yap(sahte_ortam_yap);
    EXPECT_EQ(g->olustur(ana(), d.klasor, sahip_), GorunumSonucu::tamam) << d.ad;
    EXPECT_EQ(c_.cagri, 1) << d.ad;
    EXPECT_TRUE(c_.tarayici_bos) << d.ad << ": the installed runtime";
    EXPECT_TRUE(c_.secenek_bos) << d.ad;
    EXPECT_EQ(c_.veri_bos, d.veri_bos) << d.ad;
    EXPECT_EQ(c_.veri, d.klasor) << d.ad;
    EXPECT_TRUE(sahip_.sonuclar.empty()) << d.ad << ": nothing is reported from inside olustur";
  }
}

// Breaks the two-stage creation at each possible point. A failure of the environment call itself
// is the return value of olustur and is not reported to the host; every later failure arrives at
// the host exactly once.
TEST_F(WebView2ZincirTest, BasarisizliklarBirKezBildirilir) {
  enum Adim {
    hemen_ortam,
    ortam_hata,
    ortam_bos,
    hemen_denetleyici,
    denetleyici_hata,
    denetleyici_bos
  };
  struct Durum {
    const char* ad;
    Adim adim;
    bool olusturuldu;
    std::vector<GorunumSonucu> beklenen;
  };
  const Durum durumlar[] = {
      {"environment creation fails at once", hemen_ortam, false, {}},
      {"environment completes with a failure", ortam_hata, true, {GorunumSonucu::baslatilamadi}},
      {"environment completes with none", ortam_bos, true, {GorunumSonucu::baslatilamadi}},
      {"controller creation fails at once",
       hemen_denetleyici,
       true,
       {GorunumSonucu::pencere_acilamadi}},
      {"controller completes with a failure",
       denetleyici_hata,
       true,
       {GorunumSonucu::pencere_acilamadi}},
      {"controller completes with none", denetleyici_bos, true, {GorunumSonucu::pencere_acilamadi}},
  };
  for (const Durum& d : durumlar) {
    c_ = OrtamCagrisi{};
    SahteSahip sahip;
    SahteOrtam ortam;
    if (d.adim == hemen_ortam) c_.hemen = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (d.adim == hemen_denetleyici) ortam.denetleyici_hemen = E_FAIL;
    auto g = gorunum_yap(sahte_ortam_yap);
    EXPECT_EQ(g->olustur(ana(), u"", sahip) == GorunumSonucu::tamam, d.olusturuldu) << d.ad;
    ASSERT_TRUE(c_.bitti) << d.ad;
    // A runtime that calls back anyway, even twice, is heard at most once.
    for (int i = 0; i < 2; ++i) {
      if (d.adim == ortam_hata) {
        c_.bitti->Invoke(E_FAIL, &ortam);
      } else if (d.adim == ortam_bos) {
        c_.bitti->Invoke(S_OK, nullptr);
      } else {
        // This branch also serves the environment that failed at once: a callback with a perfectly
        // good environment must then be ignored. For the controller cases the second round must
        // not ask for another controller.
        c_.bitti->Invoke(S_OK, &ortam);
      }
    }
    if (d.adim == hemen_denetleyici || d.adim == denetleyici_hata || d.adim == denetleyici_bos) {
      EXPECT_EQ(ortam.denetleyici_istendi, 1) << d.ad;
      EXPECT_EQ(ortam.ebeveyn, ana()) << d.ad << ": the main window is the parent";
      ASSERT_TRUE(ortam.denetleyici_bitti) << d.ad;
      // Runs even where the controller call has already failed at once, and twice over, so a
      // report made for the immediate failure must not be followed by one from the completion.
      for (int i = 0; i < 2; ++i)
        ortam.denetleyici_bitti->Invoke(d.adim == denetleyici_hata ? E_FAIL : S_OK, nullptr);
    }
    EXPECT_EQ(sahip.sonuclar, d.beklenen) << d.ad;
    // The view and both kept handlers have to be let go before the count is read, since any of
    // them may still hold the environment.
    g->kapat();
    c_.bitti.birak();
    ortam.denetleyici_bitti.birak();
    EXPECT_EQ(ortam.sayac, 1u) << d.ad << ": the environment is released";
  }
}

// What a failed environment means to the player: only a missing runtime is
// "not found"; a denied data folder, a folder or state in the way or a full
// disk is a runtime that did not start. The same at once and in the
// completion.
TEST_F(WebView2ZincirTest, OrtamHatalariAnlaminaGore) {
  struct Durum {
    const char* ad;
    HRESULT h;
    GorunumSonucu beklenen;
  };
  const Durum durumlar[] = {
      {"no runtime", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), GorunumSonucu::bulunamadi},
      {"data folder denied", E_ACCESSDENIED, GorunumSonucu::baslatilamadi},
      {"a file in the folder's way", HRESULT_FROM_WIN32(ERROR_FILE_EXISTS),
       GorunumSonucu::baslatilamadi},
      {"runtime state", HRESULT_FROM_WIN32(ERROR_INVALID_STATE), GorunumSonucu::baslatilamadi},
      {"disk full", HRESULT_FROM_WIN32(ERROR_DISK_FULL), GorunumSonucu::baslatilamadi},
      {"anything else", E_FAIL, GorunumSonucu::baslatilamadi},
  };
  for (const Durum& d : durumlar) {
    EXPECT_EQ(ortam_hatasi(d.h), d.beklenen) << d.ad;
    // At once: the answer of olustur, nothing told later.
    c_ = OrtamCagrisi{};
    c_.hemen = d.h;
    SahteSahip hemen;
    auto g = gorunum_yap(sahte_ortam_yap);
    EXPECT_EQ(g->olustur(ana(), u"", hemen), d.beklenen) << d.ad;
    // The creation has already failed and olustur has said so. A completion that arrives
    // regardless must not tell the host the same thing a second time.
    c_.bitti->Invoke(d.h, nullptr);
    EXPECT_TRUE(hemen.sonuclar.empty()) << d.ad;
    // In the completion.
    c_ = OrtamCagrisi{};
    SahteSahip sonra;
    auto g2 = gorunum_yap(sahte_ortam_yap);
    ASSERT_EQ(g2->olustur(ana(), u"", sonra), GorunumSonucu::tamam) << d.ad;
    c_.bitti->Invoke(d.h, nullptr);
    EXPECT_EQ(sonra.sonuclar, std::vector<GorunumSonucu>{d.beklenen}) << d.ad;
    c_.bitti.birak();
  }
}

// The first background comes from the environment variable, which the
// runtime reads while it makes the controller: set from just before the
// environment is asked for until the controller's creation has ended (or the
// view is closed, or creation failed), then put back as it was, so that
// nothing the launcher starts later inherits it.
TEST_F(WebView2ZincirTest, ArkaPlanDegiskeniYalnizOlusturmaBoyunca) {
  enum Son { denetleyici_geldi, denetleyici_hatasi, hemen_hata, ortam_hatasi_geldi, kapatildi };
  struct Durum {
    const char* ad;
    const wchar_t* kullanicinin;  // the user's own value, or null
    Son son;
  };
  const Durum durumlar[] = {
      {"the view is made", nullptr, denetleyici_geldi},
      {"the view is made; the user's own value comes back", L"FF112233", denetleyici_geldi},
      {"the controller fails", nullptr, denetleyici_hatasi},
      {"the environment fails at once", L"FF112233", hemen_hata},
      {"the environment completes with a failure", nullptr, ortam_hatasi_geldi},
      {"closed while the environment is pending", nullptr, kapatildi},
  };
  for (const Durum& d : durumlar) {
    // A null value removes the variable, so each row begins from a known state: either unset or
    // holding the user's own colour.
    SetEnvironmentVariableW(ARKA_PLAN_DEGISKENI, d.kullanicinin);
    const std::wstring once = degisken();
    c_ = OrtamCagrisi{};
    if (d.son == hemen_hata) c_.hemen = E_ACCESSDENIED;
    SahteSahip sahip;
    SahteOrtam ortam;
    SahteDenetleyici denetleyici;
    std::wstring bildirimde;
    // Takes the variable's value at the moment the host is told. The host may start other
    // processes from there on, so checking after the whole sequence would be too late to prove the
    // order.
    sahip.bitince = [&] { bildirimde = degisken(); };
    auto g = gorunum_yap(sahte_ortam_yap);
    g->olustur(ana(), u"", sahip);
    // The digits are alpha, red, green, blue: FF, 0B, 08, 06, which is the same colour as the
    // 255,11,8,6 put on the controller. It must replace the user's own value too, not only fill an
    // unset variable.
    EXPECT_EQ(c_.renk, L"FF0B0806") << d.ad << ": the page's ground, opaque, as AARRGGBB";
    if (d.son == denetleyici_geldi || d.son == denetleyici_hatasi) {
      c_.bitti->Invoke(S_OK, &ortam);
      EXPECT_EQ(degisken(), L"FF0B0806") << d.ad << ": still there for the controller";
      ortam.denetleyici_bitti->Invoke(d.son == denetleyici_geldi ? S_OK : E_FAIL,
                                      d.son == denetleyici_geldi ? &denetleyici : nullptr);
      EXPECT_EQ(bildirimde, once) << d.ad << ": put back before the host hears";
    } else if (d.son == ortam_hatasi_geldi) {
      c_.bitti->Invoke(E_FAIL, nullptr);
    } else if (d.son == kapatildi) {
      g->kapat();
    }
    // Checked while the view still exists, so the value must have been put back by the failure,
    // the completion or the close itself and not by the object's destruction below.
    EXPECT_EQ(degisken(), once) << d.ad;
    g.reset();
    c_.bitti.birak();
    ortam.denetleyici_bitti.birak();
  }
  // Clears what the rows left behind. The last part below expects the variable to be unset once
  // the view exists, and the restoring logic would otherwise bring back a row's value.
  SetEnvironmentVariableW(ARKA_PLAN_DEGISKENI, nullptr);

  // The game, started once the view is there, does not see it.
  c_ = OrtamCagrisi{};
  SahteSahip sahip;
  SahteOrtam ortam;
  SahteDenetleyici denetleyici;
  auto g = gorunum_yap(sahte_ortam_yap);
  ASSERT_EQ(g->olustur(ana(), u"", sahip), GorunumSonucu::tamam);
  c_.bitti->Invoke(S_OK, &ortam);
  ortam.denetleyici_bitti->Invoke(S_OK, &denetleyici);
  ASSERT_EQ(sahip.sonuclar, std::vector<GorunumSonucu>{GorunumSonucu::tamam});
  namespace fs = std::filesystem;
  const fs::path klasor = test::yeni_klasor();
  const fs::path oyun = klasor / "Kovrax_Release.exe";
  // The test client is copied under the game's name into a fresh folder. Started from there as a
  // child process, it inherits this process's environment and writes what it sees into a report
  // next to itself.
  fs::copy_file(test::ortam_yolu("KV_INSA") / "tests" / "shell" / "kv_test_istemci.exe", oyun);
  uint32_t kod = 0;
  ASSERT_TRUE(platform::surec_baslat(oyun.u16string(), klasor.u16string(), kod)) << kod;
  const fs::path rapor = klasor / "istemci_cikti.txt";
  // Polls for the client's report for up to 1500 times 20 ms, that is 30 seconds. If none appears,
  // the read and the search below decide the test.
  for (int i = 0; i < 1500 && !fs::exists(rapor); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string r = test::dosya_icerigi(rapor);
  EXPECT_NE(r.find("webview2_renk=(yok)\n"), std::string::npos) << r;
  g->kapat();
  c_.bitti.birak();
  ortam.denetleyici_bitti.birak();
}

// Takes one view through its whole life and compares every call that reached the controller.
// Loading fails and the web view calls leave no entry, because this controller came without a web
// view; the second kapat must add no second "Close".
TEST_F(WebView2ZincirTest, HazirPencereSinirlarGosterVeKapat) {
  auto g = gorunum_yap(sahte_ortam_yap);
  ASSERT_EQ(g->olustur(ana(), u"", sahip_), GorunumSonucu::tamam);
  c_.bitti->Invoke(S_OK, &ortam_);
  ASSERT_TRUE(ortam_.denetleyici_bitti);
  ortam_.denetleyici_bitti->Invoke(S_OK, &denetleyici_);
  EXPECT_EQ(sahip_.sonuclar, std::vector<GorunumSonucu>{GorunumSonucu::tamam});
  EXPECT_GT(ortam_.sayac, 1u) << "the environment is kept";
  EXPECT_GT(denetleyici_.sayac, 1u) << "the controller is kept";

  // Position and size go in, edges come out: 10 + 300 and 20 + 400 give the "10,20,310,420"
  // expected below.
  g->sinirlar(10, 20, 300, 400);
  g->goster();
  g->odaklan();
  g->gizle();
  g->goster();
  // No web view came with this controller: nothing to load into.
  EXPECT_FALSE(g->sayfa_yukle(u"<p>x</p>"));
  g->ayarla();
  g->olaylari_kur();
  g->json_gonder(u"{}");
  g->kapat();
  g->kapat();
  // The background is the page's dark ground (#0b0806), opaque, before the
  // host hears of the view and so before anything can paint.
  EXPECT_EQ(denetleyici_.kayit,
            (Kayit{"put_DefaultBackgroundColor 255,11,8,6", "get_CoreWebView2",
                   "put_Bounds 10,20,310,420", "put_IsVisible=1", "MoveFocus PROGRAMMATIC",
                   "put_IsVisible=0", "put_IsVisible=1", "Close"}));
  c_.bitti.birak();
  ortam_.denetleyici_bitti.birak();
  EXPECT_EQ(ortam_.sayac, 1u) << "released on kapat";
  EXPECT_EQ(denetleyici_.sayac, 1u) << "released on kapat";
  // The record had eight entries, ending in "Close". These calls must leave it at eight, since the
  // backend has already given its controller back and may not use it any more.
  g->sinirlar(0, 0, 1, 1);
  g->gizle();
  g->odaklan();
  EXPECT_EQ(denetleyici_.kayit.size(), 8u) << "nothing reaches a closed view";
}

// The colour is set when the newer controller interface is offered and skipped without an error
// when it is not. In both cases the creation still succeeds and the host is told.
TEST_F(WebView2ZincirTest, ArkaPlanOnceDenetleyiciIkiYoksaSessiz) {
  for (bool ikinci : {true, false}) {
    c_ = OrtamCagrisi{};
    SahteSahip sahip;
    SahteOrtam ortam;
    SahteDenetleyici d(ikinci);
    Kayit bildirimde;
    // Copies the calls made so far when the host is told, so a colour set only after the report
    // would be missing from the copy.
    sahip.bitince = [&] { bildirimde = d.kayit; };
    auto g = gorunum_yap(sahte_ortam_yap);
    ASSERT_EQ(g->olustur(ana(), u"", sahip), GorunumSonucu::tamam);
    c_.bitti->Invoke(S_OK, &ortam);
    ortam.denetleyici_bitti->Invoke(S_OK, &d);
    const Kayit beklenen = ikinci
                               ? Kayit{"put_DefaultBackgroundColor 255,11,8,6", "get_CoreWebView2"}
                               : Kayit{"get_CoreWebView2"};
    EXPECT_EQ(bildirimde, beklenen) << ikinci;
    g->kapat();
    c_.bitti.birak();
    ortam.denetleyici_bitti.birak();
    EXPECT_EQ(d.sayac, 1u) << ikinci << ": every reference is given back";
  }
}

class SahteSurecHatasi final : public Sahte<ICoreWebView2ProcessFailedEventArgs> {
 public:
  COREWEBVIEW2_PROCESS_FAILED_KIND tur = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* t) override {
    *t = tur;
    return S_OK;
  }
};

// Only the loss of the browser process, and a page renderer that exits or hangs, reach the host.
// The other kinds are accepted with S_OK and not passed on, so they raise nothing.
TEST(WebView2IsleyiciTest, SurecHatalariSahibeBildirilir) {
  struct Durum {
    const char* ad;
    COREWEBVIEW2_PROCESS_FAILED_KIND tur;
    std::vector<SurecHatasi> beklenen;
  };
  const Durum durumlar[] = {
      {"browser process exited",
       COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED,
       {SurecHatasi::tarayici_bitti}},
      {"render process exited",
       COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
       {SurecHatasi::cizici_bitti}},
      {"render process unresponsive",
       COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
       {SurecHatasi::cizici_yanitsiz}},
      {"GPU process (restarted by the runtime)",
       COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED,
       {}},
      {"frame render process (the page has no frames)",
       COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
       {}},
      {"utility process", COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, {}},
  };
  for (const Durum& d : durumlar) {
    SahteSahip sahip;
    SahteSurecHatasi a;
    a.tur = d.tur;
    EXPECT_EQ(surec_basarisiz(sahip, &a), S_OK) << d.ad;
    EXPECT_EQ(sahip.surecler, d.beklenen) << d.ad;
  }
  SahteSahip sahip;
  // Without arguments there is no kind to read: the handler succeeds and the host hears nothing.
  EXPECT_EQ(surec_basarisiz(sahip, nullptr), S_OK);
  EXPECT_TRUE(sahip.surecler.empty());
}

// A close can fall between the two stages of creation. What arrives afterwards must not be
// reported, must not continue the chain and must not be left open or referenced.
TEST_F(WebView2ZincirTest, KapatildiktanSonraGelenSonucBirakilir) {
  struct Durum {
    const char* ad;
    bool ortam_once;  // the environment completed before the close
  };
  for (const Durum& d : {Durum{"closed while the environment is pending", false},
                         Durum{"closed while the controller is pending", true}}) {
    c_ = OrtamCagrisi{};
    SahteSahip sahip;
    SahteOrtam ortam;
    SahteDenetleyici denetleyici;
    auto g = gorunum_yap(sahte_ortam_yap);
    ASSERT_EQ(g->olustur(ana(), u"", sahip), GorunumSonucu::tamam) << d.ad;
    if (d.ortam_once) c_.bitti->Invoke(S_OK, &ortam);
    g->kapat();
    if (!d.ortam_once) c_.bitti->Invoke(S_OK, &ortam);
    // In the first row no controller was ever requested, so there is no handler to invoke and the
    // step is skipped.
    if (ortam.denetleyici_bitti) ortam.denetleyici_bitti->Invoke(S_OK, &denetleyici);
    EXPECT_TRUE(sahip.sonuclar.empty()) << d.ad;
    EXPECT_EQ(ortam.denetleyici_istendi, d.ortam_once ? 1 : 0) << d.ad;
    // A controller delivered after the close is shut at once and nothing else is done with it: no
    // colour, no web view query. With the environment still pending at the close, the controller
    // is never reached and its record stays empty.
    EXPECT_EQ(denetleyici.kayit, d.ortam_once ? Kayit{"Close"} : Kayit{}) << d.ad;
    c_.bitti.birak();
    ortam.denetleyici_bitti.birak();
    EXPECT_EQ(ortam.sayac, 1u) << d.ad;
    EXPECT_EQ(denetleyici.sayac, 1u) << d.ad;
  }
}

// Here the view is destroyed without a call to kapat, while c_ still holds the completion handler.
// Invoking that handler later must neither touch the destroyed object nor start a controller.
TEST_F(WebView2ZincirTest, NesneGittiktenSonraGelenSonucBirSeyYapmaz) {
  {
    auto g = gorunum_yap(sahte_ortam_yap);
    ASSERT_EQ(g->olustur(ana(), u"", sahip_), GorunumSonucu::tamam);
  }
  c_.bitti->Invoke(S_OK, &ortam_);
  EXPECT_TRUE(sahip_.sonuclar.empty());
  EXPECT_EQ(ortam_.denetleyici_istendi, 0);
}

// The window procedure with the host and this backend over the fakes, in a
// real window: the messages a Windows desktop sends reach the controller as
// the calls below, in this order.
class WebView2PencereTest : public WebView2ZincirTest {
 protected:
  // Each test gets a real window driven by the launcher's own window procedure, so messages take
  // the same route as on a desktop.
  void SetUp() override {
    WebView2ZincirTest::SetUp();
    WNDCLASSEXW sinif{};
    sinif.cbSize = sizeof(sinif);
    sinif.lpfnWndProc = win32::pencere_yordami;
    sinif.hInstance = GetModuleHandleW(nullptr);
    sinif.lpszClassName = L"KvDenemePenceresi";
    // Registered for each test, though the class stays for the life of the process. Later
    // registrations fail because the name exists already, which does no harm: the window below
    // uses the first one.
    RegisterClassExW(&sinif);
    pencere_ = CreateWindowExW(0, L"KvDenemePenceresi", L"deneme", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                               600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The bridge was given a reference to this atomic when the fixture was constructed, before any
    // window existed, so the handle is filled in here.
    ana_.store(pencere_);
    kancalar_.gorunum = nullptr;
  }
  void TearDown() override {
    // The host of a test may be gone already: the window's end is not its.
    win32::sahip_bagla(nullptr);
    // Tests in which the window closes itself set the handle to null, so it is not destroyed
    // twice.
    if (pencere_ != nullptr) DestroyWindow(pencere_);
    win32::dpi_kaynagi(nullptr);
    // WM_DESTROY posted the quit: nothing of it stays for the next test.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    c_.bitti.birak();
    ortam_.denetleyici_bitti.birak();
    WebView2ZincirTest::TearDown();
  }
  // The host over this backend, bound to the window.
  std::unique_ptr<Pencere> sahip_kur(Gorunum& g, Yama* yama = nullptr) {
    auto p = std::make_unique<Pencere>(g, kancalar_, kopru_, yama, pencere_, "<p>x</p>");
    // The window procedure is a plain function and reaches its host through this binding. Until it
    // is made, messages to the window have no host to go to.
    win32::sahip_bagla(p.get());
    return p;
  }
  // The same, kept by the fixture (g_, p_); the creation is not yet started.
  Pencere& kur(Yama* yama = nullptr) {
    g_ = gorunum_yap(sahte_ortam_yap);
    p_ = sahip_kur(*g_, yama);
    return *p_;
  }
  // The runtime makes the environment and the controller.
  void olusturma_biter() {
    // A failed assertion in here ends only this helper, not the test that called it, so the checks
    // after the call still run.
    ASSERT_TRUE(c_.bitti);
    c_.bitti->Invoke(S_OK, &ortam_);
    ASSERT_TRUE(ortam_.denetleyici_bitti);
    ortam_.denetleyici_bitti->Invoke(S_OK, &denetleyici_);
  }

  HWND pencere_ = nullptr;
  // Order matters from here on: the bridge refers to the hooks and to ana_, and the host refers to
  // the bridge and the view. Members are destroyed in reverse, so p_ goes before g_, and both go
  // before the fakes held by the base fixture.
  test::SahteKancalar kancalar_;
  std::atomic<YerelPencere> ana_{nullptr};
  Kopru kopru_{kancalar_, ana_, u"launcher"};
  std::unique_ptr<Gorunum> g_;
  std::unique_ptr<Pencere> p_;
};

// Sends minimise, focus, restore and DPI messages to the window and reads the effect from the
// controller's record, which is emptied between the steps so that each comparison covers one step.
TEST_F(WebView2PencereTest, SimgeOdakVeDpi) {
  if (pencere_ == nullptr) GTEST_SKIP() << "no display (scripts/test.sh gives Wine one)";
  auto g = gorunum_yap(sahte_ortam_yap);
  auto p = sahip_kur(*g);
  p->gorunum_kur();
  c_.bitti->Invoke(S_OK, &ortam_);
  ortam_.denetleyici_bitti->Invoke(S_OK, &denetleyici_);
  // The window was made 800 by 600, yet the view is fitted to 1280 by 720: the size does not come
  // from the real window in this setup. The same figure is expected again after the DPI change
  // resizes the window.
  EXPECT_EQ(denetleyici_.kayit, (Kayit{"put_DefaultBackgroundColor 255,11,8,6", "get_CoreWebView2",
                                       "put_Bounds 0,0,1280,720", "put_IsVisible=1"}));
  denetleyici_.kayit.clear();

  SendMessageW(pencere_, WM_SIZE, SIZE_MINIMIZED, 0);
  SendMessageW(pencere_, WM_SETFOCUS, 0, 0);  // nothing to type into while minimised
  SendMessageW(pencere_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1280, 720));
  SendMessageW(pencere_, WM_SETFOCUS, 0, 0);
  // Two focus messages were sent but one MoveFocus is expected, the one after the restore. The
  // view is made visible before it is fitted.
  EXPECT_EQ(denetleyici_.kayit, (Kayit{"put_IsVisible=0", "put_IsVisible=1",
                                       "put_Bounds 0,0,1280,720", "MoveFocus PROGRAMMATIC"}));
  denetleyici_.kayit.clear();

  // Moved onto a monitor of twice the scale: the suggested rectangle is taken,
  // and its WM_SIZE fits the view.
  RECT onerilen{100, 50, 1100, 750};
  // The rectangle is passed as a pointer, which is fine with SendMessageW because the call returns
  // only after the message was handled. 192 is twice the base of 96 dots per inch.
  SendMessageW(pencere_, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&onerilen));
  RECT r{};
  GetWindowRect(pencere_, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right, 1100);
  EXPECT_EQ(r.bottom, 750);
  // Taking the suggested rectangle both moves and resizes the window, so one message yields a
  // position notice and a new fit.
  EXPECT_EQ(denetleyici_.kayit,
            (Kayit{"NotifyParentWindowPositionChanged", "put_Bounds 0,0,1280,720"}));

  // The closing window closes the view.
  DestroyWindow(pencere_);
  // The handle is dead now; null tells TearDown that there is nothing left to destroy.
  pencere_ = nullptr;
  EXPECT_EQ(denetleyici_.kayit.back(), "Close");
  c_.bitti.birak();
  ortam_.denetleyici_bitti.birak();
}

// Lets the creation deadline pass without an answer from the runtime. The timer's handler defers
// its work, so the error box and the close appear only when the deferred tasks are run, and an
// environment that arrives later is dropped.
TEST_F(WebView2PencereTest, ZamanlayiciVeErtelenenIs) {
  if (pencere_ == nullptr) GTEST_SKIP() << "no display (scripts/test.sh gives Wine one)";
  auto g = gorunum_yap(sahte_ortam_yap);
  auto p = sahip_kur(*g);
  p->gorunum_kur();  // the environment never answers
  EXPECT_EQ(kancalar_.zamanlayici, OLUSTURMA_SINIRI_MS);
  SendMessageW(pencere_, WM_TIMER, win32::OLUSTURMA_ZAMANLAYICISI + 1, 0);
  EXPECT_EQ(kancalar_.ertelenen_sayisi(), 0u) << "another timer is not the deadline";
  SendMessageW(pencere_, WM_TIMER, win32::OLUSTURMA_ZAMANLAYICISI, 0);
  kancalar_.ertelenenleri_calistir();
  EXPECT_EQ(kancalar_.olaylar,
            (std::vector<std::string>{
                "kutu: Arayüz bileşeni (Microsoft Edge WebView2) başlatılamadı.", "kapat"}));
  // The runtime answers late: dropped, nothing is created.
  c_.bitti->Invoke(S_OK, &ortam_);
  EXPECT_EQ(ortam_.denetleyici_istendi, 0);

  // A deferred task runs from the loop, after the caller returned.
  int sira = 0, calisti = 0;
  // The two increments show the order. Run inside the call, the task would store 1; run from the
  // loop, it comes after the increment below and stores 2.
  win32::sonra_yolla(pencere_, [&] { calisti = ++sira; });
  ++sira;
  EXPECT_EQ(calisti, 0);
  MSG m;
  while (PeekMessageW(&m, pencere_, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_EQ(calisti, 2);
  c_.bitti.birak();
}

// The view made while the window is minimised (a shortcut set to start it
// minimised): it stays hidden until the window is restored.
TEST_F(WebView2PencereTest, SimgeyeKucukBaslayincaGorunumGizli) {
  if (pencere_ == nullptr) GTEST_SKIP() << "no display (scripts/test.sh gives Wine one)";
  Pencere& p = kur();
  // Minimises the window before the view is requested, so the creation completes while there is
  // nothing to show.
  ShowWindow(pencere_, SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(IsIconic(pencere_));
  p.gorunum_kur();
  olusturma_biter();
  // No "put_Bounds" is expected yet: the view is hidden instead of fitted, and the fit follows on
  // the restore.
  EXPECT_EQ(denetleyici_.kayit, (Kayit{"put_DefaultBackgroundColor 255,11,8,6", "get_CoreWebView2",
                                       "put_IsVisible=0"}));
  denetleyici_.kayit.clear();
  ShowWindow(pencere_, SW_RESTORE);
  ASSERT_FALSE(IsIconic(pencere_));
  // Searches rather than comparing the whole record, because restoring a real window sends further
  // messages that may add calls. The second search starts at the point found here, so the fit must
  // come after the showing.
  const auto gorunur =
      std::find(denetleyici_.kayit.begin(), denetleyici_.kayit.end(), "put_IsVisible=1");
  ASSERT_NE(gorunur, denetleyici_.kayit.end()) << "shown on the restore";
  EXPECT_NE(std::find(gorunur, denetleyici_.kayit.end(), "put_Bounds 0,0,1280,720"),
            denetleyici_.kayit.end())
      << "and fitted";
}

// A message from a document that is not the page never reaches the bridge,
// whatever it says.
TEST_F(WebView2PencereTest, YabanciBelgeninIletisiKopruyeUlasmaz) {
  if (pencere_ == nullptr) GTEST_SKIP() << "no display (scripts/test.sh gives Wine one)";
  Pencere& p = kur();
  p.gorunum_kur();
  olusturma_biter();
  // (No page loads into this fake: its failure box is queued already.)
  const size_t once = kancalar_.ertelenen_sayisi();
  SahteIleti a;
  a.metin = L"yeniden_baslat";
  for (const wchar_t* k : {L"https://ornek.com/", L"data:text/html,x", L"about:srcdoc"}) {
    a.kaynak = k;
    ileti_alindi(p, &a);
  }
  // An unreadable source arrives at the host as an empty string and has to be refused like any
  // foreign address.
  a.kaynak = nullptr;  // unreadable
  ileti_alindi(p, &a);
  EXPECT_EQ(kancalar_.ertelenen_sayisi(), once) << "dropped on receipt";
  a.kaynak = L"about:blank";  // what NavigateToString gives the page
  ileti_alindi(p, &a);
  // The text has been the same all along, so the one extra task is due to the source alone. This
  // also shows that the earlier messages were dropped for their origin and not for their content.
  EXPECT_EQ(kancalar_.ertelenen_sayisi(), once + 1) << "the page's own is handed on";
}

// A move of the window is told to the view (its accessibility tree and its
// own dialogs are placed by it); not before there is one.
TEST_F(WebView2PencereTest, TasinincaGorunumeBildirilir) {
  if (pencere_ == nullptr) GTEST_SKIP() << "no display (scripts/test.sh gives Wine one)";
  kur().gorunum_kur();
  // Sent while no controller exists: the move must simply be survived, and the clearing below
  // keeps creation calls out of the comparison.
  SendMessageW(pencere_, WM_MOVE, 0, MAKELPARAM(5, 5));
  olusturma_biter();
  denetleyici_.kayit.clear();
  RECT r{10, 10, 500, 400};
  SendMessageW(pencere_, WM_MOVING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&r));
  // Position only, with the size kept. It brings a WM_MOVE, which with the WM_MOVING above makes
  // the two notices expected, and no new bounds.
  SetWindowPos(pencere_, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(denetleyici_.kayit,
            (Kayit{"NotifyParentWindowPositionChanged", "NotifyParentWindowPositionChanged"}));
}

// Logoff or shutdown: the browser process that the session ends raises no
// failure box (which would hold the end), and the run is stopped and the
// window goes as on a close.
TEST_F(WebView2PencereTest, OturumSonundaKutuYokCalismaDurur) {
  if (pencere_ == nullptr) GTEST_SKIP() << "no display (scripts/test.sh gives Wine one)";
  Yama yama(u"klasor", u"klasor\\launcher", [](const std::string&) {});
  Pencere& p = kur(&yama);
  p.gorunum_kur();
  olusturma_biter();
  EXPECT_EQ(SendMessageW(pencere_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE)
      << "the launcher does not hold the session";
  // The browser process ends between the question and the end of the session, the moment at which
  // a failure box would normally be queued.
  p.surec_bitti(SurecHatasi::tarayici_bitti);
  kancalar_.ertelenenleri_calistir();
  EXPECT_TRUE(kancalar_.olaylar.empty()) << "no box while the session ends";
  // Still running: the query merely asks, and another program can cancel the shutdown. The run is
  // stopped only when WM_ENDSESSION confirms it with TRUE.
  EXPECT_FALSE(yama.durdur.load());
  SendMessageW(pencere_, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_TRUE(yama.durdur.load()) << "the run stops";
  EXPECT_FALSE(IsWindow(pencere_)) << "the window goes";
  pencere_ = nullptr;
  EXPECT_EQ(denetleyici_.kayit.back(), "Close");
  kancalar_.ertelenenleri_calistir();
  EXPECT_TRUE(kancalar_.olaylar.empty());
  MSG m;
  // Looks for the quit message and removes it, which shows that the message loop would end after
  // the window has gone.
  EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the loop ends";
}

// A task that the queue does not take is never run inside the caller (a
// runtime handler): it waits, with the tasks asked after it, for a turn of
// the loop, in order.
TEST_F(WebView2PencereTest, KuyrukAlmayincaErtelenenIsBekler) {
  if (pencere_ == nullptr) GTEST_SKIP() << "no display (scripts/test.sh gives Wine one)";
  // Static, so that the lambda below can count without capturing anything and can stand in for a
  // plain posting function. It is set back to zero on the next line because its value outlives a
  // single run of the test.
  static int reddedilen = 0;
  reddedilen = 0;
  const win32::YollaFn dolu = [](HWND, UINT, WPARAM, LPARAM) -> BOOL {
    ++reddedilen;
    return FALSE;
  };
  std::vector<int> sira;
  win32::sonra_yolla(
      pencere_, [&] { sira.push_back(1); }, dolu);
  // Posted with the normal function, which would accept it straight away. It must still wait
  // behind the first task, or the result would be 2, 1.
  win32::sonra_yolla(pencere_, [&] { sira.push_back(2); });  // the queue has room again
  // The refusing function was tried once, for the first task; nothing went through it again for
  // the second.
  EXPECT_EQ(reddedilen, 1);
  EXPECT_TRUE(sira.empty()) << "not at once";
  // A limit for the loop below, which turns until both tasks have run. The waiting task may take
  // its turn later than the first pass, so the loop sleeps briefly and looks again for up to five
  // seconds.
  const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (sira.size() < 2 && std::chrono::steady_clock::now() < son) {
    MSG m;
    while (PeekMessageW(&m, pencere_, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(sira, (std::vector<int>{1, 2}));
}

// The smallest size and the first size follow the DPI of the monitor the
// window is on, not the system's (Wine has one DPI for all: a stand-in
// gives the monitor's).
TEST_F(WebView2PencereTest, BoyutlarPencereninDpisiyle) {
  if (pencere_ == nullptr) GTEST_SKIP() << "no display (scripts/test.sh gives Wine one)";
  struct Durum {
    const char* ad;
    win32::DpiFn dpi;
    int deger;
  };
  const Durum durumlar[] = {
      {"100 %", [](HWND) -> UINT { return 96; }, 96},
      {"150 %", [](HWND) -> UINT { return 144; }, 144},
      {"200 %", [](HWND) -> UINT { return 192; }, 192},
  };
  for (const Durum& d : durumlar) {
    // Replaces the source of the window's DPI for this row. TearDown sets it back to null, so the
    // next test does not inherit it.
    win32::dpi_kaynagi(d.dpi);
    MINMAXINFO bilgi{};
    SendMessageW(pencere_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&bilgi));
    // The smallest size is 720 by 480 at 96 DPI and scales with the monitor: 1080 by 720 at 144,
    // and 1440 by 960 at 192.
    EXPECT_EQ(bilgi.ptMinTrackSize.x, 720 * d.deger / 96) << d.ad;
    EXPECT_EQ(bilgi.ptMinTrackSize.y, 480 * d.deger / 96) << d.ad;

    win32::ilk_boyut(pencere_);
    // Starts from the wanted client area, 1920 by 1080 at 144 DPI, and lets Windows add the frame
    // for that DPI. The frame pushes the left and top edges below zero, which is why the outer
    // size is taken as a difference of edges.
    RECT dis{0, 0, 1280 * d.deger / 96, 720 * d.deger / 96};
    AdjustWindowRectExForDpi(&dis, WS_OVERLAPPEDWINDOW, FALSE, 0, static_cast<UINT>(d.deger));
    // The expected place comes from the launcher's own placement function, so this part checks
    // that the scaled outer size is fed into it and applied to the window, not the placement rule
    // itself.
    const Dikdortgen yer =
        pencere_yerlesimi(dis.right - dis.left, dis.bottom - dis.top, GetSystemMetrics(SM_CXSCREEN),
                          GetSystemMetrics(SM_CYSCREEN));
    RECT r{};
    GetWindowRect(pencere_, &r);
    EXPECT_EQ(r.left, yer.x) << d.ad;
    EXPECT_EQ(r.top, yer.y) << d.ad;
    EXPECT_EQ(r.right - r.left, yer.genislik) << d.ad;
    EXPECT_EQ(r.bottom - r.top, yer.yukseklik) << d.ad;
  }
}

}  // namespace
}  // namespace kv::webview2
