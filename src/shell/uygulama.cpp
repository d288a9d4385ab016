/*
 * Takes one launch from process hardening to the exit code. giris_calis fills the paths in
 * Uygulama, passes the single-copy check, and only then deletes leftovers and picks the silent or
 * the windowed run. The windowed run stores its parts in Uygulama in an order that lets later ones
 * refer to earlier ones, then stays in the message loop until the window is gone.
 */
#include "shell/uygulama.hpp"

#include "platform/dosya.hpp"
#include "shell/giris.hpp"
#include "shell/sayfa.hpp"

namespace kv {

Uygulama& uygulama() {
  // Deliberately leaked: threads may still use it while the process ends.
  static Uygulama* tek = new Uygulama;
  return *tek;
}

int giris_calis(Uygulama& u, GirisPlatformu& p, const YamaSecenekleri* secenekler,
                const KopruAyarlari* kopru_ayarlari) {
  p.sertlestir();
  {
    std::u16string yol;
    const uint32_t n = p.launcher_yolu_oku(yol);
    if (!yol_uzunlugu_gecerli(n) || yol.empty()) return cikis_baslatilamadi;
    u.launcher_yolu = std::move(yol);
  }
  if (!oyun_klasoru(u.launcher_yolu, platform::ayirici(), u.oyun_klasoru))
    return cikis_baslatilamadi;
  p.klasore_gec(u.oyun_klasoru);
  const bool sessiz = p.sessiz_istendi();

  if (!kopya_devam(u.kopya.al(KOPYA_BEKLEME_MS))) {
    platform::calisani_one_getir();
    return cikis_baska_kopya;
  }

  // Left by a self-update; still in use or missing is fine.
  platform::sil(eski_launcher(u.launcher_yolu));
  platform::sil(eski_yukleyici(u.oyun_klasoru, platform::ayirici()));

  if (sessiz) return sessiz_calis(u, secenekler);
  return pencereli_calis(u, p, secenekler, sayfa_baytlari(), kopru_ayarlari);
}

int pencereli_calis(Uygulama& u, GirisPlatformu& p, const YamaSecenekleri* secenekler,
                    std::string_view sayfa, const KopruAyarlari* kopru_ayarlari) {
  if (!p.arayuz_baslat()) return cikis_baslatilamadi;
  YerelPencere pencere = p.pencere_olustur();
  if (pencere == nullptr) return cikis_baslatilamadi;
  u.ana_pencere.store(pencere);

  Kancalar& kancalar = p.kancalar();
  // Bridge and patcher need each other: the bridge comes first, its pointer goes into the
  // patcher's sink, and yama_bagla closes the circle before a page exists to send commands.
  u.kopru = std::make_unique<Kopru>(kancalar, u.ana_pencere, u.launcher_yolu, kopru_ayarlari);
  Kopru* kopru = u.kopru.get();
  // Not run here: the page starts the first run once it is ready.
  u.yama = std::make_unique<Yama>(
      u.oyun_klasoru, u.launcher_yolu,
      [kopru](const std::string& metin) { kopru->pencereye_ilet(metin); }, secenekler);
  u.kopru->yama_bagla(*u.yama);
  u.gorunum = p.gorunum_yarat();
  u.pencere =
      std::make_unique<Pencere>(*u.gorunum, kancalar, *u.kopru, u.yama.get(), pencere, sayfa);
  p.olaylari_bagla(*u.pencere);

  p.goster();
  u.pencere->gorunum_kur();
  p.dongu();

  // Texts the worker still produces are dropped from here on.
  u.ana_pencere.store(nullptr);
  // Raised again for a loop that ended without kapaniyor. It must come before the wait, or a busy
  // worker could use up all of it.
  u.yama->durdur.exchange(true);
  // The result is ignored: the process ends even if a run is still going.
  u.kopru->isci_bekle(ISCI_BEKLEME_MS);
  u.kopya.birak();
  p.bitir(cikis_tamam);
  return cikis_tamam;
}

int sessiz_calis(const Uygulama& u, const YamaSecenekleri* secenekler) {
  int sonuc;
  {
    Yama yama(
        u.oyun_klasoru, u.launcher_yolu, [](const std::string&) {}, secenekler);
    sonuc = yama.guncelle();
  }
  return sessiz_cikis_kodu(sonuc);
}

}  // namespace kv
