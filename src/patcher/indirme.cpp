// Download and replacement of one manifest entry. The body goes into
// target + ".yeni", is hashed while it is written, and only a complete,
// verified file is renamed onto the target. A partial ".yeni" from an earlier
// attempt or run is read back and resumed.
#include <algorithm>
#include <memory>
#include <string>

#include "common/ayarlar.hpp"
#include "common/metin.hpp"
#include "patcher/yama.hpp"
#include "patcher/yollar.hpp"
#include "platform/dosya.hpp"
#include "platform/saat.hpp"
#include "release/ozet.hpp"

namespace kv {

namespace {

constexpr uint32_t BLOK = 1048576;
constexpr uint32_t DURAKLAMA_ADIMI_MS = 100;
constexpr int DENEME_SINIRI = 5;
constexpr int UYUSMAZLIK_SINIRI = 2;
constexpr int YENIDEN_BASLAMA_SINIRI = 2;

constexpr char16_t BILINMIYOR[] = u"bilinmiyor";
constexpr char16_t EKSIK_GONDERDI[] = u"sunucu dosyayi eksik gonderdi";
constexpr char LAUNCHER_ADLANDIRILAMADI[] = "Launcher yenilenemedi (dosya yeniden adlandırılamadı)";
constexpr char LAUNCHER_YENILENEMEDI[] = "Launcher yenilenemedi";

std::string yazilamiyor(const std::string& yol) {
  return "Dosya yazılamıyor: " + yol + " (oyun açık olabilir ya da klasöre yazma izni yok)";
}
std::string diske_yazilamadi(const std::string& yol) {
  return "Diske yazılamadı: " + yol + " (disk dolu olabilir)";
}
std::string cok_buyuk_metni(const std::string& yol) {
  return "ÖZET TUTMUYOR (beklenenden büyük): " + yol;
}
std::string ozet_tutmuyor(const std::string& yol) {
  return "ÖZET TUTMUYOR: " + yol + " (indirilen dosya bildirimdekiyle aynı değil; yerine konmadı)";
}
std::string yerine_konamadi(const std::string& yol) {
  return "Dosya yerine konamadı: " + yol + " (oyun açık olabilir)";
}
std::string indirilemedi(const std::string& yol, const std::u16string& neden) {
  return "İndirilemedi: " + yol + " (" + daralt(neden) + ")";
}

// The game client's entry: the other program the launcher knows by name.
bool istemci_mi(const Dosya& d) {
  std::u16string istemci = ayarlar::ISTEMCI_ADI;
  kucuk_harf(istemci);
  return katli(d.yol) == istemci;
}

// Puts the verified temporary file in place. The running launcher cannot be
// replaced where it lies, so it is moved aside first and put back if the new
// one cannot take its name.
bool yerine_koy(Yama& yama, const std::u16string& gecici, const std::u16string& hedef, bool kendisi,
                const Dosya& d, std::string& hata) {
  using platform::tasi;
  if (!kendisi) {
    if (tasi(gecici, hedef, platform::tasi_degistir | platform::tasi_yazarak)) return true;
    hata = yerine_konamadi(d.yol);
    return false;
  }
  // Where the system lets a running program's file be replaced in one rename
  // (POSIX), that rename leaves no instant without a launcher. Windows refuses
  // it for the running executable; then the file is moved aside first.
  if (tasi(gecici, yama.launcher_yolu, platform::tasi_degistir | platform::tasi_yazarak)) {
    yama.launcher_yenilendi.exchange(true);
    return true;
  }
  const std::u16string eski = yama.launcher_yolu + u".eski";
  if (!tasi(yama.launcher_yolu, eski, platform::tasi_degistir)) {
    hata = LAUNCHER_ADLANDIRILAMADI;
    return false;
  }
  if (tasi(gecici, yama.launcher_yolu, platform::tasi_yazarak)) {
    yama.launcher_yenilendi.exchange(true);
    return true;
  }
  tasi(eski, yama.launcher_yolu, 0);
  hata = LAUNCHER_YENILENEMEDI;
  return false;
}

}  // namespace

bool Yama::indir(const Dosya& d, std::string& hata) {
  const bool kendisi = launcher_mi(launcher_adi, d);
  const std::u16string hedef = kendisi ? launcher_yolu : tam_yol(klasor_uzun, d);
  // A path outside the rule has no file path; ".yeni" alone would name a file
  // in the current folder.
  const std::u16string gecici = hedef.empty() ? hedef : hedef + u".yeni";
  const bool calistirilabilir = kendisi || istemci_mi(d);
  // Bodies are addressed by content; the manifest path is not part of the URL.
  const std::u16string adres =
      taban_url_ + u"dosya/" + genislet(d.ozet.substr(0, 2)) + u"/" + genislet(d.ozet);

  const uint64_t onceki_biten = biten_bayt;
  std::u16string son_ag_hatasi = BILINMIYOR;
  std::unique_ptr<unsigned char[]> tampon(new unsigned char[BLOK]);
  int deneme = 0;
  int uyusmazlik = 0;
  int yeniden_baslama = 0;

  for (;;) {
    if (durdur.load()) return false;
    biten_bayt = onceki_biten;

    // A link planted at the temporary name counts as a name that cannot be opened.
    platform::AcikDosya dosya = platform::ac_baglantisiz(gecici, platform::Acilis::okuma_yazma);
    if (!dosya.acik()) {
      hata = yazilamiyor(d.yol);
      return false;
    }
    // The file keeps this mode when it is renamed into place.
    dosya.kip_ayarla(calistirilabilir);

    // A left-over longer than the entry cannot be its prefix. If it cannot be
    // cut, its tail would end up in the finished file: start over instead.
    uint64_t mevcut = 0;
    bool okunamadi = false;
    if (!dosya.boyut(mevcut) || mevcut > d.boyut) {
      mevcut = 0;
      okunamadi = !dosya.konum(0) || !dosya.sonu_burasi();
    }

    Ozet ozet;
    for (uint64_t okunan_toplam = 0; !okunamadi && okunan_toplam < mevcut;) {
      const uint32_t iste = static_cast<uint32_t>(std::min<uint64_t>(BLOK, mevcut - okunan_toplam));
      uint32_t okunan = 0;
      if (!dosya.oku(tampon.get(), iste, okunan) || okunan == 0) {
        okunamadi = true;
        break;
      }
      ozet.ekle(tampon.get(), okunan);
      okunan_toplam += okunan;
    }
    if (okunamadi) {
      dosya.kapat();
      platform::sil(gecici);
      if (++deneme >= DENEME_SINIRI) {
        hata = indirilemedi(d.yol, son_ag_hatasi);
        return false;
      }
      continue;
    }

    biten_bayt = onceki_biten + mevcut;
    bool cok_buyuk = false;
    bool yazma_hatasi = false;
    uint64_t konum = mevcut;
    Ag::Sonuc sonuc = Ag::Sonuc::tamam;
    if (konum < d.boyut) {
      const ParcaFn parca = [&](const unsigned char* veri, size_t n) {
        while (duraklat.load() && !durdur.load()) platform::uyu_ms(DURAKLAMA_ADIMI_MS);
        if (durdur.load()) return false;
        if (n > d.boyut - konum) {
          cok_buyuk = true;
          return false;
        }
        uint32_t yazilan = 0;
        if (!dosya.yaz(veri, static_cast<uint32_t>(n), yazilan) || yazilan != n) {
          yazma_hatasi = true;
          return false;
        }
        ozet.ekle(veri, n);
        konum += n;
        biten_bayt = onceki_biten + konum;
        durum_bildir(Asama::indirme, "", false);
        return true;
      };
      sonuc = ag.al(adres, konum, parca, son_ag_hatasi);
      if (sonuc == Ag::Sonuc::bastan_gonderildi && yeniden_baslama < YENIDEN_BASLAMA_SINIRI) {
        // The server ignored the range: what we have is worthless to it.
        ++yeniden_baslama;
        if (dosya.konum(0)) dosya.sonu_burasi();
        dosya.kapat();
        continue;
      }
    }

    if (yazma_hatasi) {
      dosya.kapat();
      hata = diske_yazilamadi(d.yol);
      return false;
    }
    if (durdur.load()) {
      dosya.kapat();
      return false;
    }
    if (cok_buyuk) {
      dosya.kapat();
      platform::sil(gecici);
      ++deneme;
      if (++uyusmazlik >= UYUSMAZLIK_SINIRI) {
        hata = cok_buyuk_metni(d.yol);
        return false;
      }
    } else if (sonuc != Ag::Sonuc::tamam || konum < d.boyut) {
      // Keep what arrived; the next attempt asks only for the tail.
      dosya.diske_yaz();
      dosya.kapat();
      if (sonuc == Ag::Sonuc::tamam) son_ag_hatasi = EKSIK_GONDERDI;
      const uint32_t adimlar = static_cast<uint32_t>(deneme + 1) * 10;
      for (uint32_t i = 0; i < adimlar && !durdur.load(); ++i) platform::uyu_ms(bekleme_adimi_ms_);
      ++deneme;
    } else {
      unsigned char baytlar[32];
      const bool bitti = ozet.bitir(baytlar);
      dosya.diske_yaz();
      dosya.kapat();
      if (bitti && onaltilik(baytlar) == d.ozet)
        return yerine_koy(*this, gecici, hedef, kendisi, d, hata);
      platform::sil(gecici);
      ++deneme;
      if (++uyusmazlik >= UYUSMAZLIK_SINIRI) {
        hata = ozet_tutmuyor(d.yol);
        return false;
      }
    }
    if (deneme >= DENEME_SINIRI) {
      hata = indirilemedi(d.yol, son_ag_hatasi);
      return false;
    }
  }
}

}  // namespace kv
