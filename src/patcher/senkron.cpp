// The second half of the update run: verification, downloads (the launcher's
// own entry first), deletion of what the previous release installed and this
// one no longer lists, the state file, and completion.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/adlar.hpp"
#include "common/metin.hpp"
#include "patcher/kurulum_durumu.hpp"
#include "patcher/yama.hpp"
#include "patcher/yerlestirme.hpp"
#include "patcher/yollar.hpp"
#include "platform/dosya.hpp"

namespace kv {

namespace {

constexpr char DURUM_YAZILAMADI[] = "Durum dosyası yazılamadı (klasöre yazma izni yok)";
constexpr char GUNCEL_MESAJI[] = "Oyun güncel.";

bool altinda(std::u16string_view yol, std::u16string_view klasor) {
  return yol.size() > klasor.size() && yol.compare(0, klasor.size(), klasor) == 0 &&
         yol[klasor.size()] == u'/';
}

// The folder of the release path `yol`, held open without following a link
// (closed when the path does not split or the folder does not open), and the
// entry's name in it.
platform::AcikKlasor girdi_klasoru(const std::u16string& klasor_uzun, const std::string& yol,
                                   std::u16string& ad) {
  Dosya d;
  d.yol = yol;
  std::u16string klasor;
  if (!yol_parcala(d, klasor, ad)) return platform::AcikKlasor{};
  return platform::klasor_ac(klasor_uzun, klasor, false);
}

// Deletes a previous release's file and a partial download of it, inside
// its folder held open, so never through a link. True when the file went.
bool onceki_dosyayi_sil(const std::u16string& klasor_uzun, const std::string& yol) {
  std::u16string ad;
  platform::AcikKlasor k = girdi_klasoru(klasor_uzun, yol, ad);
  if (!k.acik()) return false;
  std::u16string gecici = ad;
  gecici += adlar::YENI_EKI;
  if (platform::tur(k, gecici) == platform::Tur::dosya) platform::sil(k, gecici);
  return platform::tur(k, ad) == platform::Tur::dosya && platform::sil(k, ad);
}

// The identity of the file at `yol`, opened without following a link.
bool kimlik(const std::u16string& klasor_uzun, const std::string& yol, uint64_t& aygit,
            uint64_t& dugum) {
  std::u16string ad;
  platform::AcikKlasor k = girdi_klasoru(klasor_uzun, yol, ad);
  if (!k.acik()) return false;
  platform::AcikDosya f = platform::ac(k, ad, platform::Acilis::okuma);
  return f.acik() && f.kimlik(aygit, dugum);
}

// Two spellings of one folded path name two files only where names are
// case-sensitive. When in doubt they are one file.
bool baska_dosya(const std::u16string& klasor_uzun, const std::string& a, const std::string& b) {
  uint64_t aa = 0, an = 0, ba = 0, bn = 0;
  if (!kimlik(klasor_uzun, a, aa, an) || !kimlik(klasor_uzun, b, ba, bn)) return false;
  return aa != ba || an != bn;
}

}  // namespace

std::vector<std::string> Yama::engeldekiler(const Dosya& d,
                                            const std::vector<std::string>& eskiyenler) const {
  // Folded, as the walk meets names on Windows; only paths of the previous
  // state file are ever offered, byte for byte.
  const std::u16string yol = katli(d.yol);
  std::vector<std::string> v;
  for (const std::string& p : eskiyenler) {
    const std::u16string k = katli(p);
    if (altinda(k, yol) || altinda(yol, k)) v.push_back(p);
  }
  return v;
}

void Yama::engeli_kaldir(const Dosya& d, const std::vector<std::string>& engeldekiler,
                         DegisenKlasorler& degisenler) {
  const std::u16string yol = genislet(d.yol);
  for (const std::string& p : engeldekiler) {
    if (onceki_dosyayi_sil(klasor_uzun, p)) {
      gunluk_yaz("silindi: " + p);
      degisenler.yolun_klasoru(p);
    }
    // The folders that held it, up to the entry's own name, once empty.
    std::u16string klasor = genislet(p);
    for (size_t son = klasor.rfind(u'/'); son != std::u16string::npos && son >= yol.size();
         son = klasor.rfind(u'/')) {
      klasor.resize(son);
      const size_t ust = klasor.rfind(u'/');
      platform::AcikKlasor k = platform::klasor_ac(
          klasor_uzun, ust == std::u16string::npos ? u"" : klasor.substr(0, ust), false);
      if (!k.acik() || !platform::klasor_sil(k, klasor.substr(ust + 1))) break;
      degisenler.yolun_klasoru(daralt(klasor));
    }
  }
}

int Yama::esitle(uint64_t sira, const std::set<std::string>& onceki_yollar) {
  const YolKumesi onceki(onceki_yollar.begin(), onceki_yollar.end());
  return esitle(Kabul{sira, dosyalar, surum, onceki});
}

int Yama::esitle(const Kabul& kabul) {
  const std::vector<Dosya>& dosyalar = kabul.dosyalar;
  const YolKumesi& onceki_yollar = kabul.onceki_yollar;
  std::vector<const Dosya*> indirilecek;

  // What the previous release installed and this one no longer lists: the
  // only files the run may delete. A manifest holds each folded path once.
  const KatliDizin surumdekiler(dosyalar);
  std::vector<std::string> eskiyenler;
  for (std::string_view yol : onceki_yollar) {
    // The state file is input like any other: only a valid relative path below
    // the folder is ever deleted.
    if (!yol_gecerli(yol)) continue;
    const std::u16string katlanmis = katli(yol);
    if (katlanmis == launcher_adi || surumdekiler.bul(katlanmis) != KatliDizin::yok) continue;
    eskiyenler.emplace_back(yol);
  }

  std::vector<std::string> eski_ozetler;
  if (int sonuc = denetle(dosyalar, eskiyenler, indirilecek, eski_ozetler); sonuc != 0) {
    return sonuc;
  }

  uint64_t indirilecek_bayt = 0;
  for (const Dosya* d : indirilecek) indirilecek_bayt += d->boyut;
  asama_baslat(indirilecek_bayt, indirilecek.size());
  // Folders that gained or lost a name other than by a rename: flushed before
  // the state file, after the deletions.
  DegisenKlasorler degisenler;
  if (const int sonuc = indirmeleri_yap(indirilecek, eski_ozetler, eskiyenler, degisenler); sonuc != 0)
    return sonuc;

  // Spelled otherwise than in this release: where names are case-sensitive
  // the old spelling is a file of its own, left behind unless removed now that
  // the new one is in place.
  for (std::string_view yol : onceki_yollar) {
    if (!yol_gecerli(yol)) continue;
    const std::u16string katlanmis = katli(yol);
    const size_t yeni = surumdekiler.bul(katlanmis);
    if (yeni == KatliDizin::yok || dosyalar[yeni].yol == yol || katlanmis == launcher_adi) continue;
    if (baska_dosya(klasor_uzun, std::string(yol), dosyalar[yeni].yol)) eskiyenler.emplace_back(yol);
  }
  std::sort(eskiyenler.begin(), eskiyenler.end());
  for (const std::string& yol : eskiyenler) {
    if (!duraklamada_bekle()) return 2;
    Dosya eski;
    eski.yol = yol;
    if (!yol_denetle(klasor_uzun, eski, false)) continue;
    if (onceki_dosyayi_sil(klasor_uzun, yol)) {
      gunluk_yaz("silindi: " + yol);
      degisenler.yolun_klasoru(yol);
    }
  }

  // Nor is the state file written while paused.
  if (!duraklamada_bekle()) return 2;
  std::string kalici_hata;
  if (!degisenler.diske_yaz(klasor_uzun, kalici_hata)) return hata_bildir(kalici_hata);
  if (!durum_yaz(klasor_uzun, kabul.sira, dosyalar))
    return hata_bildir(platform::tutamac_yetmedi()
                           ? tutamac_yetmedi_metni(daralt(std::u16string(adlar::DURUM)))
                           : DURUM_YAZILAMADI);

  tamamla();
  guncel.exchange(true);
  std::string satir = "guncel: surum " + kabul.surum + ", sira " + std::to_string(kabul.sira) +
                      ", indirilen " + std::to_string(indirilecek.size());
  if (launcher_yenilendi.load()) satir += ", launcher yenilendi";
  gunluk_yaz(satir);
  durum_bildir(Asama::guncel, GUNCEL_MESAJI, true);
  return 0;
}

}  // namespace kv
