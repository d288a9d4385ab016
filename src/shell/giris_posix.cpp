// The program's entry on Linux: the platform steps of the one start-up order
// (uygulama.hpp) with the executable's path from /proc/self/exe, and a GTK 3
// window whose only child is the web view. A text for the page crosses to the
// GTK main loop as an idle callback that owns it.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "common/metin.hpp"
#include "platform/saat.hpp"
#include "platform/surec.hpp"
#include "platform/tek_kopya_posix.hpp"
#include "shell/giris.hpp"
#include "shell/secenek.hpp"
#include "shell/uygulama.hpp"

namespace {

using kv::uygulama;

// Set on "destroy": GTK destroys the window before the loop ends, and a
// callback that runs in between (a close asked for while a message box was
// up, a signal) must not touch it.
bool pencere_yok_edildi = false;
// The message box while it is up: GTK ignores a close of the window under a
// modal box, so a session's end answers the box first.
GtkWidget* acik_kutu = nullptr;

// The main window while it exists, else null. UI thread.
GtkWidget* ana_pencere() {
  if (pencere_yok_edildi) return nullptr;
  return static_cast<GtkWidget*>(uygulama().ana_pencere.load());
}

// One text on its way to the UI thread; freed with the idle source, whether
// the callback ran or not.
struct Yolcu {
  std::unique_ptr<std::string> metin;
};

class GtkPlatformu final : public kv::GirisPlatformu, public kv::Kancalar {
 public:
  GtkPlatformu(int argc, char** argv) : argc_(argc), argv_(argv) {}

  void sertlestir() override {}

  uint32_t launcher_yolu_oku(std::u16string& yol) override {
    std::string bayt(kv::YOL_TAMPONU, '\0');
    const ssize_t n = readlink("/proc/self/exe", bayt.data(), bayt.size());
    if (n <= 0) return 0;
    bayt.resize(static_cast<size_t>(n));
    yol = kv::genislet(bayt);
    return static_cast<uint32_t>(n);
  }

  void klasore_gec(const std::u16string& klasor) override {
    const std::string k = kv::daralt(klasor);
    // The root folder's path before its last '/' is empty. A failure is
    // tolerated, as on Windows: the patcher's paths are absolute anyway.
    if (chdir(k.empty() ? "/" : k.c_str()) != 0) {
    }
  }

  bool sessiz_istendi() override {
    // The arguments as one text, as Windows hands them over; searched as
    // bytes, so that an argument that is not UTF-8 cannot hide the switch.
    std::string argumanlar;
    for (int i = 1; i < argc_; ++i) {
      if (i > 1) argumanlar += ' ';
      argumanlar += argv_[i];
    }
    return kv::sessiz_mi(argumanlar);
  }

  bool arayuz_baslat() override {
    // GTK gets no arguments: the command line is ours alone.
    if (!gtk_init_check(nullptr, nullptr)) return false;
    g_unix_signal_add(SIGTERM, sonlandirma, nullptr);
    g_unix_signal_add(SIGINT, sonlandirma, nullptr);
    return true;
  }

  kv::YerelPencere pencere_olustur() override {
    GtkWidget* pencere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (pencere == nullptr) return nullptr;
    // Ours for the process's life, so that the pointer never dangles.
    g_object_ref(pencere);
    gtk_window_set_title(GTK_WINDOW(pencere), kv::daralt(kv::BASLIK).c_str());
    gtk_window_set_default_size(GTK_WINDOW(pencere), 1280, 720);
    gtk_window_set_position(GTK_WINDOW(pencere), GTK_WIN_POS_CENTER);
    GdkGeometry sinir{};
    sinir.min_width = kv::EN_KUCUK_GENISLIK;
    sinir.min_height = kv::EN_KUCUK_YUKSEKLIK;
    gtk_window_set_geometry_hints(GTK_WINDOW(pencere), nullptr, &sinir, GDK_HINT_MIN_SIZE);
    // Black until the view covers it, as the Windows class brush.
    GtkCssProvider* stil = gtk_css_provider_new();
    gtk_css_provider_load_from_data(stil, "window { background-color: #000000; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(pencere), GTK_STYLE_PROVIDER(stil),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(stil);
    g_signal_connect(pencere, "delete-event", G_CALLBACK(kapanirken), this);
    g_signal_connect(pencere, "destroy", G_CALLBACK(yok_edilirken), this);
    g_signal_connect(pencere, "size-allocate", G_CALLBACK(boyut_degisti), this);
    return pencere;
  }

  void olaylari_bagla(kv::Pencere& pencere) override { sahip_ = &pencere; }
  std::unique_ptr<kv::Gorunum> gorunum_yarat() override { return kv::gorunum_yap(); }
  kv::Kancalar& kancalar() override { return *this; }

  void goster() override { gtk_widget_show_all(ana_pencere()); }

  void dongu() override {
    // Findable by a later copy only while there is a window to bring forward.
    kv::platform::OneCagriDinleyici dinleyici;
    guint kaynak = 0;
    if (dinleyici.dinle())
      kaynak = g_unix_fd_add(dinleyici.tutamac(), G_IO_IN, one_cagrisi, &dinleyici);
    gtk_main();
    if (kaynak != 0) g_source_remove(kaynak);
    dinleyici.kapat();
  }

  void bitir(int kod) override {
    // As ExitProcess: other threads are cut off, nothing is torn down.
    _exit(kod);
  }

  // --- Kancalar ---

  void mesaj_kutusu(const std::u16string& metin) override {
    GtkWidget* pencere = ana_pencere();
    GtkWidget* kutu = gtk_message_dialog_new(
        pencere != nullptr ? GTK_WINDOW(pencere) : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", kv::daralt(metin).c_str());
    gtk_window_set_title(GTK_WINDOW(kutu), kv::daralt(kv::BASLIK).c_str());
    // Held across the run: closing the main window meanwhile destroys the
    // box with it.
    g_object_ref(kutu);
    acik_kutu = kutu;
    gtk_dialog_run(GTK_DIALOG(kutu));
    acik_kutu = nullptr;
    gtk_widget_destroy(kutu);
    g_object_unref(kutu);
  }

  void kapat_iste() override {
    // Later, from the loop, the way the user closes it (delete-event first).
    g_idle_add(
        [](gpointer) -> gboolean {
          GtkWidget* pencere = ana_pencere();
          if (pencere != nullptr) gtk_window_close(GTK_WINDOW(pencere));
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }

  void sonra(std::function<void()> is) override {
    // The priority of the texts' sources: both keep the order they were asked in.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer v) -> gboolean {
          (*static_cast<std::function<void()>*>(v))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(is)),
        [](gpointer v) { delete static_cast<std::function<void()>*>(v); });
  }

  void zamanlayici_kur(uint32_t ms) override {
    zamanlayici_kaldir();
    zamanlayici_ = g_timeout_add(
        ms,
        [](gpointer veri) -> gboolean {
          auto* p = static_cast<GtkPlatformu*>(veri);
          p->zamanlayici_ = 0;
          if (p->sahip_ != nullptr) p->sahip_->olusturma_suresi_doldu();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  void zamanlayici_kaldir() override {
    if (zamanlayici_ != 0) g_source_remove(zamanlayici_);
    zamanlayici_ = 0;
  }

  uint32_t simdi_ms() override { return kv::platform::tik_ms(); }

  bool odakta_mi() override {
    GtkWidget* pencere = ana_pencere();
    return pencere != nullptr && gtk_window_is_active(GTK_WINDOW(pencere));
  }

  bool istemci_alani(int& genislik, int& yukseklik) override {
    GtkWidget* pencere = ana_pencere();
    if (pencere == nullptr) return false;
    gtk_window_get_size(GTK_WINDOW(pencere), &genislik, &yukseklik);
    return true;
  }

  bool yerel_veri_klasoru(std::u16string& klasor) override {
    const gchar* k = g_get_user_data_dir();
    if (k == nullptr || *k == '\0') return false;
    klasor = kv::genislet(k);
    return !klasor.empty();
  }

  void baglanti_ac(const std::u16string& url) override { kv::platform::baglanti_ac(url); }

  bool surec_baslat(const std::u16string& program) override {
    uint32_t kod = 0;
    return kv::platform::surec_baslat(program, u"", kod);
  }

  bool ileti_yolla(kv::YerelPencere, std::unique_ptr<std::string> metin) override {
    auto* yolcu = new Yolcu{std::move(metin)};
    // One source per text, all of the same priority: GLib runs them in the
    // order they were added, so one thread's texts keep their order.
    g_idle_add_full(G_PRIORITY_DEFAULT, teslim, yolcu,
                    [](gpointer p) { delete static_cast<Yolcu*>(p); });
    return true;
  }

 private:
  static gboolean teslim(gpointer veri) {
    auto* yolcu = static_cast<Yolcu*>(veri);
    kv::Pencere* sahip = uygulama().pencere.get();
    if (sahip != nullptr) sahip->ileti_teslim(std::move(yolcu->metin));
    return G_SOURCE_REMOVE;
  }

  static gboolean kapanirken(GtkWidget*, GdkEvent*, gpointer veri) {
    auto* p = static_cast<GtkPlatformu*>(veri);
    if (p->sahip_ != nullptr) {
      p->sahip_->kapaniyor();
    } else if (uygulama().yama) {
      uygulama().yama->durdur.exchange(true);
    }
    return FALSE;  // go on: GTK destroys the window
  }

  static void yok_edilirken(GtkWidget*, gpointer veri) {
    pencere_yok_edildi = true;
    auto* p = static_cast<GtkPlatformu*>(veri);
    if (p->sahip_ != nullptr) p->sahip_->yok_edildi();
    gtk_main_quit();
  }

  static void boyut_degisti(GtkWidget*, GdkRectangle*, gpointer veri) {
    auto* p = static_cast<GtkPlatformu*>(veri);
    if (p->sahip_ != nullptr) p->sahip_->boyut_ayarla();
  }

  // A later copy asked this one to come to the front.
  static gboolean one_cagrisi(gint, GIOCondition, gpointer veri) {
    auto* dinleyici = static_cast<kv::platform::OneCagriDinleyici*>(veri);
    GtkWidget* pencere = ana_pencere();
    if (dinleyici->cagri_geldi() && pencere != nullptr)
      gtk_window_present_with_time(GTK_WINDOW(pencere), GDK_CURRENT_TIME);
    return G_SOURCE_CONTINUE;
  }

  // SIGTERM and SIGINT close the window the way the user does.
  static gboolean sonlandirma(gpointer) {
    // The host asks for the close itself once its box is answered.
    if (acik_kutu != nullptr) {
      gtk_dialog_response(GTK_DIALOG(acik_kutu), GTK_RESPONSE_DELETE_EVENT);
      return G_SOURCE_CONTINUE;
    }
    GtkWidget* pencere = ana_pencere();
    if (pencere != nullptr) gtk_window_close(GTK_WINDOW(pencere));
    return G_SOURCE_CONTINUE;
  }

  int argc_;
  char** argv_;
  kv::Pencere* sahip_ = nullptr;
  guint zamanlayici_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  GtkPlatformu platform(argc, argv);
  return kv::giris_calis(uygulama(), platform, kv::giris_secenekleri(), kv::giris_kopru_ayarlari());
}
