// The page bridge: what each page command does, the worker that runs the
// windowed update, the texts that travel to the page, and the links that may
// leave the program.
//
// Threads: komut_isle, uyari_gonder, isci_baslat, baglanti_ac and isci_bekle
// on the UI thread only; pencereye_ilet from any thread. No lock is taken:
// the threads share only atomic flags, and texts cross by ownership.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "shell/gorunum.hpp"
#include "shell/kancalar.hpp"

namespace kv {

class Yama;

// Test seam: another content address or allowed-host list. The production
// entry passes none (the build-time settings hold).
struct KopruAyarlari {
  std::u16string icerik_url;
  std::u16string izinli_adresler;
};

// Whether `host` (lower case) is an allowed entry of `liste` (hosts separated
// by ';', lowercased here, empty entries skipped) or a subdomain of one: equal
// to an entry E, or at least two units longer, ending with E with a '.' just
// before it. Ports are not part of a host.
bool izinli_adres_mi(const std::u16string& host, std::u16string_view liste);

class Kopru {
 public:
  // `ana_pencere` is the process's main window (null when absent), read on
  // any thread; `launcher_yolu` is what "yeniden_baslat" starts. `ayarlar`
  // null: the build-time settings. The bridge starts nothing by itself.
  Kopru(Kancalar& kancalar, const std::atomic<YerelPencere>& ana_pencere,
        std::u16string launcher_yolu, const KopruAyarlari* ayarlar = nullptr);
  // The process never destroys its bridge (it ends with the threads still
  // running); a test's bridge joins both threads here, so raise the patcher's
  // stop request first.
  ~Kopru();
  Kopru(const Kopru&) = delete;
  Kopru& operator=(const Kopru&) = delete;

  // The windowed patcher, whose sink is pencereye_ilet. Set once, before the
  // page can send anything.
  void yama_bagla(Yama& yama) { yama_ = &yama; }

  // One page message, compared whole and case-sensitively ("ac:" is a
  // prefix); anything else is ignored without an answer.
  void komut_isle(const std::u16string& komut);

  // The windowed message sink: copies `metin` and posts it to the main window;
  // dropped when there is no window or the post fails. Never blocks.
  void pencereye_ilet(const std::string& metin);

  // {"t":"uyari","mesaj":<quoted text>} to the page.
  void uyari_gonder(const std::u16string& metin);

  // Starts a run on a new worker thread unless one is in progress.
  void isci_baslat();

  // Opens `url` when it passes the URL check and the allow-list, otherwise
  // warns the page.
  void baglanti_ac(const std::u16string& url);

  // Shutdown: when a worker was ever started, waits at most `ms` for its run
  // to return (the thread is not joined). True when no run is left.
  bool isci_bekle(uint32_t ms);

  // A run is in progress (raised before its thread exists).
  bool isci_calisiyor() const { return isci_calisiyor_.load(); }

 private:
  void oyna();
  void yeniden_baslat();
  void icerik_baslat();

  Kancalar& kancalar_;
  const std::atomic<YerelPencere>& ana_pencere_;
  const std::u16string launcher_yolu_;
  std::u16string icerik_url_;
  std::u16string izinli_adresler_;
  Yama* yama_ = nullptr;

  std::atomic<bool> isci_calisiyor_{false};
  bool hazir_alindi_ = false;  // UI thread only; never lowered
  std::thread isci_;
  std::thread icerik_;  // started once; never joined by the process
};

}  // namespace kv
