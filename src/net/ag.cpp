#include "net/ag.hpp"

#include "common/metin.hpp"
#include "net/adres.hpp"
#include "net/ag_ic.hpp"

namespace kv {

namespace {

constexpr char16_t kAdresGecersiz[] = u"adres gecersiz (https olmali)";
constexpr char16_t kBuyuk[] = u"yanit beklenenden buyuk";
constexpr char16_t kDevamYok[] = u"sunucu devam istegini karsilamadi (HTTP ";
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

std::u16string istek_basliklari(uint64_t baslangic) {
  std::u16string b = u"Cache-Control: no-cache\r\n";
  if (baslangic != 0) b += u"Range: bytes=" + ondalik(baslangic) + u"-\r\n";
  return b;
}

std::optional<Ag::Sonuc> yanit_karari(uint64_t baslangic, uint32_t durum,
                                      const std::optional<std::u16string>& icerik_araligi,
                                      std::u16string& hata) {
  if (baslangic == 0) {
    if (durum == 200) return std::nullopt;
    hata = u"HTTP " + ondalik(durum);
    return Ag::Sonuc::sunucu_hatasi;
  }
  if (durum == 200) return Ag::Sonuc::bastan_gonderildi;
  if (durum == 206 && icerik_araligi && icerik_araligi->size() <= kAralikSiniri &&
      icerik_araligi->starts_with(u"bytes " + ondalik(baslangic) + u"-"))
    return std::nullopt;
  hata = kDevamYok + ondalik(durum) + u")";
  return Ag::Sonuc::sunucu_hatasi;
}

}  // namespace ag_ic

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

Ag::Sonuc Ag::al_bellek(const std::u16string& url, uint64_t sinir, std::string& govde,
                        std::u16string& hata) {
  govde.clear();
  bool tasti = false;
  Sonuc s = al(
      url, 0,
      [&](const unsigned char* veri, size_t n) {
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
