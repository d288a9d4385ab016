// The second half of the update run: verification, downloads (the launcher's
// own entry first), deletion of what the previous release installed and this
// one no longer lists, the state file, and completion.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "patcher/kurulum_durumu.hpp"
#include "patcher/yama.hpp"
#include "patcher/yollar.hpp"
#include "platform/dosya.hpp"

namespace kv {

namespace {

constexpr char DURUM_YAZILAMADI[] = "Durum dosyası yazılamadı (klasöre yazma izni yok)";
constexpr char GUNCEL_MESAJI[] = "Oyun güncel.";

}  // namespace

int Yama::esitle(uint64_t sira, const std::set<std::string>& onceki_yollar) {
  std::vector<const Dosya*> indirilecek;

  for (size_t k = 0; k < dosyalar.size(); ++k) {
    if (durdur.load()) return 2;
    const Dosya& d = dosyalar[k];
    dosya_no = k + 1;
    gecerli_dosya = d.yol;
    durum_bildir(Asama::denetim, "", false);

    const bool kendisi = launcher_mi(launcher_adi, d);
    if (!kendisi && !yol_denetle(klasor_uzun, d, false)) return hata_bildir(beklenmeyen_metni(d.yol));
    if (d.ilk) {
      // A settings file is the player's once it exists: never read or counted.
      if (platform::tur(tam_yol(klasor_uzun, d)) == platform::Tur::yok) indirilecek.push_back(&d);
      continue;
    }
    int sonuc = dogrula(kendisi ? launcher_yolu : tam_yol(klasor_uzun, d), d, false);
    if (sonuc < 0) return 2;
    if (sonuc == 0) indirilecek.push_back(&d);
  }

  // The launcher goes first, so a release that needs a newer launcher gets it
  // even when a later file fails.
  std::stable_sort(indirilecek.begin(), indirilecek.end(), [this](const Dosya* a, const Dosya* b) {
    return launcher_mi(launcher_adi, *a) && !launcher_mi(launcher_adi, *b);
  });

  biten_bayt = 0;
  toplam_bayt = 0;
  for (const Dosya* d : indirilecek) toplam_bayt += d->boyut;
  dosya_adedi = indirilecek.size();
  for (size_t k = 0; k < indirilecek.size(); ++k) {
    const Dosya& d = *indirilecek[k];
    dosya_no = k + 1;
    gecerli_dosya = d.yol;
    durum_bildir(Asama::indirme, "", true);
    if (!launcher_mi(launcher_adi, d) && !yol_denetle(klasor_uzun, d, true))
      return hata_bildir(beklenmeyen_metni(d.yol));
    std::string hata;
    if (!indir(d, hata)) {
      if (durdur.load()) return 2;
      return hata_bildir(hata);
    }
    gunluk_yaz("indirildi: " + d.yol);
  }

  std::set<std::u16string> surumdekiler;
  for (const Dosya& d : dosyalar) surumdekiler.insert(katli(d.yol));
  for (const std::string& yol : onceki_yollar) {
    // The state file is input like any other: only a valid relative path below
    // the folder is ever deleted.
    if (!yol_gecerli(yol)) continue;
    const std::u16string katlanmis = katli(yol);
    if (katlanmis == launcher_adi || surumdekiler.count(katlanmis) != 0) continue;
    Dosya eski;
    eski.yol = yol;
    if (!yol_denetle(klasor_uzun, eski, false)) continue;
    if (platform::sil(tam_yol(klasor_uzun, eski))) gunluk_yaz("silindi: " + yol);
  }

  if (!durum_yaz(klasor_uzun, sira, dosyalar)) return hata_bildir(DURUM_YAZILAMADI);

  gecerli_dosya.clear();
  biten_bayt = 1;
  toplam_bayt = 1;
  guncel.exchange(true);
  std::string satir = "guncel: surum " + surum + ", sira " + std::to_string(sira) + ", indirilen " +
                      std::to_string(indirilecek.size());
  if (launcher_yenilendi.load()) satir += ", launcher yenilendi";
  gunluk_yaz(satir);
  durum_bildir(Asama::guncel, GUNCEL_MESAJI, true);
  return 0;
}

}  // namespace kv
