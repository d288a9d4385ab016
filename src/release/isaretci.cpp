// The signed release pointer: the signature is verified before any field is
// read, so nothing unsigned is ever interpreted.
#include "release/isaretci.hpp"

#include <map>
#include <vector>

#include "common/metin.hpp"
#include "release/base64.hpp"
#include "release/imza.hpp"
#include "release/ozet.hpp"
#include "release/surum.hpp"

namespace kv {

namespace {

constexpr size_t kEnBuyuk = 4096;
constexpr std::string_view kBaslik = "KvSON 1";
constexpr std::string_view kImzaOnu = "imza ";

constexpr char kCokBuyuk[] = "isaretci cok buyuk";
constexpr char kImzaSatiriYok[] = "isaretcide imza satiri yok";
constexpr char kImzaGecersiz[] = "imza gecersiz";
constexpr char kImzaTutmuyor[] =
    "IMZA TUTMUYOR: isaretci bu anahtarla imzalanmamis ya da degistirilmis";
constexpr char kAsciiDegil[] = "isaretci ASCII degil";
constexpr char kBaslikGecersiz[] = "isaretci basligi gecersiz";
constexpr char kSatirGecersiz[] = "isaretci satiri gecersiz";
constexpr char kAlanlarEksik[] = "isaretci alanlari eksik ya da fazla";
constexpr char kBaskaPlatform[] = "isaretci baska platform icin";
constexpr char kDegerlerGecersiz[] = "isaretci degerleri gecersiz";

// The order here is free, since fields are looked up by name. A new name becomes mandatory at
// once, because the parser compares both the count and the set.
constexpr std::string_view kAnahtarlar[] = {"platform", "surum", "sira",   "zaman",
                                            "bildirim", "boyut", "zorunlu"};

// Sets the error text and gives false, so that a check can report and leave in one statement.
bool basarisiz(std::string& hata, const char* metin) {
  hata = metin;
  return false;
}

}  // namespace

bool isaretci_coz(std::string_view girdi, const unsigned char anahtar[64], const char* platform,
                  Isaretci& cikti, std::string& hata) {
  if (girdi.size() > kEnBuyuk) return basarisiz(hata, kCokBuyuk);

  if (girdi.size() < kImzaOnu.size()) return basarisiz(hata, kImzaSatiriYok);
  // The last "imza " counts, and it must start a line. Position 0 is ruled out before the byte in
  // front is read, because the index would wrap there.
  const size_t imza_yeri = girdi.rfind(kImzaOnu);
  if (imza_yeri == std::string_view::npos || imza_yeri == 0 || girdi[imza_yeri - 1] != '\n' ||
      girdi.back() != '\n')
    return basarisiz(hata, kImzaSatiriYok);

  const size_t metin_basi = imza_yeri + kImzaOnu.size();
  // The length leaves out the final LF. The base64 of 64 bytes has 88 characters: with `imza_yeri`
  // 200 and 294 bytes in all, the text starts at 205 and 294 - 1 - 205 = 88.
  const std::string_view imza_metni = girdi.substr(metin_basi, girdi.size() - 1 - metin_basi);
  std::vector<unsigned char> imza;
  if (!base64_coz(imza_metni, imza) || imza.size() != 64) return basarisiz(hata, kImzaGecersiz);

  // The signed part runs from the first byte through the LF before the signature line; that LF is
  // signed too.
  const std::string_view imzali = girdi.substr(0, imza_yeri);
  if (!imza_dogrula(anahtar, imzali.data(), imzali.size(), imza.data()))
    return basarisiz(hata, kImzaTutmuyor);

  // Where char is signed, bytes from 0x80 up are negative and would slip past the comparison
  // without the cast.
  for (char c : imzali)
    if (static_cast<unsigned char>(c) >= 0x80) return basarisiz(hata, kAsciiDegil);

  // `imzali` ends with LF, so the last piece is empty and is not a line.
  const std::vector<std::string_view> satirlar = bol(imzali, '\n');
  if (satirlar.front() != kBaslik) return basarisiz(hata, kBaslikGecersiz);

  // Keys and values are views into `girdi`, not copies; what outlives this call is copied into
  // strings at the end.
  std::map<std::string_view, std::string_view> alanlar;
  // Index 0 is the header. "KvSON 1\nplatform x\n" splits into three pieces, of which only index 1
  // is a field. An empty line in the middle has no space and is refused.
  for (size_t i = 1; i + 1 < satirlar.size(); ++i) {
    const std::string_view satir = satirlar[i];
    // Only the first space separates, so "zaman a b" gives the value "a b".
    const size_t bosluk = satir.find(' ');
    if (bosluk == std::string_view::npos || bosluk + 1 == satir.size())
      return basarisiz(hata, kSatirGecersiz);
    // emplace does not overwrite: a repeated name reports false here and the whole pointer is
    // refused.
    if (!alanlar.emplace(satir.substr(0, bosluk), satir.substr(bosluk + 1)).second)
      return basarisiz(hata, kSatirGecersiz);
  }

  // Map keys are unique, so an equal count plus the presence of each known name means exactly the
  // known set. An unknown name among seven leaves a known one missing.
  if (alanlar.size() != std::size(kAnahtarlar)) return basarisiz(hata, kAlanlarEksik);
  for (std::string_view a : kAnahtarlar)
    if (alanlar.find(a) == alanlar.end()) return basarisiz(hata, kAlanlarEksik);

  // operator[] would insert an empty value for a missing name; the check above has to come first.
  if (alanlar["platform"] != std::string_view(platform)) return basarisiz(hata, kBaskaPlatform);

  const std::string_view surum = alanlar["surum"];
  const std::string_view bildirim = alanlar["bildirim"];
  const std::string_view zorunlu = alanlar["zorunlu"];
  uint64_t sira = 0;
  uint64_t boyut = 0;
  if (!surum_gecerli(surum) || !onaltilik_ozet_mi(bildirim) ||
      // The digit limits keep each value inside its field's type.
      !ondalik_oku(alanlar["sira"], 10, OndeSifir::olmaz, sira) ||
      !ondalik_oku(alanlar["boyut"], 9, OndeSifir::olmaz, boyut) ||
      (zorunlu != "0" && zorunlu != "1"))
    return basarisiz(hata, kDegerlerGecersiz);

  // Nothing is written to `cikti` before this point. `zaman` is passed on as free text: ASCII, not
  // empty, possibly with spaces.
  cikti.surum = std::string(surum);
  cikti.sira = sira;
  cikti.bildirim = std::string(bildirim);
  // Nine digits give at most 999,999,999, below the 32-bit limit of 4,294,967,295, so the cast
  // loses nothing.
  cikti.boyut = static_cast<uint32_t>(boyut);
  cikti.zorunlu = zorunlu == "1";
  cikti.zaman = std::string(alanlar["zaman"]);
  return true;
}

}  // namespace kv
