#include "release/bildirim.hpp"

#include <algorithm>
#include <functional>

#include "common/metin.hpp"

namespace kv {

namespace {

constexpr size_t kEnCokKarakter = 240;
constexpr size_t kOzetUzunlugu = 64;
constexpr uint64_t kEnBuyukBoyut = 4294967296ull;
// The shortest entry line with its LF: "ilk " + digest + " 0 x" + LF.
constexpr size_t kEnKisaSatir = 4 + kOzetUzunlugu + 4 + 1;
// The encoding is checked in blocks of about this size, so that the check
// needs a bounded amount of memory whatever the manifest holds.
constexpr size_t kUtf8Blok = 65536;

constexpr char kCokBuyuk[] = "bildirim cok buyuk";
constexpr char kUtf8Degil[] = "bildirim UTF-8 degil";
constexpr char kBaslikGecersiz[] = "bildirim basligi gecersiz ya da platform uymuyor";
constexpr char kSurumGecersiz[] = "bildirim surumu gecersiz";
constexpr char kSatirGecersiz[] = "bildirim satiri gecersiz";
constexpr char kAyniYol[] = "ayni yol iki kez: ";

bool harf_ya_da_rakam(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool surum_gecerli(std::string_view s) {
  if (s.empty() || s.size() > 24 || !harf_ya_da_rakam(s[0])) return false;
  for (char c : s.substr(1)) {
    if (!harf_ya_da_rakam(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

bool yasak_bayt(unsigned char b) {
  switch (b) {
    case '"':
    case '*':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
    case 0x7F:
      return true;
    default:
      return b < 0x20;
  }
}

// Rules 1 to 5 of the path rule; the encoding (rule 6) is the caller's.
bool yol_bicimi_gecerli(std::string_view yol) {
  if (yol.empty() || yol.front() == '/' || yol.back() == '/') return false;
  size_t karakter = 0;
  for (char c : yol) {
    auto b = static_cast<unsigned char>(c);
    if (yasak_bayt(b)) return false;
    if ((b & 0xC0) != 0x80) ++karakter;
  }
  if (karakter > kEnCokKarakter) return false;
  size_t bas = 0;
  for (;;) {
    size_t son = yol.find('/', bas);
    std::string_view bilesen = yol.substr(bas, son == std::string_view::npos ? son : son - bas);
    if (bilesen.empty() || bilesen == "." || bilesen == ".." || bilesen.back() == ' ' ||
        bilesen.back() == '.' || ayrilmis_ad(bilesen)) {
      return false;
    }
    if (son == std::string_view::npos) return true;
    bas = son + 1;
  }
}

// genislet's verdict on the whole text, taken in blocks cut before a byte
// that starts a character: such a cut never splits a well-formed sequence,
// so the blocks are all well-formed exactly when the whole text is.
bool utf8_gecerli(std::string_view metin, size_t blok) {
  if (metin.empty()) return false;
  while (!metin.empty()) {
    size_t n = std::min(metin.size(), blok);
    for (int geri = 0;
         geri < 3 && n < metin.size() && (static_cast<unsigned char>(metin[n]) & 0xC0) == 0x80;
         ++geri) {
      --n;
    }
    if (genislet(metin.substr(0, n)).empty()) return false;
    metin.remove_prefix(n);
  }
  return true;
}

// The next piece of the text as bol would give it; the text must hold an LF
// at or after `bas`.
std::string_view satir_al(std::string_view metin, size_t& bas) {
  size_t lf = metin.find('\n', bas);
  std::string_view satir = metin.substr(bas, lf - bas);
  bas = lf + 1;
  return satir;
}

bool onaltilik_kucuk(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// One entry line into `d`, or false for any break of the entry syntax.
bool satir_coz(std::string_view satir, Dosya& d, std::string_view& yol) {
  size_t k;
  if (satir.size() >= 4 && satir.substr(0, 4) == "ilk ") {
    d.ilk = true;
    k = 4;
  } else if (satir.substr(0, 6) == "dosya ") {
    d.ilk = false;
    k = 6;
  } else {
    return false;
  }
  if (satir.size() <= k + kOzetUzunlugu + 1) return false;
  std::string_view ozet = satir.substr(k, kOzetUzunlugu);
  if (!std::all_of(ozet.begin(), ozet.end(), onaltilik_kucuk)) return false;
  if (satir[k + kOzetUzunlugu] != ' ') return false;

  size_t boyut_basi = k + kOzetUzunlugu + 1;
  size_t bosluk = satir.find(' ', boyut_basi);
  if (bosluk == std::string_view::npos) return false;
  std::string_view boyut = satir.substr(boyut_basi, bosluk - boyut_basi);
  uint64_t deger = 0;
  if (!ondalik_oku(boyut, 13, OndeSifir::yalniz_sifir, deger) || deger > kEnBuyukBoyut)
    return false;

  yol = satir.substr(bosluk + 1);
  // The whole manifest is well-formed UTF-8 by now, and a piece of it between
  // two ASCII bytes is too, so the path needs only rules 1 to 5 here.
  if (!yol_bicimi_gecerli(yol)) return false;
  d.ozet.assign(ozet);
  d.boyut = deger;
  return true;
}

}  // namespace

bool ayrilmis_ad(std::string_view bilesen) {
  std::string_view govde = bilesen.substr(0, bilesen.find('.'));
  if (govde.size() != 3 && govde.size() != 4) return false;
  char k[4];
  for (size_t i = 0; i < govde.size(); ++i) {
    char c = govde[i];
    k[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  std::string_view uc(k, 3);
  if (govde.size() == 3) return uc == "con" || uc == "prn" || uc == "aux" || uc == "nul";
  return (uc == "com" || uc == "lpt") && k[3] >= '0' && k[3] <= '9';
}

bool yol_gecerli(std::string_view yol) { return yol_bicimi_gecerli(yol) && !genislet(yol).empty(); }

bool bildirim_coz(std::string_view girdi, const char* platform, Bildirim& cikti,
                  std::string& hata) {
  return bildirim_coz(girdi, platform, cikti, hata, EN_BUYUK_BILDIRIM, kUtf8Blok);
}

bool bildirim_coz(std::string_view girdi, const char* platform, Bildirim& cikti, std::string& hata,
                  size_t en_buyuk, size_t utf8_blok) {
  cikti.dosyalar.clear();
  if (girdi.size() > en_buyuk) {
    hata = kCokBuyuk;
    return false;
  }
  // A block must hold a whole sequence after the three-byte step back.
  if (!utf8_gecerli(girdi, std::max<size_t>(utf8_blok, 4))) {
    hata = kUtf8Degil;
    return false;
  }

  // Pieces as bol gives them: n LFs make n + 1 pieces, the last one empty
  // when the text ends with LF. They are walked one by one, not collected, so
  // that a text of nothing but LFs costs no memory of its own.
  size_t lf_sayisi = static_cast<size_t>(std::count(girdi.begin(), girdi.end(), '\n'));
  std::string_view platform_adi = platform != nullptr ? platform : "";
  size_t bas = 0;
  if (lf_sayisi < 3 || girdi.back() != '\n' || satir_al(girdi, bas) != "KvYAMA 1") {
    hata = kBaslikGecersiz;
    return false;
  }
  std::string_view platform_satiri = satir_al(girdi, bas);
  if (platform_satiri.size() != 9 + platform_adi.size() ||
      platform_satiri.substr(0, 9) != "platform " || platform_satiri.substr(9) != platform_adi) {
    hata = kBaslikGecersiz;
    return false;
  }
  std::string_view surum_satiri = satir_al(girdi, bas);
  if (surum_satiri.substr(0, 6) != "surum " || !surum_gecerli(surum_satiri.substr(6))) {
    hata = kSurumGecersiz;
    return false;
  }
  cikti.surum.assign(surum_satiri.substr(6));

  // Reserve no more than the bytes could hold, whatever the line count says.
  cikti.dosyalar.reserve(std::min(lf_sayisi - 3, girdi.size() / kEnKisaSatir));
  // Repeats are looked for once all lines are in (or at the first bad one,
  // among the lines before it): the first repeat in line order is the error,
  // as it would be line by line.
  auto tekrar_yok = [&cikti, &hata] {
    const size_t i = KatliDizin(cikti.dosyalar).ilk_tekrar();
    if (i == KatliDizin::yok) return true;
    hata = kAyniYol;
    hata.append(cikti.dosyalar[i].yol);
    return false;
  };
  while (bas < girdi.size()) {
    std::string_view satir = satir_al(girdi, bas);
    Dosya d;
    std::string_view yol;
    if (!satir_coz(satir, d, yol)) {
      if (tekrar_yok()) hata = kSatirGecersiz;
      return false;
    }
    d.yol.assign(yol);
    cikti.dosyalar.push_back(std::move(d));
  }
  if (!tekrar_yok()) return false;
  return true;
}

KatliDizin::KatliDizin(const std::vector<Dosya>& dosyalar, size_t adet) : dosyalar_(dosyalar) {
  adet = std::min(adet, dosyalar.size());
  tablo_.reserve(adet);
  for (size_t i = 0; i < adet; ++i)
    tablo_.emplace_back(std::hash<std::u16string_view>{}(katla(i)), static_cast<uint32_t>(i));
  std::sort(tablo_.begin(), tablo_.end());
}

std::u16string KatliDizin::katla(size_t i) const {
  std::u16string k = genislet(dosyalar_[i].yol);
  kucuk_harf(k);
  return k;
}

size_t KatliDizin::bul(std::u16string_view katli) const {
  const uint64_t h = std::hash<std::u16string_view>{}(katli);
  for (auto it = std::lower_bound(tablo_.begin(), tablo_.end(), std::make_pair(h, uint32_t{0}));
       it != tablo_.end() && it->first == h; ++it)
    if (katla(it->second) == katli) return it->second;
  return yok;
}

size_t KatliDizin::ilk_tekrar() const {
  size_t ilk = yok;
  for (size_t a = 0; a < tablo_.size();) {
    size_t b = a + 1;
    while (b < tablo_.size() && tablo_[b].first == tablo_[a].first) ++b;
    if (b - a > 1) {
      // The hash met: sorted by folded path, then by index, a repeat stands
      // right after the earliest entry of its path.
      std::vector<std::pair<std::u16string, uint32_t>> k;
      for (size_t i = a; i < b; ++i) k.emplace_back(katla(tablo_[i].second), tablo_[i].second);
      std::sort(k.begin(), k.end());
      for (size_t i = 1; i < k.size(); ++i)
        if (k[i].first == k[i - 1].first) ilk = std::min<size_t>(ilk, k[i].second);
    }
    a = b;
  }
  return ilk;
}

}  // namespace kv
