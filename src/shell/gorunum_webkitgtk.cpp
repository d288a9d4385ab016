// The Linux web view backend: WebKitGTK (webkit2gtk-4.1) as the only child of
// the GTK main window.
//
// The page is the same bytes as on Windows, so a script injected at document
// start gives it `window.chrome.webview` over a WebKit script message handler:
// postMessage(value) reaches the host (a string, or a mark that it was not
// one); a text from the host reaches the page's `message` listeners as the
// parsed object. The text travels as a function argument, never as script
// source.
//
// WebKitGTK has no per-request hook in the UI process, so the refusal of
// every resource request is a host-wide Content-Security-Policy that lets
// nothing load from anywhere (only the page's inline code and data: images
// run, which make no request), asked of the host once, at creation. It does
// not say which frame a navigation action targets either: every navigation
// action asks the host's top-level rule (only the page's own load passes), and
// a response for any document other than the main one asks the frame rule.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "common/metin.hpp"
#include "shell/gorunum.hpp"

namespace kv {

namespace {

// What the host's refusal of every request means here: nothing but inline
// code, inline styles and data: images, no form target, no frame.
constexpr char POLITIKA[] =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; "
    "script-src 'unsafe-inline'; frame-src 'none'; form-action 'none'; base-uri 'none'";

constexpr char ILEYICI[] = "kv";

// Runs before any of the page's own script, in the main frame only. The
// handler and the listener list are captured here, so the page cannot swap
// them later; the properties cannot be redefined.
constexpr char KOPRU_BETIGI[] = R"js((function () {
  'use strict';
  var ileyici = window.webkit.messageHandlers.kv;
  var dinleyiciler = [];
  var webview = Object.freeze({
    postMessage: function (deger) { ileyici.postMessage(deger); },
    addEventListener: function (tur, f) {
      if (tur === 'message' && typeof f === 'function' && dinleyiciler.indexOf(f) < 0)
        dinleyiciler.push(f);
    },
    removeEventListener: function (tur, f) {
      var i = dinleyiciler.indexOf(f);
      if (tur === 'message' && i >= 0) dinleyiciler.splice(i, 1);
    }
  });
  Object.defineProperty(window, 'chrome', {value: Object.freeze({webview: webview})});
  Object.defineProperty(window, '__kvIlet', {value: function (metin) {
    var veri;
    try { veri = JSON.parse(metin); } catch (e) { return; }
    var olay = {data: veri};
    dinleyiciler.slice().forEach(function (f) {
      try { f(olay); } catch (e) { setTimeout(function () { throw e; }); }
    });
  }});
})();)js";

// The host's text is the argument `metin` of this fixed body.
constexpr char ILET_GOVDESI[] = "window.__kvIlet(metin);";

// Owns one reference to a GObject; move-only.
template <class T>
class Nesne {
 public:
  Nesne() = default;
  explicit Nesne(T* p) : p_(p) {}
  ~Nesne() { birak(); }
  Nesne(Nesne&& d) noexcept : p_(d.p_) { d.p_ = nullptr; }
  Nesne& operator=(Nesne&& d) noexcept {
    if (this != &d) {
      birak();
      p_ = d.p_;
      d.p_ = nullptr;
    }
    return *this;
  }
  Nesne(const Nesne&) = delete;
  Nesne& operator=(const Nesne&) = delete;

  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void birak() {
    if (p_ != nullptr) g_object_unref(p_);
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

class GorunumWebkit final : public Gorunum {
 public:
  ~GorunumWebkit() override { kapat(); }

  GorunumSonucu olustur(YerelPencere pencere, const std::u16string&,
                        GorunumSahibi& sahip) override {
    if (pencere == nullptr || olusturuluyor_ != 0 || gorunum_ != nullptr)
      return GorunumSonucu::baslatilamadi;
    pencere_ = static_cast<GtkWidget*>(pencere);
    sahip_ = &sahip;
    // The outcome is told later, from the loop, as the asynchronous runtime
    // on Windows does.
    olusturuluyor_ = g_idle_add(olusturma_adimi, this);
    return GorunumSonucu::tamam;
  }

  void ayarla() override {
    if (gorunum_ == nullptr) return;
    WebKitSettings* s = webkit_web_view_get_settings(gorunum_);
    webkit_settings_set_enable_javascript(s, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(s, FALSE);
    webkit_settings_set_enable_caret_browsing(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    webkit_settings_set_enable_html5_local_storage(s, FALSE);
    webkit_settings_set_enable_html5_database(s, FALSE);
    webkit_settings_set_enable_page_cache(s, FALSE);
    webkit_settings_set_enable_webgl(s, FALSE);
    webkit_settings_set_enable_media_stream(s, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_modal_dialogs(s, FALSE);
    webkit_settings_set_zoom_text_only(s, FALSE);
    webkit_web_view_set_zoom_level(gorunum_, 1.0);
    // Composited painting stays white on a display without usable GPU
    // acceleration (Xvfb, a virtual machine, a remote session): the page is
    // painted in software everywhere.
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  void olaylari_kur() override {
    if (gorunum_ == nullptr || olaylar_kuruldu_) return;
    olaylar_kuruldu_ = true;
    g_signal_connect(gorunum_, "decide-policy", G_CALLBACK(karar), this);
    g_signal_connect(gorunum_, "create", G_CALLBACK(yeni_gorunum), this);
    g_signal_connect(gorunum_, "context-menu", G_CALLBACK(evet), nullptr);
    g_signal_connect(gorunum_, "script-dialog", G_CALLBACK(evet), nullptr);
    g_signal_connect(gorunum_, "print", G_CALLBACK(evet), nullptr);
    g_signal_connect(gorunum_, "run-file-chooser", G_CALLBACK(evet), nullptr);
    g_signal_connect(gorunum_, "permission-request", G_CALLBACK(izin_yok), nullptr);
    // The page's web process is gone (a crash, the memory limit): the view
    // stays blank for good otherwise.
    g_signal_connect(gorunum_, "web-process-terminated", G_CALLBACK(surec_bitti), this);
    // Zoom by any gesture is put back at once.
    g_signal_connect(gorunum_, "notify::zoom-level", G_CALLBACK(yakinlik_degisti), nullptr);
    // Connected before the name is registered, as WebKit advises, so that no
    // message is lost in between.
    g_signal_connect(icerik_.get(), "script-message-received::kv", G_CALLBACK(ileti), this);
    webkit_user_content_manager_register_script_message_handler(icerik_.get(), ILEYICI);
  }

  // The view is the window's only child: GTK sizes it to the client area.
  void sinirlar(int, int, int, int) override {}

  void goster() override {
    if (gorunum_ != nullptr) gtk_widget_show(GTK_WIDGET(gorunum_));
  }

  void gizle() override {
    if (gorunum_ != nullptr) gtk_widget_hide(GTK_WIDGET(gorunum_));
  }

  // GTK places its own windows.
  void konum_degisti() override {}

  void odaklan() override {
    if (gorunum_ != nullptr) gtk_widget_grab_focus(GTK_WIDGET(gorunum_));
  }

  std::u16string belge_adresi() override {
    if (gorunum_ == nullptr) return {};
    const gchar* adres = webkit_web_view_get_uri(gorunum_);
    return adres != nullptr ? genislet(adres) : std::u16string();
  }

  bool sayfa_yukle(const std::u16string& html) override {
    if (gorunum_ == nullptr) return false;
    const std::string metin = daralt(html);
    if (metin.empty()) return false;
    webkit_web_view_load_html(gorunum_, metin.c_str(), nullptr);
    return true;
  }

  void json_gonder(const std::u16string& json) override {
    if (gorunum_ == nullptr) return;
    const std::string metin = daralt(json);
    if (metin.empty()) return;
    GVariantDict argumanlar;
    g_variant_dict_init(&argumanlar, nullptr);
    g_variant_dict_insert_value(&argumanlar, "metin", g_variant_new_string(metin.c_str()));
    // Calls are delivered in order; the result is not looked at.
    webkit_web_view_call_async_javascript_function(gorunum_, ILET_GOVDESI, -1,
                                                   g_variant_dict_end(&argumanlar), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }

  void kapat() override {
    if (olusturuluyor_ != 0) {
      g_source_remove(olusturuluyor_);
      olusturuluyor_ = 0;
    }
    if (icerik_) g_signal_handlers_disconnect_by_data(icerik_.get(), this);
    icerik_.birak();
    if (gorunum_ != nullptr) {
      g_signal_handlers_disconnect_by_data(gorunum_, this);
      // The window holds the widget once added; ours is the extra reference
      // in gorunum_sahibi_.
      GtkWidget* w = GTK_WIDGET(gorunum_);
      gorunum_ = nullptr;
      if (gtk_widget_get_parent(w) != nullptr) gtk_widget_destroy(w);
      gorunum_sahibi_.birak();
    }
    baglam_.birak();
    sahip_ = nullptr;
  }

 private:
  static gboolean olusturma_adimi(gpointer veri) {
    auto* g = static_cast<GorunumWebkit*>(veri);
    g->olusturuluyor_ = 0;
    GorunumSahibi* sahip = g->sahip_;
    sahip->olusturma_bitti(g->yarat());
    return G_SOURCE_REMOVE;
  }

  GorunumSonucu yarat() {
    // Nothing the page does is kept: no cookies, storage or cache on disk.
    baglam_ = Nesne<WebKitWebContext>(webkit_web_context_new_ephemeral());
    icerik_ = Nesne<WebKitUserContentManager>(webkit_user_content_manager_new());
    if (!baglam_ || !icerik_) return GorunumSonucu::baslatilamadi;
    WebKitUserScript* betik =
        webkit_user_script_new(KOPRU_BETIGI, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(icerik_.get(), betik);
    webkit_user_script_unref(betik);

    if (!GTK_IS_WINDOW(pencere_) || gtk_bin_get_child(GTK_BIN(pencere_)) != nullptr)
      return GorunumSonucu::pencere_acilamadi;
    const bool reddet = sahip_->kaynak_reddedilsin();
    GtkWidget* w = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", baglam_.get(), "user-content-manager", icerik_.get(),
        "default-content-security-policy", reddet ? POLITIKA : nullptr, nullptr));
    if (w == nullptr) return GorunumSonucu::pencere_acilamadi;
    g_object_ref_sink(w);
    gorunum_sahibi_ = Nesne<GtkWidget>(w);
    gorunum_ = WEBKIT_WEB_VIEW(w);
    // The page's own ground behind it until it paints.
    const GdkRGBA zemin{((ARKA_PLAN_RENGI >> 16) & 0xFF) / 255.0,
                        ((ARKA_PLAN_RENGI >> 8) & 0xFF) / 255.0, (ARKA_PLAN_RENGI & 0xFF) / 255.0,
                        1};
    webkit_web_view_set_background_color(gorunum_, &zemin);
    gtk_container_add(GTK_CONTAINER(pencere_), w);
    return GorunumSonucu::tamam;
  }

  static gboolean karar(WebKitWebView*, WebKitPolicyDecision* karar, WebKitPolicyDecisionType tur,
                        gpointer veri) {
    auto* g = static_cast<GorunumWebkit*>(veri);
    bool izin = false;
    switch (tur) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        izin = g->sahip_ != nullptr && g->sahip_->gezinme_izinli();
        break;
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        if (g->sahip_ != nullptr) g->sahip_->yeni_pencere_istendi();
        izin = false;
        break;
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        izin = webkit_response_policy_decision_is_main_frame_main_resource(
                   WEBKIT_RESPONSE_POLICY_DECISION(karar)) ||
               (g->sahip_ != nullptr && g->sahip_->cerceve_izinli());
        break;
      default:
        izin = false;
        break;
    }
    if (izin) {
      webkit_policy_decision_use(karar);
    } else {
      webkit_policy_decision_ignore(karar);
    }
    return TRUE;
  }

  // No second view, whatever asked for it.
  static GtkWidget* yeni_gorunum(WebKitWebView*, WebKitNavigationAction*, gpointer veri) {
    auto* g = static_cast<GorunumWebkit*>(veri);
    if (g->sahip_ != nullptr) g->sahip_->yeni_pencere_istendi();
    return nullptr;
  }

  // Handled: nothing is shown (a confirm answers false, a prompt nothing).
  static gboolean evet(GtkWidget*, gpointer, gpointer) { return TRUE; }

  static gboolean izin_yok(WebKitWebView*, WebKitPermissionRequest* istek, gpointer) {
    webkit_permission_request_deny(istek);
    return TRUE;
  }

  static void yakinlik_degisti(WebKitWebView* gorunum, GParamSpec*, gpointer) {
    if (webkit_web_view_get_zoom_level(gorunum) != 1.0)
      webkit_web_view_set_zoom_level(gorunum, 1.0);
  }

  static void surec_bitti(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer veri) {
    auto* g = static_cast<GorunumWebkit*>(veri);
    if (g->sahip_ != nullptr) g->sahip_->surec_bitti(SurecHatasi::cizici_bitti);
  }

  // WebKit does not say which document sent a script message: the view's
  // current document stands for it.
  static void ileti(WebKitUserContentManager*, WebKitJavascriptResult* sonuc, gpointer veri) {
    auto* g = static_cast<GorunumWebkit*>(veri);
    if (g->sahip_ == nullptr) return;
    std::u16string kaynak = g->belge_adresi();
    JSCValue* deger = webkit_javascript_result_get_js_value(sonuc);
    if (deger == nullptr || !jsc_value_is_string(deger)) {
      g->sahip_->ileti_geldi(false, {}, std::move(kaynak));
      return;
    }
    char* utf8 = jsc_value_to_string(deger);
    std::u16string metin = utf8 != nullptr ? genislet(utf8) : std::u16string();
    g_free(utf8);
    g->sahip_->ileti_geldi(true, std::move(metin), std::move(kaynak));
  }

  GtkWidget* pencere_ = nullptr;
  GorunumSahibi* sahip_ = nullptr;
  Nesne<WebKitWebContext> baglam_;
  Nesne<WebKitUserContentManager> icerik_;
  Nesne<GtkWidget> gorunum_sahibi_;   // our reference to the view
  WebKitWebView* gorunum_ = nullptr;  // the same object, typed; null once closed
  guint olusturuluyor_ = 0;
  bool olaylar_kuruldu_ = false;
};

}  // namespace

std::unique_ptr<Gorunum> gorunum_yap() { return std::make_unique<GorunumWebkit>(); }

}  // namespace kv
