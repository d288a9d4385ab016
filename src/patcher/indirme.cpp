// Download and replacement of one manifest entry. The body goes into
// target + ".yeni", is hashed beside the transfer while it is written
// (ozet_hatti.hpp), and only a complete, verified file is renamed onto the
// target. A partial ".yeni" from an earlier attempt or run is read back and
// resumed.
//
// Every attempt walks to the target's folder anew and holds it open
// (platform::klasor_ac): the temporary file is opened, deleted and renamed
// relative to that folder, never by a path that a link planted during a wait
// could redirect. A verified file goes with its held folder to the rename,
// at once or through the run's commit stage (yerlestirme.hpp).
#include "patcher/indirme.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/adlar.hpp"
#include "common/ayarlar.hpp"
#include "common/metin.hpp"
#include "patcher/ozet_hatti.hpp"
#include "patcher/yama.hpp"
#include "patcher/yerlestirme.hpp"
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

std::string yazilamiyor(const std::string& yol) {
  return "Dosya yazılamıyor: " + yol + " (oyun açık olabilir ya da klasöre yazma izni yok)";
}
std::string cok_buyuk_metni(const std::string& yol) {
  return "ÖZET TUTMUYOR (beklenenden büyük): " + yol;
}
std::string ozet_tutmuyor(const std::string& yol) {
  return "ÖZET TUTMUYOR: " + yol + " (indirilen dosya bildirimdekiyle aynı değil; yerine konmadı)";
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

// Where a download's bytes are counted: the Yama's progress, with a
// throttled status per block (the run's thread), or a pool's counter.
class BaytSayaci {
 public:
  BaytSayaci(Yama& yama, std::atomic<int64_t>* sayac) : yama_(yama), sayac_(sayac) {}
  void ekle(uint64_t n, bool bildir) {
    if (sayac_ != nullptr) {
      sayac_->fetch_add(static_cast<int64_t>(n));
      return;
    }
    yama_.bayt_ekle(n);
    if (bildir) yama_.durum_bildir(Asama::indirme, "", false);
  }
  void geri_al(uint64_t n) {
    if (sayac_ != nullptr)
      sayac_->fetch_sub(static_cast<int64_t>(n));
    else
      yama_.bayt_geri_al(n);
  }

 private:
  Yama& yama_;
  std::atomic<int64_t>* const sayac_;
};

// The sink given to Ag::al: holds the transfer while paused, refuses a block
// on stop (or once the run ends anyway), past the entry's size or when it
// cannot be written in full, and passes what it wrote on to be hashed.
// `sayilan` is what this file has added to the progress so far.
class ParcaYazici {
 public:
  ParcaYazici(Yama& yama, const std::atomic<bool>& kes, platform::AcikDosya& dosya, OzetHatti& hat,
              BaytSayaci& ilerleme, uint64_t boyut, uint64_t konum, uint64_t& sayilan)
      : yama_(yama),
        kes_(kes),
        dosya_(dosya),
        hat_(hat),
        ilerleme_(ilerleme),
        boyut_(boyut),
        konum_(konum),
        sayilan_(sayilan) {}

  bool operator()(const unsigned char* veri, size_t n) {
    while (yama_.duraklat.load() && !yama_.durdur.load()) platform::uyu_ms(DURAKLAMA_ADIMI_MS);
    if (yama_.durdur.load() || kes_.load()) return false;
    if (n > boyut_ - konum_) {
      cok_buyuk_ = true;
      return false;
    }
    uint32_t yazilan = 0;
    if (!dosya_.yaz(veri, static_cast<uint32_t>(n), yazilan) || yazilan != n) {
      yazma_hatasi_ = true;
      return false;
    }
    hat_.ekle(veri, n);
    konum_ += n;
    sayilan_ += n;
    ilerleme_.ekle(n, true);
    return true;
  }

  uint64_t konum() const { return konum_; }
  bool cok_buyuk() const { return cok_buyuk_; }
  bool yazma_hatasi() const { return yazma_hatasi_; }

 private:
  Yama& yama_;
  const std::atomic<bool>& kes_;
  platform::AcikDosya& dosya_;
  OzetHatti& hat_;
  BaytSayaci& ilerleme_;
  const uint64_t boyut_;
  uint64_t konum_;
  uint64_t& sayilan_;
  bool cok_buyuk_ = false;
  bool yazma_hatasi_ = false;
};

}  // namespace

// The state of one call of Yama::indir across its attempts.
class Indirme {
 public:
  // How one attempt ended, for the loop that counts them.
  enum class Sonuc {
    yerinde,        // the file is in place
    yeniden,        // try again; this attempt counts
    hemen_yeniden,  // try again at once; this attempt does not count
    vazgec,         // the call ends now (text set, or stopped)
  };

  // Where the entry's files lie: a trusted root, the folders below it (walked
  // anew by every attempt) and the names in the last one.
  struct Yer {
    std::u16string kok;
    std::u16string klasor;
    std::u16string ad;
    std::u16string gecici;
  };

  // One in-flight download of `d` with what `b` gives it (indirme.hpp).
  Indirme(Yama& yama, const Dosya& d, std::string& hata, const IndirmeBaglami& b)
      : yama_(yama),
        d_(d),
        hata_(hata),
        ag_(b.ag != nullptr ? *b.ag : yama.ag),
        teslim_(b.teslim),
        kes_(b.kes != nullptr ? b.kes : &hic_),
        ilerleme_(yama, b.sayac),
        diske_yaz_(b.diske_yaz),
        degisenler_(b.degisenler),
        olusan_(b.olusan),
        kendisi_(launcher_mi(yama.launcher_adi, d)),
        calistirilabilir_(kendisi_ || istemci_mi(d)),
        // Bodies are addressed by content; the manifest path is not part of the URL.
        adres_(yama.taban_url_ + u"dosya/" + genislet(d.ozet.substr(0, 2)) + u"/" +
               genislet(d.ozet)) {
    hat_ = b.hat;
    if (hat_ == nullptr) {
      kendi_hattim_ = std::make_unique<OzetHatti>();
      hat_ = kendi_hattim_.get();
    }
    yer_gecerli_ = yer_bul();
  }

  // One attempt, from opening the temporary file to its rename. `sayilan` is
  // the number of counted attempts before this one.
  Sonuc dene(int sayilan) {
    if (durmali()) return Sonuc::vazgec;
    // What an earlier attempt showed is withdrawn.
    ilerleme_.geri_al(sayilan_bayt_);
    sayilan_bayt_ = 0;
    // A path outside the rule has no file at all (".yeni" alone would name
    // one in the current folder).
    if (!yer_gecerli_) return vazgec(yazilamiyor(d_.yol));
    std::vector<std::u16string> olusan;
    platform::AcikKlasor klasor =
        platform::klasor_ac(yer_.kok, yer_.klasor, true, nullptr, &olusan);
    // Made again after the run's walk (gone during a wait): owed a flush too.
    if (degisenler_ != nullptr)
      degisenler_->ekle(olusan, d_.yol);
    else if (olusan_ != nullptr)
      olusan_->insert(olusan_->end(), olusan.begin(), olusan.end());
    if (!klasor.acik()) return vazgec(yol_hatasi_metni(d_.yol));
    platform::AcikDosya dosya = platform::ac(klasor, yer_.gecici, platform::Acilis::okuma_yazma);
    if (!dosya.acik()) {
      return vazgec(platform::tutamac_yetmedi() ? tutamac_yetmedi_metni(d_.yol)
                                                : yazilamiyor(d_.yol));
    }
    // The file keeps this mode when it is renamed into place.
    dosya.kip_ayarla(calistirilabilir_);

    Ozet ozet;
    uint64_t mevcut = 0;
    if (!geri_oku(dosya, ozet, mevcut)) {
      dosya.kapat();
      platform::sil(klasor, yer_.gecici);
      return Sonuc::yeniden;
    }
    ilerleme_.ekle(mevcut, false);
    sayilan_bayt_ = mevcut;

    // Every way out of this attempt waits until the thread is done with `ozet`.
    OzetHatti::Oturum oturum(*hat_, ozet);
    ParcaYazici yazici(yama_, *kes_, dosya, *hat_, ilerleme_, d_.boyut, mevcut, sayilan_bayt_);
    Ag::Sonuc sonuc = Ag::Sonuc::tamam;
    if (mevcut < d_.boyut) {
      const ParcaFn parca = [&yazici](const unsigned char* veri, size_t n) {
        return yazici(veri, n);
      };
      sonuc = ag_.al(adres_, mevcut, parca, son_ag_hatasi_);
      if (sonuc == Ag::Sonuc::bastan_gonderildi && yeniden_baslama_ < YENIDEN_BASLAMA_SINIRI) {
        // The server ignored the range: what we have is worthless to it.
        ++yeniden_baslama_;
        if (dosya.konum(0)) dosya.sonu_burasi();
        return Sonuc::hemen_yeniden;
      }
    }

    if (yazici.yazma_hatasi()) return vazgec(diske_yazilamadi(d_.yol));
    if (durmali()) return Sonuc::vazgec;
    if (yazici.cok_buyuk()) {
      dosya.kapat();
      platform::sil(klasor, yer_.gecici);
      return uyusmazlik(cok_buyuk_metni(d_.yol));
    }
    if (sonuc != Ag::Sonuc::tamam || yazici.konum() < d_.boyut) {
      // Keep what arrived; the next attempt asks only for the tail.
      dosya.diske_yaz();
      dosya.kapat();
      klasor.kapat();
      if (sonuc == Ag::Sonuc::tamam) son_ag_hatasi_ = EKSIK_GONDERDI;
      bekle(sayilan);
      return Sonuc::yeniden;
    }

    hat_->bitir();
    unsigned char baytlar[32];
    if (!ozet.bitir(baytlar) || onaltilik(baytlar) != d_.ozet) {
      dosya.kapat();
      platform::sil(klasor, yer_.gecici);
      return uyusmazlik(ozet_tutmuyor(d_.yol));
    }
    // The commit's flush then waits for less, or is not needed.
    const bool yazildi = diske_yaz_ && dosya.diske_yaz();
    if (!yazildi) dosya.yazmaya_basla();
    Teslim t{std::move(klasor), std::move(dosya), yer_.gecici, yer_.ad, d_.yol,
             d_.boyut,          kendisi_,         yazildi};
    // The launcher is in place before anything else is fetched.
    if (teslim_ && !kendisi_) return teslim_(std::move(t)) ? Sonuc::yerinde : Sonuc::vazgec;
    return yerine_koy(t, 0, yama_.launcher_yenilendi, hata_) ? Sonuc::yerinde : Sonuc::vazgec;
  }

  // The text once the counted attempts are used up.
  void tukendi() { hata_ = indirilemedi(d_.yol, son_ag_hatasi_); }

 private:
  bool yer_bul() {
    if (kendisi_) {
      // The running executable's own folder and name.
      const size_t son = yama_.launcher_yolu.rfind(platform::ayirici());
      if (son == std::u16string::npos) return false;
      yer_.kok = yama_.launcher_yolu.substr(0, son);
      yer_.ad = yama_.launcher_yolu.substr(son + 1);
    } else {
      yer_.kok = yama_.klasor_uzun;
      if (!yol_parcala(d_, yer_.klasor, yer_.ad)) return false;
    }
    yer_.gecici = yer_.ad;
    yer_.gecici += adlar::YENI_EKI;
    return true;
  }

  Sonuc vazgec(std::string metin) {
    hata_ = std::move(metin);
    return Sonuc::vazgec;
  }

  // Too long and wrong digest share one counter; the second ends the call.
  Sonuc uyusmazlik(std::string metin) {
    if (++uyusmazlik_ >= UYUSMAZLIK_SINIRI) return vazgec(std::move(metin));
    return Sonuc::yeniden;
  }

  // Reads the partial file back into the digest; its length in `mevcut`. A
  // left-over longer than the entry cannot be its prefix: it is cut to zero,
  // and if that fails the attempt starts over rather than keep its tail.
  bool geri_oku(platform::AcikDosya& dosya, Ozet& ozet, uint64_t& mevcut) {
    if (!dosya.boyut(mevcut) || mevcut > d_.boyut) {
      mevcut = 0;
      return dosya.konum(0) && dosya.sonu_burasi();
    }
    // Only a partial file needs the buffer; most downloads start afresh.
    if (mevcut > 0 && !tampon_) tampon_.reset(new unsigned char[BLOK]);
    for (uint64_t okunan_toplam = 0; okunan_toplam < mevcut;) {
      const uint32_t iste = static_cast<uint32_t>(std::min<uint64_t>(BLOK, mevcut - okunan_toplam));
      uint32_t okunan = 0;
      if (!dosya.oku(tampon_.get(), iste, okunan) || okunan == 0) return false;
      ozet.ekle(tampon_.get(), okunan);
      okunan_toplam += okunan;
    }
    return true;
  }

  // A stop, or a failure elsewhere that ends the run anyway.
  bool durmali() const { return yama_.durdur.load() || kes_->load(); }

  // (counted attempts so far + 1) seconds in steps, ended early by a stop.
  void bekle(int sayilan) {
    if (yama_.bekleme_kancasi_) yama_.bekleme_kancasi_();
    const uint32_t adimlar = static_cast<uint32_t>(sayilan + 1) * 10;
    for (uint32_t i = 0; i < adimlar && !durmali(); ++i) platform::uyu_ms(yama_.bekleme_adimi_ms_);
  }

  Yama& yama_;
  const Dosya& d_;
  std::string& hata_;
  Ag& ag_;
  const std::function<bool(Teslim&&)>& teslim_;
  static inline const std::atomic<bool> hic_{false};
  const std::atomic<bool>* const kes_;
  BaytSayaci ilerleme_;
  const bool diske_yaz_;
  DegisenKlasorler* const degisenler_;
  std::vector<std::u16string>* const olusan_;
  const bool kendisi_;
  const bool calistirilabilir_;
  const std::u16string adres_;
  uint64_t sayilan_bayt_ = 0;  // what this file has added to the progress
  std::unique_ptr<unsigned char[]> tampon_;
  std::unique_ptr<OzetHatti> kendi_hattim_;
  OzetHatti* hat_ = nullptr;
  Yer yer_;
  bool yer_gecerli_ = false;
  std::u16string son_ag_hatasi_ = BILINMIYOR;
  int uyusmazlik_ = 0;
  int yeniden_baslama_ = 0;
};

bool Yama::indir(const Dosya& d, std::string& hata) { return indir(d, hata, IndirmeBaglami{}); }

bool Yama::indir(const Dosya& d, std::string& hata, const IndirmeBaglami& b) {
  Indirme cagri(*this, d, hata, b);
  for (int sayilan = 0;;) {
    switch (cagri.dene(sayilan)) {
      case Indirme::Sonuc::yerinde:
        return true;
      case Indirme::Sonuc::vazgec:
        return false;
      case Indirme::Sonuc::hemen_yeniden:
        continue;
      case Indirme::Sonuc::yeniden:
        break;
    }
    if (++sayilan >= DENEME_SINIRI) {
      cagri.tukendi();
      return false;
    }
  }
}

}  // namespace kv
