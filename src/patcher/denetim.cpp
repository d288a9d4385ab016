// The verification phase of the update run: which entries need a download.
// The run's thread takes the entries in manifest order and decides what needs
// no reading (the launcher's entry, `ilk` entries, the walk of each path);
// the files themselves are hashed by a pool beside it (several at once
// wherever the disk can feed them), and their results are taken back in
// manifest order, so that the statuses, the progress, the download list and
// the errors are those of one file at a time.
#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "patcher/denetim_havuzu.hpp"
#include "patcher/dogrulama.hpp"
#include "patcher/yama.hpp"
#include "patcher/yollar.hpp"
#include "platform/dosya.hpp"
#include "platform/saat.hpp"
#include "release/ozet.hpp"

namespace kv {

namespace {

// How far the run's thread walks and hands out ahead of the first entry not
// yet finished; a large file there does not hold up the files after it.
constexpr size_t PENCERE = 4096;
// How long the run's thread waits for a finished file before it looks at the
// flags and the bytes read again.
constexpr uint32_t BAKMA_ADIMI_MS = 10;
constexpr uint32_t DURAKLAMA_ADIMI_MS = 100;

bool duraklamada(const Yama& y) { return y.duraklat.load() && !y.durdur.load(); }

// What an entry needs, decided without reading its file.
enum class Karar {
  oku,          // its file is to be checked
  indir,        // an `ilk` entry whose file is missing
  atla,         // an `ilk` entry whose file exists: never read or counted
  yolda,        // the previous release's files stand in its way: download, counted as done
  beklenmeyen,  // a link or unexpected folder on its way: the run's error
  tutamac,      // its walk ran out of descriptors: the run's error
};

// The entries checked on the pool: the run's thread takes them in manifest
// order, decides what needs no reading at once and hands the rest out, then
// takes the results back in that order, writing every progress member and
// sending every status itself. 0 when every entry is done, 1 (reported) or 2.
template <typename KararFn, typename BitirFn>
int havuzla(Yama& y, DenetimHavuzu& havuz, const std::vector<Dosya>& dosyalar, KararFn& karar,
            BitirFn& bitir) {
  // The entries from the first one not finished on, in manifest order.
  struct Kayit {
    Karar karar;
    bool bitti = false;
    DenetimSonucu sonuc;
  };
  std::deque<Kayit> pencere;
  size_t ilk = 0;         // manifest index of pencere.front()
  size_t sonraki = 0;     // the next entry to take
  size_t bildirilen = 0;  // entries whose verification has been announced
  bool durak = false;     // an entry that ends the run was taken: take no more
  size_t ucusta = 0;      // files handed to the pool and not yet back
  std::vector<DenetimHavuzu::Biten> bitenler;
  // The first entry not finished is the one the statuses name; each is
  // announced as it becomes the first, as one file at a time would. False:
  // stopped.
  auto duyur = [&] {
    if (bildirilen > ilk || ilk >= dosyalar.size()) return true;
    if (y.durdur.load()) return false;
    y.dosyaya_gec(ilk + 1, dosyalar[ilk].yol);
    y.durum_bildir(Asama::denetim, "", false);
    bildirilen = ilk + 1;
    return true;
  };
  while (ilk < dosyalar.size()) {
    while (!durak && sonraki < dosyalar.size() && pencere.size() < PENCERE) {
      const Dosya& d = dosyalar[sonraki];
      Kayit r{karar(d), false, {}};
      if (r.karar == Karar::oku) {
        havuz.ver({sonraki, &d, launcher_mi(y.launcher_adi, d)});
        ++ucusta;
      } else {
        r.bitti = true;
      }
      durak = r.karar == Karar::beklenmeyen || r.karar == Karar::tutamac;
      pencere.push_back(std::move(r));
      ++sonraki;
    }
    if (!duyur()) return 2;

    const bool duraklatildi = duraklamada(y);
    havuz.bekle(duraklatildi ? DURAKLAMA_ADIMI_MS : ucusta != 0 ? BAKMA_ADIMI_MS : 0, bitenler);
    ucusta -= bitenler.size();
    for (DenetimHavuzu::Biten& b : bitenler) {
      Kayit& r = pencere[b.no - ilk];
      r.sonuc = std::move(b.sonuc);
      r.bitti = true;
    }
    bitenler.clear();
    // Taken after the finished files: every byte they read is in.
    if (const uint64_t okunan = havuz.okunan(); okunan != 0) {
      if (y.durdur.load()) return 2;
      y.bayt_ekle(okunan);
      y.durum_bildir(Asama::denetim, "", false);
    }

    // The window can run empty while entries remain: when it was full and
    // every entry in it finished in this pass. A pause holds every entry,
    // also those that need no reading (an empty file, a settings file), so
    // that a paused run never goes on past this phase.
    while (!pencere.empty() && pencere.front().bitti && !duraklamada(y)) {
      const Kayit& r = pencere.front();
      const Dosya& d = dosyalar[ilk];
      if (const int sonuc = bitir(d, r.karar, r.sonuc); sonuc != 0) return sonuc;
      pencere.pop_front();
      ++ilk;
      if (!duyur()) return 2;
    }
    if (ilk < dosyalar.size() && y.durdur.load()) return 2;
  }
  return 0;
}

}  // namespace

int Yama::denetle(const std::vector<Dosya>& dosyalar, const std::vector<std::string>& eskiyenler,
                  std::vector<const Dosya*>& indirilecek, std::vector<std::string>& eski_ozetler) {
  uint64_t denetlenecek = 0;
  for (const Dosya& d : dosyalar)
    if (!d.ilk) denetlenecek += d.boyut;
  asama_baslat(denetlenecek, dosyalar.size());

  auto karar = [&](const Dosya& d) {
    if (!launcher_mi(launcher_adi, d) && !yol_denetle(klasor_uzun, d, false)) {
      if (platform::tutamac_yetmedi()) return Karar::tutamac;
      // A folder that becomes a file or a file that becomes a folder: what
      // stands in the way may be only the previous release's files, which
      // the download removes first. Nothing changes during verification.
      return engeldekiler(d, eskiyenler).empty() ? Karar::beklenmeyen : Karar::yolda;
    }
    if (d.ilk) {
      // A settings file is the player's once it exists.
      return platform::tur(tam_yol(klasor_uzun, d)) == platform::Tur::yok ? Karar::indir
                                                                          : Karar::atla;
    }
    return Karar::oku;
  };
  // What a finished entry gives: the run's result when it ends the run (1
  // reported, 2 stopped), else 0, with the entry on the download list when
  // it needs one.
  auto bitir = [&](const Dosya& d, Karar k, const DenetimSonucu& s) {
    switch (k) {
      case Karar::beklenmeyen:
        return hata_bildir(beklenmeyen_metni(d.yol));
      case Karar::tutamac:
        return hata_bildir(tutamac_yetmedi_metni(d.yol));
      case Karar::yolda:
        if (!d.ilk) bayt_ekle(d.boyut);
        break;
      case Karar::indir:
        break;
      case Karar::atla:
        return 0;
      case Karar::oku:
        if (s.sonuc < 0) return 2;
        if (s.sonuc != 0) return 0;
        break;
    }
    indirilecek.push_back(&d);
    eski_ozetler.push_back(s.ozet_var ? onaltilik(s.ozet.data()) : "");
    return 0;
  };

  // The pool is made whatever the disk says of itself: on a disk that says it
  // seeks, files whose data is not known to be in memory wait their turn to
  // be read one at a time, until the reads show a disk that does not seek.
  const unsigned isci = denetim_isci_sayisi(denetim_iscisi_, std::thread::hardware_concurrency());
  std::optional<DenetimHavuzu> havuz;
  if (isci > 1) {
    const platform::Arama arama =
        arama_ ? arama_(klasor_uzun) : platform::arama_cezasi(klasor_uzun);
    havuz.emplace(isci, klasor_uzun, launcher_yolu, duraklat, durdur, arama, bellek_,
                  denetim_kancasi_);
    if (havuz->isci_sayisi() == 0) havuz.reset();
  }

  if (!havuz) {
    // One file at a time, on this thread.
    OkumaTamponu tampon;
    for (size_t k = 0; k < dosyalar.size(); ++k) {
      if (durdur.load()) return 2;
      const Dosya& d = dosyalar[k];
      dosyaya_gec(k + 1, d.yol);
      durum_bildir(Asama::denetim, "", false);
      // A pause holds the run between entries as well as between blocks: an
      // entry with nothing to read would otherwise pass it.
      while (duraklamada(*this)) platform::uyu_ms(DURAKLAMA_ADIMI_MS);
      if (durdur.load()) return 2;
      const Karar kr = karar(d);
      DenetimSonucu s;
      if (kr == Karar::oku) {
        platform::AcikDosya dosya =
            launcher_mi(launcher_adi, d)
                ? platform::ac(launcher_yolu, platform::Acilis::okuma_sirali)
                : okumaya_ac(klasor_uzun, d);
        if (denetim_kancasi_) denetim_kancasi_(d.yol);
        s = dogrula(dosya, d, false, tampon);
      }
      if (const int sonuc = bitir(d, kr, s); sonuc != 0) return sonuc;
    }
  } else if (int sonuc = havuzla(*this, *havuz, dosyalar, karar, bitir); sonuc != 0) {
    return sonuc;
  }

  // The launcher goes first, so a release that needs a newer launcher gets it
  // even when a later file fails; everything else keeps its manifest order.
  // A manifest holds each folded path once, so at most one entry moves.
  for (size_t i = 0; i < indirilecek.size(); ++i) {
    if (!launcher_mi(launcher_adi, *indirilecek[i])) continue;
    std::rotate(indirilecek.begin(), indirilecek.begin() + i, indirilecek.begin() + i + 1);
    std::rotate(eski_ozetler.begin(), eski_ozetler.begin() + i, eski_ozetler.begin() + i + 1);
    break;
  }
  return 0;
}

}  // namespace kv
