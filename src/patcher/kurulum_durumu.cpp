#include "patcher/kurulum_durumu.hpp"

#include <algorithm>
#include <new>
#include <string_view>

#include "common/adlar.hpp"
#include "common/metin.hpp"
#include "platform/dosya.hpp"

namespace kv {

namespace {

constexpr uint64_t EN_BUYUK_DURUM = 33554432;
constexpr size_t EN_UZUN_SIRA = 18;
constexpr uint32_t PARCA = 1048576;

std::u16string durum_yolu(const std::u16string& klasor_uzun) {
  std::u16string yol = klasor_uzun;
  yol.push_back(platform::ayirici());
  yol += adlar::DURUM;
  return yol;
}

// The parse over a text it keeps: the paths stay pieces of the file's bytes.
YamaDurum durum_coz_tut(std::string icerik) {
  YamaDurum durum;
  durum.yollar.metni_al(std::move(icerik));
  YolKumesi& yollar = durum.yollar;
  const std::string_view metin = yollar.metin();
  // The lines as bol gives them (the piece after the last LF is a line too),
  // walked one at a time: a file of nothing but LFs must not cost a view per
  // byte.
  size_t lf = metin.find('\n');
  // 1 to 18 digits, leading zeros allowed; anything else leaves the default.
  ondalik_oku(metin.substr(0, lf), EN_UZUN_SIRA, OndeSifir::olur, durum.sira);
  while (lf != std::string_view::npos) {
    size_t bas = lf + 1;
    lf = metin.find('\n', bas);
    std::string_view yol = metin.substr(bas, lf == std::string_view::npos ? lf : lf - bas);
    if (!yol.empty() && yol_gecerli(yol)) yollar.isaretle(bas, yol.size());
  }
  yollar.duzenle();
  return durum;
}

// Replaces `hedef` through hedef + ".tmp" with what `uret` writes: it is
// called with a function that writes a piece (false when the write fails),
// and returns false to give up. A failure leaves `hedef` as it was and no temporary file.
template <typename Uret>
bool atomik_yaz_ile(const std::u16string& hedef, Uret&& uret) {
  std::u16string gecici = hedef;
  gecici += adlar::GECICI_EKI;
  // A link planted at the temporary name counts as a name that cannot be created.
  platform::AcikDosya dosya = platform::ac_baglantisiz(gecici, platform::Acilis::yazma_yeni);
  if (!dosya.acik()) return false;
  auto yaz = [&dosya](std::string_view veri) {
    size_t yazilan_toplam = 0;
    while (yazilan_toplam < veri.size()) {
      uint32_t istek = static_cast<uint32_t>(std::min<size_t>(veri.size() - yazilan_toplam, PARCA));
      uint32_t yazilan = 0;
      if (!dosya.yaz(veri.data() + yazilan_toplam, istek, yazilan) || yazilan == 0) return false;
      yazilan_toplam += yazilan;
    }
    return true;
  };
  if (!uret(yaz) || !dosya.diske_yaz()) {
    dosya.kapat();
    platform::sil(gecici);
    return false;
  }
  dosya.kapat();
  if (!platform::tasi(gecici, hedef, platform::tasi_degistir | platform::tasi_yazarak)) {
    platform::sil(gecici);
    return false;
  }
  return true;
}

}  // namespace

YolKumesi::YolKumesi(std::initializer_list<std::string_view> yollar) {
  for (std::string_view y : yollar) ekle(y);
  duzenle();
}

void YolKumesi::isaretle(size_t bas, size_t uzunluk) {
  // The state file's cap keeps every offset far below 4 GiB.
  parcalar_.emplace_back(static_cast<uint32_t>(bas), static_cast<uint32_t>(uzunluk));
}

void YolKumesi::ekle(std::string_view yol) {
  const size_t bas = metin_.size();
  metin_.append(yol);
  isaretle(bas, yol.size());
}

void YolKumesi::duzenle() {
  // string_view compares as char_traits<char>, which orders bytes unsigned.
  auto kucuk = [this](const auto& a, const auto& b) {
    return std::string_view(metin_).substr(a.first, a.second) <
           std::string_view(metin_).substr(b.first, b.second);
  };
  auto esit = [this](const auto& a, const auto& b) {
    return std::string_view(metin_).substr(a.first, a.second) ==
           std::string_view(metin_).substr(b.first, b.second);
  };
  std::sort(parcalar_.begin(), parcalar_.end(), kucuk);
  parcalar_.erase(std::unique(parcalar_.begin(), parcalar_.end(), esit), parcalar_.end());
  parcalar_.shrink_to_fit();
}

bool YolKumesi::operator==(const YolKumesi& o) const {
  if (size() != o.size()) return false;
  for (size_t i = 0; i < size(); ++i)
    if ((*this)[i] != o[i]) return false;
  return true;
}

YamaDurum durum_oku(const std::u16string& klasor_uzun) {
  std::string icerik;
  if (!dosya_oku(durum_yolu(klasor_uzun), EN_BUYUK_DURUM, icerik)) return YamaDurum{};
  return durum_coz_tut(std::move(icerik));
}

YamaDurum durum_coz(std::string_view metin) { return durum_coz_tut(std::string(metin)); }

bool durum_yaz(const std::u16string& klasor_uzun, uint64_t sira,
               const std::vector<Dosya>& dosyalar) {
  std::vector<std::string_view> yollar;
  yollar.reserve(dosyalar.size());
  for (const Dosya& d : dosyalar) {
    if (!d.ilk) yollar.push_back(d.yol);
  }
  // string_view compares as char_traits<char>, which orders bytes unsigned.
  std::sort(yollar.begin(), yollar.end());
  // Written a piece at a time: the text of a large release is never whole
  // in memory.
  return atomik_yaz_ile(durum_yolu(klasor_uzun), [&](const auto& yaz) {
    std::string parca = std::to_string(sira);
    parca.push_back('\n');
    for (std::string_view y : yollar) {
      if (parca.size() + y.size() + 1 > PARCA) {
        if (!yaz(parca)) return false;
        parca.clear();
      }
      parca.append(y);
      parca.push_back('\n');
    }
    return yaz(parca);
  });
}

bool dosya_oku(const std::u16string& yol, uint64_t sinir, std::string& cikti) {
  cikti.clear();
  platform::AcikDosya dosya = platform::ac(yol, platform::Acilis::okuma);
  if (!dosya.acik()) return false;
  uint64_t boyut = 0;
  if (!dosya.boyut(boyut) || boyut > sinir || boyut > cikti.max_size()) return false;
  try {
    cikti.resize(static_cast<size_t>(boyut));
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t okunan_toplam = 0;
  while (okunan_toplam < cikti.size()) {
    uint32_t istek = static_cast<uint32_t>(std::min<size_t>(cikti.size() - okunan_toplam, PARCA));
    uint32_t okunan = 0;
    if (!dosya.oku(cikti.data() + okunan_toplam, istek, okunan) || okunan == 0) {
      cikti.clear();
      return false;
    }
    okunan_toplam += okunan;
  }
  return true;
}

bool atomik_yaz(const std::u16string& hedef, const std::string& veri) {
  return atomik_yaz_ile(hedef, [&](const auto& yaz) { return yaz(veri); });
}

}  // namespace kv
