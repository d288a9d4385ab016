/*
 * Turns a URL and an optional byte range into one GET and judges the answer, leaving the transfer
 * itself to the backend's aktar. The three fetch calls check the URL first, and al_bellek goes
 * through al, while al_aralik wraps the caller's sink to count bytes. The backend takes its
 * request headers from istek_basliklari and hands status and Content-Range to yanit_karari before
 * any body byte is passed on.
 */
#include "net/ag.hpp"

#include "common/metin.hpp"
#include "net/adres.hpp"
#include "net/ag_ic.hpp"

namespace kv {

namespace {

constexpr char16_t kAdresGecersiz[] = u"adres gecersiz (https olmali)";
constexpr char16_t kBuyuk[] = u"yanit beklenenden buyuk";
constexpr char16_t kDevamYok[] = u"sunucu devam istegini karsilamadi (HTTP ";
constexpr char16_t kAralikYok[] = u"sunucu aralik istegini karsilamadi (HTTP ";
// A longer Content-Range is refused just like a missing one.
constexpr size_t kAralikSiniri = 126;  // 127-unit buffer, terminator included

}  // namespace

namespace ag_ic {

std::u16string kodla(std::u16string_view metin, unsigned long kod) {
  std::u16string s(metin);
  s += u" (kod ";
  s += ondalik(kod);
  s += u")";
  return s;
}

std::u16string istek_basliklari(uint64_t baslangic, std::optional<uint64_t> son) {
  std::u16string b = u"Cache-Control: no-cache\r\n";
  if (aralikli(baslangic, son)) {
    b += u"Range: bytes=" + ondalik(baslangic) + u"-";
    if (son) b += ondalik(*son);
    b += u"\r\n";
  }
  return b;
}

namespace {

// "bytes N-M/" followed by the total in decimal (past M) or "*".
bool tam_aralik(const std::u16string& deger, uint64_t bas, uint64_t son) {
  const std::u16string onek = u"bytes " + ondalik(bas) + u"-" + ondalik(son) + u"/";
  if (!deger.starts_with(onek)) return false;
  const std::u16string_view toplam = std::u16string_view(deger).substr(onek.size());
  if (toplam == u"*") return true;
  uint64_t n = 0;
  // The last offset must lie inside the total: for 100-149 a total of 150 passes and 149 does not.
  return ondalik_oku(toplam, 19, OndeSifir::olmaz, n) && n > son;
}

}  // namespace

// An empty result means the body may be read; any value ends the transfer at the headers with that
// result.
std::optional<Ag::Sonuc> yanit_karari(uint64_t baslangic, std::optional<uint64_t> son,
                                      uint32_t durum,
                                      const std::optional<std::u16string>& icerik_araligi,
                                      std::u16string& hata) {
  if (!aralikli(baslangic, son)) {
    if (durum == 200) return std::nullopt;
    hata = u"HTTP " + ondalik(durum);
    return Ag::Sonuc::sunucu_hatasi;
  }
  // Comes before both range checks, so a whole-file answer is told apart from a refusal and leaves
  // `hata` untouched.
  if (durum == 200) return Ag::Sonuc::bastan_gonderildi;
  if (son) {
    if (durum == 206 && icerik_araligi && icerik_araligi->size() <= kAralikSiniri &&
        tam_aralik(*icerik_araligi, baslangic, *son))
      return std::nullopt;
    hata = kAralikYok + ondalik(durum) + u")";
    return Ag::Sonuc::sunucu_hatasi;
  }
  // An open-ended resume compares the start only; the closing "-" keeps offset 100 from matching
  // "bytes 1000-".
  if (durum == 206 && icerik_araligi && icerik_araligi->size() <= kAralikSiniri &&
      icerik_araligi->starts_with(u"bytes " + ondalik(baslangic) + u"-"))
    return std::nullopt;
  hata = kDevamYok + ondalik(durum) + u")";
  return Ag::Sonuc::sunucu_hatasi;
}

}  // namespace ag_ic

void Ag::durdurma_bayraklari(const std::atomic<bool>* durdur, const std::atomic<bool>* kes) {
  durdur_ = durdur;
  kes_ = kes;
}

Ag::Sonuc Ag::al(const std::u16string& url, uint64_t baslangic, const ParcaFn& parca,
                 std::u16string& hata) {
  Istek istek;
  if (!adres_coz(url, istek.host, istek.yol, istek.port, istek.guvenli)) {
    hata = kAdresGecersiz;
    return Sonuc::adres_gecersiz;
  }
  istek.yerel = yerel_mi(istek.host);
  istek.baslangic = baslangic;
  return aktar(istek, parca, hata);
}

Ag::Sonuc Ag::al_aralik(const std::u16string& url, uint64_t bas, uint64_t n, const ParcaFn& parca,
                        std::u16string& hata) {
  if (n == 0) return Sonuc::tamam;
  Istek istek;
  // Tests for overflow without overflowing, since n is at least 1 here. The last offset is
  // inclusive: bas 100 and n 50 give 149.
  if (n - 1 > UINT64_MAX - bas ||
      !adres_coz(url, istek.host, istek.yol, istek.port, istek.guvenli)) {
    hata = kAdresGecersiz;
    return Sonuc::adres_gecersiz;
  }
  istek.yerel = yerel_mi(istek.host);
  istek.baslangic = bas;
  istek.son = bas + (n - 1);
  // Whatever the server announced, exactly the span reaches the sink.
  uint64_t gelen = 0;
  bool fazla = false;
  const ParcaFn sayan = [&](const unsigned char* veri, size_t m) {
    // `gelen` never exceeds n, so the subtraction cannot wrap. With n 10 and 8 received, a block
    // of 4 is refused whole.
    if (m > n - gelen) {
      fazla = true;
      return false;
    }
    gelen += m;
    return parca(veri, m);
  };
  const Sonuc s = aktar(istek, sayan, hata);
  // The refusal by `sayan` looks like a caller's stop to the backend, so its result is replaced
  // here.
  if (fazla) {
    hata = kBuyuk;
    return Sonuc::sunucu_hatasi;
  }
  // A transfer can end cleanly with too few bytes even though its Content-Range matched.
  if (s == Sonuc::tamam && gelen < n) {
    hata = ag_ic::kodla(ag_ic::kIndirmeKesildi, ag_ic::KESIK_KODU);
    return Sonuc::ag_hatasi;
  }
  return s;
}

Ag::Sonuc Ag::al_bellek(const std::u16string& url, uint64_t sinir, std::string& govde,
                        std::u16string& hata) {
  govde.clear();
  bool tasti = false;
  Sonuc s = al(
      url, 0,
      [&](const unsigned char* veri, size_t n) {
        // The block that would pass the limit is not appended, so `govde` keeps the earlier blocks
        // after a failure.
        if (govde.size() + n > sinir) {
          tasti = true;
          return false;
        }
        govde.append(reinterpret_cast<const char*>(veri), n);
        return true;
      },
      hata);
  if (tasti) {
    hata = kBuyuk;
    return Sonuc::sunucu_hatasi;
  }
  return s;
}

}  // namespace kv
