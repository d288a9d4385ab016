/*
 * Turns the release paths of manifest entries into file system paths and decides which entries are
 * acceptable. The name rules compare a folded copy of the path, with '/' between components. Disk
 * access instead splits the path into folder and name and works inside a folder opened below the
 * install folder. Both tam_yol and yol_parcala check yol_gecerli first, so a path that fails it is
 * never looked up or opened here. No state is kept between calls.
 */
#include "patcher/yollar.hpp"

#include <algorithm>
#include <cstring>

#include "common/adlar.hpp"
#include "common/metin.hpp"
#include "platform/dosya.hpp"

namespace kv {

namespace {

// File types that a settings-only entry may not have, in the folded form.
constexpr std::u16string_view ILK_YASAK_UZANTILAR[] = {u".exe", u".dll", u".pck",
                                                       u".pyd", u".bat", u".cmd"};

}  // namespace

std::u16string uzun_yol_windows(const std::u16string& yol) {
  // Must be tested first: a path that already has this prefix also begins with two backslashes and
  // would be taken for a network share below.
  if (yol.size() >= 4 && yol.compare(0, 4, u"\\\\?\\") == 0) return yol;
  if (yol.size() >= 2 && yol.compare(0, 2, u"\\\\") == 0) {
    // The share's two leading backslashes are replaced, not kept: \\srv\pay becomes
    // \\?\UNC\srv\pay.
    return u"\\\\?\\UNC\\" + yol.substr(2);
  }
  // Windows does not normalise a path with this prefix, so `yol` has to be absolute already.
  return u"\\\\?\\" + yol;
}

std::u16string tam_yol(const std::u16string& klasor_uzun, const Dosya& d) {
  // A path outside the rule never becomes a file path: an empty path fails
  // every call of the file layer.
  if (!yol_gecerli(d.yol)) return {};
  std::u16string goreli = genislet(d.yol);
  // Needed for prefixed Windows paths, in which '/' is not accepted as a separator.
  std::replace(goreli.begin(), goreli.end(), u'/', platform::ayirici());
  std::u16string yol = klasor_uzun;
  yol.push_back(platform::ayirici());
  yol += goreli;
  return yol;
}

std::u16string katli(std::string_view yol) {
  std::u16string k = genislet(yol);
  kucuk_harf(k);
  return k;
}

// The whole path is compared, so only an entry directly in the install folder can match.
// `launcher_adi` must already be folded, as the Yama constructor leaves it.
bool launcher_mi(const std::u16string& launcher_adi, const Dosya& d) {
  return katli(d.yol) == launcher_adi;
}

bool launcher_altinda(const std::u16string& launcher_adi, const Dosya& d) {
  const std::u16string k = katli(d.yol);
  // The '/' test keeps out names that merely begin alike: for launcher "a.exe", "a.exe/x" matches
  // and "a.exe2" does not.
  return !launcher_adi.empty() && k.size() > launcher_adi.size() &&
         k.compare(0, launcher_adi.size(), launcher_adi) == 0 && k[launcher_adi.size()] == u'/';
}

// Returns, in ascending order, the indices of entries lying below a folder named like another
// listed path plus YENI_EKI. With S for that suffix, the list "a", "aS/b" gives index 1, while
// "aS/b" without "a" gives nothing.
std::vector<size_t> yeni_klasorundekiler(const std::vector<std::string_view>& yollar) {
  // Only a folder whose name ends in the suffix is looked up, and most
  // manifests have none: then no table is built.
  auto klasorler = [](std::u16string_view k, auto&& bak) {
    // Visits each leading folder but never the full path: "a/b/c" yields "a" and "a/b".
    for (size_t bolu = k.find(u'/'); bolu != std::u16string_view::npos;
         bolu = k.find(u'/', bolu + 1)) {
      std::u16string_view klasor = k.substr(0, bolu);
      if (!klasor.ends_with(adlar::YENI_EKI)) continue;
      klasor.remove_suffix(adlar::YENI_EKI.size());
      if (bak(klasor)) return true;
    }
    return false;
  };
  std::vector<size_t> adaylar;
  for (size_t i = 0; i < yollar.size(); ++i) {
    if (klasorler(katli(yollar[i]), [](std::u16string_view) { return true; })) {
      adaylar.push_back(i);
    }
  }
  if (adaylar.empty()) return adaylar;

  std::vector<std::u16string> katlilar;
  katlilar.reserve(yollar.size());
  for (std::string_view y : yollar) katlilar.push_back(katli(y));
  // Any strict order finds equal paths; length first, then the raw units,
  // settles most comparisons without reading the long shared prefixes.
  auto once = [](std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) < 0;
  };
  // These views point into `katlilar`, which must stay unchanged while they are used.
  std::vector<std::u16string_view> sirali(katlilar.begin(), katlilar.end());
  std::sort(sirali.begin(), sirali.end(), once);
  std::vector<size_t> bulunan;
  for (size_t i : adaylar) {
    if (klasorler(katlilar[i], [&](std::u16string_view klasor) {
          // The search has to use the same order as the sort, or it could miss a listed path.
          return std::binary_search(sirali.begin(), sirali.end(), klasor, once);
        })) {
      bulunan.push_back(i);
    }
  }
  return bulunan;
}

std::vector<size_t> yeni_klasorundekiler(const std::vector<Dosya>& dosyalar) {
  std::vector<std::string_view> yollar;
  yollar.reserve(dosyalar.size());
  for (const Dosya& d : dosyalar) yollar.push_back(d.yol);
  return yeni_klasorundekiler(yollar);
}

bool yol_denetle(const std::u16string& klasor_uzun, const Dosya& d, bool olustur,
                 std::vector<std::u16string>* olusan_ustler) {
  std::u16string klasor, ad;
  if (!yol_parcala(d, klasor, ad)) return false;
  // The walk holds each folder as it goes (platform::klasor_ac), so a folder
  // is created only inside one that is known to be no link at that moment.
  bool eksik = false;
  platform::AcikKlasor k = platform::klasor_ac(klasor_uzun, klasor, olustur, &eksik, olusan_ustler);
  // `eksik` starts false, so a failed walk refuses the path unless klasor_ac marked it as missing.
  if (!k.acik()) return eksik;
  switch (platform::tur(k, ad)) {
    case platform::Tur::yok:
    case platform::Tur::dosya:
      return true;
    case platform::Tur::klasor:
    case platform::Tur::baglanti:
      return false;
  }
  return false;
}

platform::AcikDosya okumaya_ac(const std::u16string& klasor_uzun, const Dosya& d) {
  std::u16string klasor, ad;
  if (!yol_parcala(d, klasor, ad)) return {};
  platform::AcikKlasor k = platform::klasor_ac(klasor_uzun, klasor, false);
  if (!k.acik()) return {};
  return platform::ac(k, ad, platform::Acilis::okuma_sirali);
}

// Splits at the last '/': "a/b/c.txt" gives "a/b" and "c.txt", and "c.txt" gives an empty folder,
// meaning the install folder itself. Case and '/' are kept, and on false neither output is
// touched.
bool yol_parcala(const Dosya& d, std::u16string& klasor, std::u16string& ad) {
  if (!yol_gecerli(d.yol)) return false;
  const std::u16string goreli = genislet(d.yol);
  const size_t son = goreli.rfind(u'/');
  klasor = son == std::u16string::npos ? std::u16string() : goreli.substr(0, son);
  ad = son == std::u16string::npos ? goreli : goreli.substr(son + 1);
  return true;
}

std::string beklenmeyen_metni(const std::string& yol) {
  return "Kurulum klasöründe beklenmeyen bağlantı ya da klasör: " + yol;
}

std::string tutamac_yetmedi_metni(const std::string& yol) {
  return "Dosya açılamadı: " + yol + " (açık dosya sınırına ulaşıldı)";
}

std::string yol_hatasi_metni(const std::string& yol) {
  // Without this question, running out of descriptors would be reported as an unexpected link or
  // folder.
  return platform::tutamac_yetmedi() ? tutamac_yetmedi_metni(yol) : beklenmeyen_metni(yol);
}

std::string ayrilmis_ad_metni(const std::string& yol) {
  return "Bildirim reddedildi: bu ad launcher'ın kendi dosyalarına ayrılmış: " + yol;
}

bool ilk_kurali(const std::u16string& launcher_adi, const Dosya& d) {
  if (launcher_mi(launcher_adi, d)) return false;
  const std::u16string k = katli(d.yol);
  size_t nokta = k.rfind(u'.');
  size_t bolu = k.rfind(u'/');
  // A dot before the last '/' belongs to a folder, so "a.b/c" has no extension and passes. The
  // npos test on `bolu` matters because npos is the largest size_t: without it "a.exe" would pass
  // too.
  if (nokta == std::u16string::npos || (bolu != std::u16string::npos && nokta < bolu)) {
    return true;
  }
  std::u16string_view uzanti = std::u16string_view(k).substr(nokta);
  return std::find(std::begin(ILK_YASAK_UZANTILAR), std::end(ILK_YASAK_UZANTILAR), uzanti) ==
         std::end(ILK_YASAK_UZANTILAR);
}

}  // namespace kv
