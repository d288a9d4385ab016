// The download phase of the run: every entry of the download list in place,
// the launcher's own first and alone. With one download in flight each
// entry is fetched on the run's thread; with more, a pool fetches the
// following entries side by side while the run hands out entries, hands
// verified files to the commit stage and reports progress, all in list
// order, so that the log, the statuses' files, the result and what is in
// place when the run ends early are those of one file at a time.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "patcher/indirme.hpp"
#include "patcher/indirme_havuzu.hpp"
#include "patcher/ozet_hatti.hpp"
#include "patcher/yama.hpp"
#include "patcher/yerlestirme.hpp"
#include "patcher/yollar.hpp"
#include "platform/dosya.hpp"

namespace kv {

namespace {

// Entries handed out beyond the first one not yet in place, per download in
// flight: the finished ones wait there (each holding its file and folder
// open) for the ones before them, so this bounds the descriptors and memory
// however large the release; enough that a long file does not soon stall the
// others.
constexpr size_t PENCERE_KATI = 4;
// How often the run looks at the pool's bytes for the throttled status.
constexpr uint32_t ILERLEME_MS = 20;

}  // namespace

int Yama::indirmeleri_yap(const std::vector<const Dosya*>& indirilecek,
                          const std::vector<std::string>& eski_ozetler,
                          const std::vector<std::string>& eskiyenler,
                          DegisenKlasorler& degisenler) {
  // Verified files are renamed into place, and logged, on the commit stage
  // while the next ones download. Whatever ends the phase first waits until
  // every file handed over is in place; a failed commit is the error,
  // reported before anything that came after it.
  Yerlestirme yer(
      launcher_yenilendi, [this](const std::string& satir) { gunluk_yaz(satir); }, &degisenler,
      &duraklat, &durdur);
  // One hashing thread for every body fetched on the run's thread.
  OzetHatti hat;
  std::string hata;
  auto bitti = [&](int sonuc) {
    yer.duraklamayi_birak();
    std::string yer_hatasi;
    if (!yer.bekle(yer_hatasi)) return hata_bildir(yer_hatasi);
    if (sonuc == 1) return hata_bildir(hata);
    return sonuc;
  };
  auto dosya_basinda = [&](size_t k) {
    dosyaya_gec(k + 1, indirilecek[k]->yol);
    durum_bildir(Asama::indirme, "", true);
  };
  // The way to the entry: what the previous release left in it removed,
  // missing folders made. False with the text in `hata` (a failed commit's,
  // if one is seen meanwhile, comes out of bitti first).
  auto yolu_hazirla = [&](const Dosya& d) {
    if (launcher_mi(launcher_adi, d)) return true;
    if (!yol_denetle(klasor_uzun, d, false)) {
      if (platform::tutamac_yetmedi()) {
        hata = tutamac_yetmedi_metni(d.yol);
        return false;
      }
      // Deleting logs: the files before it are in place first.
      if (!yer.bekle(hata)) return false;
      engeli_kaldir(d, engeldekiler(d, eskiyenler), degisenler);
    }
    std::vector<std::u16string> olusan;
    const bool yol_iyi = yol_denetle(klasor_uzun, d, true, &olusan);
    degisenler.ekle(olusan, d.yol);
    if (yol_iyi) return true;
    hata = yol_hatasi_metni(d.yol);
    return false;
  };

  IndirmeBaglami sirali;
  sirali.hat = &hat;
  sirali.kes = &yer.bozuk();
  sirali.teslim = [&yer](Teslim&& t) { return yer.ver(std::move(t)); };
  sirali.degisenler = &degisenler;
  std::string nasil;
  sirali.nasil = &nasil;
  // The digest of the file at each entry's path, when verification read one.
  auto eski_ozeti = [&](size_t k) {
    return k < eski_ozetler.size() ? eski_ozetler[k] : std::string();
  };

  const bool havuzlu = eszamanli_indirme_ > 1;
  size_t k = 0;
  for (; k < indirilecek.size(); ++k) {
    const Dosya& d = *indirilecek[k];
    // The launcher is in place before anything else is fetched.
    if (havuzlu && !launcher_mi(launcher_adi, d)) break;
    if (!duraklamada_bekle()) return bitti(2);
    dosya_basinda(k);
    if (!yolu_hazirla(d)) return bitti(1);
    sirali.eski_ozet = eski_ozeti(k);
    nasil.clear();
    if (!indir(d, hata, sirali)) return bitti(durdur.load() ? 2 : 1);
    // The launcher's own file was put in place by indir itself.
    if (launcher_mi(launcher_adi, d)) {
      gunluk_yaz("indirildi: " + d.yol);
      if (!nasil.empty()) gunluk_yaz(nasil);
    }
  }
  if (k == indirilecek.size()) {
    // On POSIX each folder that received renames is flushed once, here,
    // before the deletions and the state file.
    if (!yer.bitir(hata)) return hata_bildir(hata);
    return 0;
  }

  // Declared before the pool, so that the pool has let go of every entry
  // before they go.
  std::deque<std::unique_ptr<Is>> pencere;
  // Where the release's data came as streams of one connection (HTTP/2), a
  // file in flight costs no connection, and a round trip per file is paid
  // only once per many files; large files stay as many as before.
  const bool akisli = ag.akisli();
  const unsigned adet =
      akisli ? std::max(eszamanli_indirme_, eszamanli_akis_) : eszamanli_indirme_;
  IndirmeHavuzu havuz(*this, adet, eszamanli_indirme_);
  // Each entry handed out holds its file and folder open, and each download
  // may keep a connection (streams share one or two): the window stays within
  // a quarter of what the process may still open (the commit stage takes at
  // most half), and is never empty.
  const uint64_t baglanti = akisli ? 2 : adet;
  const uint64_t pay = platform::acilabilir_tutamac() / 4;
  const size_t pencere_siniri = static_cast<size_t>(
      std::clamp<uint64_t>(pay > baglanti ? (pay - baglanti) / 2 : 0, 1, PENCERE_KATI * adet));
  const uint64_t onceki_bayt = biten_bayt;
  int64_t gorulen_bayt = 0;
  // Gives up everything handed out and waits for it: files that finished
  // stay complete under their temporary names, the others resumable.
  auto hepsini_birak = [&] {
    for (auto& is : pencere) is->kes.exchange(true);
    for (auto& is : pencere) {
      havuz.bekle(*is, 0);
      degisenler.ekle(is->olusan, is->d.yol);
    }
    pencere.clear();
  };
  bool dagitim_bitti = false;
  size_t sonraki = k;
  dosya_basinda(k);
  for (;;) {
    // Nothing more is handed out (no folder made, nothing removed) while
    // paused; what is out waits in its download.
    const bool durakli = duraklat.load() && !durdur.load();
    while (!durakli && !dagitim_bitti && sonraki < indirilecek.size() &&
           pencere.size() < pencere_siniri) {
      const Dosya& d = *indirilecek[sonraki];
      // What stands in its way is removed only once everything before it is
      // in place.
      if (!pencere.empty() && !yol_denetle(klasor_uzun, d, false)) break;
      auto is = std::make_unique<Is>(d);
      is->eski_ozet = eski_ozeti(sonraki);
      if (yolu_hazirla(d)) {
        havuz.ver(*is);
      } else {
        // It fails where it stands in the list; nothing after it is fetched.
        is->hata = hata;
        is->bitti = true;
        is->dagitilmadi = true;
        dagitim_bitti = true;
      }
      pencere.push_back(std::move(is));
      ++sonraki;
    }
    if (pencere.empty()) {
      if (!durakli || dagitim_bitti || sonraki == indirilecek.size()) break;
      if (!duraklamada_bekle()) return bitti(2);
      continue;
    }

    const bool hazir = havuz.bekle(*pencere.front(), ILERLEME_MS);
    const int64_t bayt = havuz.bayt();
    if (bayt != gorulen_bayt) {
      gorulen_bayt = bayt;
      biten_bayt = onceki_bayt + static_cast<uint64_t>(bayt);
      durum_bildir(Asama::indirme, "", false);
    }
    if (yer.bozuk().load()) {
      hepsini_birak();
      return bitti(1);
    }
    if (!hazir) continue;

    std::unique_ptr<Is> is = std::move(pencere.front());
    pencere.pop_front();
    degisenler.ekle(is->olusan, is->d.yol);
    if (!is->basarili) {
      hata = is->hata;
      hepsini_birak();
      return bitti(!is->dagitilmadi && durdur.load() ? 2 : 1);
    }
    if (!yer.ver(std::move(is->teslim))) {
      hepsini_birak();
      return bitti(1);
    }
    if (!pencere.empty() || sonraki < indirilecek.size()) dosya_basinda(sonraki - pencere.size());
  }
  if (!yer.bitir(hata)) return hata_bildir(hata);
  return 0;
}

}  // namespace kv
