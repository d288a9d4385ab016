// The program's entry on Linux: the same start-up as on Windows, with the
// executable's path from /proc/self/exe, the instance lock in the user's
// runtime folder and a GTK 3 window in place of the Win32 one.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "common/metin.hpp"
#include "platform/dosya.hpp"
#include "platform/tek_kopya.hpp"
#include "platform/tek_kopya_posix.hpp"
#include "shell/giris.hpp"
#include "shell/secenek.hpp"
#include "shell/uygulama.hpp"

namespace {

using kv::uygulama;

// The windowed sink until the page bridge takes over: the text crosses to the
// GTK main loop by ownership; the idle callback frees it (no web view yet).
void pencereye_gonder(const std::string& metin) {
  if (uygulama().ana_pencere.load() == nullptr) return;
  auto* kopya = new std::string(metin);
  g_idle_add_full(
      G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, kopya,
      [](gpointer p) { delete static_cast<std::string*>(p); });
}

gboolean kapanirken(GtkWidget*, GdkEvent*, gpointer) {
  if (uygulama().yama) uygulama().yama->durdur.exchange(true);
  return FALSE;  // go on: GTK destroys the window
}

// A later copy asked this one to come to the front.
gboolean one_cagrisi(gint, GIOCondition, gpointer veri) {
  auto* dinleyici = static_cast<kv::platform::OneCagriDinleyici*>(veri);
  GtkWidget* pencere = static_cast<GtkWidget*>(uygulama().ana_pencere.load());
  if (dinleyici->cagri_geldi() && pencere != nullptr)
    gtk_window_present_with_time(GTK_WINDOW(pencere), GDK_CURRENT_TIME);
  return G_SOURCE_CONTINUE;
}

// SIGTERM and SIGINT close the window the way the user does.
gboolean sonlandirma(gpointer) {
  GtkWidget* pencere = static_cast<GtkWidget*>(uygulama().ana_pencere.load());
  if (pencere != nullptr) gtk_window_close(GTK_WINDOW(pencere));
  return G_SOURCE_CONTINUE;
}

int pencereli_calis() {
  auto& u = uygulama();
  // GTK gets no arguments: the command line is ours alone.
  if (!gtk_init_check(nullptr, nullptr)) return kv::cikis_baslatilamadi;
  g_unix_signal_add(SIGTERM, sonlandirma, nullptr);
  g_unix_signal_add(SIGINT, sonlandirma, nullptr);

  GtkWidget* pencere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (pencere == nullptr) return kv::cikis_baslatilamadi;
  gtk_window_set_title(GTK_WINDOW(pencere), "Qorvan");
  gtk_window_set_default_size(GTK_WINDOW(pencere), 1280, 720);
  gtk_window_set_position(GTK_WINDOW(pencere), GTK_WIN_POS_CENTER);
  GtkCssProvider* stil = gtk_css_provider_new();
  gtk_css_provider_load_from_data(stil, "window { background-color: #000000; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(pencere), GTK_STYLE_PROVIDER(stil),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(stil);
  g_signal_connect(pencere, "delete-event", G_CALLBACK(kapanirken), nullptr);
  g_signal_connect(pencere, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  u.ana_pencere.store(pencere);

  u.yama = std::make_unique<kv::Yama>(u.oyun_klasoru, u.launcher_yolu, pencereye_gonder,
                                      kv::giris_secenekleri());

  gtk_widget_show_all(pencere);

  // Findable by a later copy only once there is a window to bring forward.
  kv::platform::OneCagriDinleyici dinleyici;
  if (dinleyici.dinle()) g_unix_fd_add(dinleyici.tutamac(), G_IO_IN, one_cagrisi, &dinleyici);

  gtk_main();

  u.ana_pencere.store(nullptr);
  u.yama->durdur.exchange(true);
  if (u.isci.basladi()) u.isci.bekle(kv::ISCI_BEKLEME_MS);
  dinleyici.kapat();
  u.kopya.birak();
  // As ExitProcess: other threads are cut off, nothing is torn down.
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  auto& u = uygulama();
  {
    std::string yol(kv::YOL_TAMPONU, '\0');
    const ssize_t n = readlink("/proc/self/exe", yol.data(), yol.size());
    if (n < 0 || !kv::yol_uzunlugu_gecerli(static_cast<uint32_t>(n)))
      return kv::cikis_baslatilamadi;
    yol.resize(static_cast<size_t>(n));
    u.launcher_yolu = kv::genislet(yol);
    if (u.launcher_yolu.empty()) return kv::cikis_baslatilamadi;
  }
  if (!kv::oyun_klasoru(u.launcher_yolu, u'/', u.oyun_klasoru)) return kv::cikis_baslatilamadi;
  {
    const std::string klasor = kv::daralt(u.oyun_klasoru);
    // The root folder's path before its last '/' is empty.
    if (chdir(klasor.empty() ? "/" : klasor.c_str()) != 0) {
      // Tolerated, as on Windows: the patcher's paths are absolute anyway.
    }
  }

  // The arguments as one text, as Windows hands them over; searched as bytes,
  // so that an argument that is not UTF-8 cannot hide the switch.
  std::string argumanlar;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) argumanlar += ' ';
    argumanlar += argv[i];
  }
  const bool sessiz = kv::sessiz_mi(argumanlar);

  if (!kv::kopya_devam(u.kopya.al(kv::KOPYA_BEKLEME_MS))) {
    kv::platform::calisani_one_getir();
    return kv::cikis_baska_kopya;
  }

  kv::platform::sil(kv::eski_launcher(u.launcher_yolu));

  if (sessiz) return kv::sessiz_calis(kv::giris_secenekleri());
  return pencereli_calis();
}
