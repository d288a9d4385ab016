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
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/adlar.hpp"
#include "common/ayarlar.hpp"
#include "common/metin.hpp"
#include "patcher/dilim_kurulum.hpp"
#include "patcher/fark_kurulum.hpp"
#include "patcher/ipucu_butcesi.hpp"
#include "patcher/ozet_hatti.hpp"
#include "patcher/yama.hpp"
#include "patcher/yerlestirme.hpp"
#include "patcher/yollar.hpp"
#include "platform/dosya.hpp"
#include "platform/saat.hpp"
#include "release/dilim.hpp"
#include "release/fark.hpp"
#include "release/fark_listesi.hpp"
#include "release/ozet.hpp"

namespace kv {

namespace {

constexpr uint32_t BLOK = 1048576;
constexpr uint32_t DURAKLAMA_ADIMI_MS = 100;
constexpr int DENEME_SINIRI = 5;
constexpr int UYUSMAZLIK_SINIRI = 2;
constexpr int YENIDEN_BASLAMA_SINIRI = 2;

// Hints are asked for only for a body of at least this size (where the
// publisher's tool writes chunk indexes): below it the extra requests cost
// about what the body does.
constexpr uint64_t IPUCU_ESIGI = 1 << 20;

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

// A monotonic clock in microseconds, for the time transfers and hints take.
uint64_t simdi_us() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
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
    if (!sigar(n)) return false;
    uint32_t yazilan = 0;
    if (!dosya_.yaz(veri, static_cast<uint32_t>(n), yazilan) || yazilan != n) {
      yazma_hatasi_ = true;
      return false;
    }
    sayildi(veri, n);
    return true;
  }

  // A block that is already in the body's file another way (a patch's
  // output): held, refused and counted as a written one.
  bool yazilmis(const unsigned char* veri, size_t n) {
    if (!sigar(n)) return false;
    sayildi(veri, n);
    return true;
  }

  // The file was cut to zero: writing starts over at its beginning.
  void bastan() {
    konum_ = 0;
    cok_buyuk_ = false;
  }

  uint64_t konum() const { return konum_; }
  bool cok_buyuk() const { return cok_buyuk_; }
  bool yazma_hatasi() const { return yazma_hatasi_; }

 private:
  bool sigar(size_t n) {
    // An earlier entry's failure ends the wait too: the run ends with it.
    while (yama_.duraklat.load() && !yama_.durdur.load() && !kes_.load())
      platform::uyu_ms(DURAKLAMA_ADIMI_MS);
    if (yama_.durdur.load() || kes_.load()) return false;
    if (n > boyut_ - konum_) {
      cok_buyuk_ = true;
      return false;
    }
    return true;
  }

  void sayildi(const unsigned char* veri, size_t n) {
    hat_.ekle(veri, n);
    konum_ += n;
    sayilan_ += n;
    ilerleme_.ekle(n, true);
  }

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

  // How the body of the file in place came, for its log line.
  enum class Yol { butun, fark, dilim };

  // Where the entry's files lie: a trusted root, the folders below it (walked
  // anew by every attempt) and the names in the last one.
  struct Yer {
    std::u16string kok;
    std::u16string klasor;
    std::u16string ad;
    std::u16string gecici;
    std::u16string fark_gecici;  // a patch's body until it is whole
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
        degisenler_(b.degisenler),
        olusan_(b.olusan),
        kendisi_(launcher_mi(yama.launcher_adi, d)),
        calistirilabilir_(kendisi_ || istemci_mi(d)),
        // Bodies are addressed by content; the manifest path is not part of the URL.
        adres_(yama.taban_url_ + u"dosya/" + genislet(d.ozet.substr(0, 2)) + u"/" +
               genislet(d.ozet)),
        eski_ozet_(b.eski_ozet),
        nasil_(b.nasil) {
    hat_ = b.hat;
    if (hat_ == nullptr) {
      kendi_hattim_ = std::make_unique<OzetHatti>();
      hat_ = kendi_hattim_.get();
    }
    yer_gecerli_ = yer_bul();
    // A transfer that waits for a stalled server ends on a stop too, not
    // only when a block reaches the sink.
    ag_.durdurma_bayraklari(&yama.durdur, kes_);
  }
  ~Indirme() { ag_.durdurma_bayraklari(nullptr, nullptr); }
  Indirme(const Indirme&) = delete;
  Indirme& operator=(const Indirme&) = delete;

  // One attempt, from opening the temporary file to its rename. `sayilan` is
  // the number of counted attempts before this one.
  Sonuc dene(int sayilan) {
    // Between entries and attempts too: an empty file has no block to hold.
    while (yama_.duraklat.load() && !durmali()) platform::uyu_ms(DURAKLAMA_ADIMI_MS);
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
    // A patch's body that a killed run left half-built is no beginning of
    // anything.
    if (ipucu_uygun()) platform::sil(klasor, yer_.fark_gecici);
    platform::AcikDosya dosya = platform::ac(klasor, yer_.gecici, platform::Acilis::okuma_yazma);
    if (!dosya.acik()) {
      return vazgec(platform::tutamac_yetmedi() ? tutamac_yetmedi_metni(d_.yol)
                                                : yazilamiyor(d_.yol));
    }
    // The file keeps this mode when it is renamed into place.
    dosya.kip_ayarla(calistirilabilir_);

    std::optional<Ozet> ozet(std::in_place);
    uint64_t mevcut = 0;
    if (!geri_oku(dosya, *ozet, mevcut)) {
      // Stopped while reading it back: it stays for the next run.
      if (durmali()) return Sonuc::vazgec;
      dosya.kapat();
      platform::sil(klasor, yer_.gecici);
      return Sonuc::yeniden;
    }
    ilerleme_.ekle(mevcut, false);
    sayilan_bayt_ = mevcut;

    // Every way out of this attempt waits until the thread is done with `ozet`.
    OzetHatti::Oturum oturum(*hat_, *ozet);
    ParcaYazici yazici(yama_, *kes_, dosya, *hat_, ilerleme_, d_.boyut, mevcut, sayilan_bayt_);
    Ag::Sonuc sonuc = Ag::Sonuc::tamam;
    yol_ = Yol::butun;
    bool govde_hazir = false;
    // A fresh .yeni beside another version of the file: a patch from exactly
    // that file, else its chunks, else (or when anything of them fails) the
    // whole body. Tried once per call; a partial .yeni is always resumed as
    // the whole body it is the beginning of.
    if (mevcut == 0 && !ipucu_denendi_ && ipucu_uygun()) {
      ipucu_denendi_ = true;
      // Starts the body over: the file cut to zero, its digest and progress
      // withdrawn.
      auto bastan = [&] {
        hat_->bitir();
        ozet.emplace();
        ilerleme_.geri_al(sayilan_bayt_);
        sayilan_bayt_ = 0;
        yazici.bastan();
        const bool kesildi = dosya.konum(0) && dosya.sonu_burasi();
        hat_->basla(*ozet);
        return kesildi;
      };
      switch (ipucuyla_kur(klasor, dosya, yazici, bastan)) {
        case IpucuSonu::kuruldu:
          govde_hazir = true;
          break;
        case IpucuSonu::durdu:
          sonuc = Ag::Sonuc::durduruldu;
          govde_hazir = true;
          break;
        case IpucuSonu::ag_kesildi:
          sonuc = Ag::Sonuc::ag_hatasi;
          govde_hazir = true;
          break;
        case IpucuSonu::bastan_olmadi:
          dosya.kapat();
          platform::sil(klasor, yer_.gecici);
          return Sonuc::yeniden;
        case IpucuSonu::yok:
          break;
      }
    }
    if (!govde_hazir && yazici.konum() < d_.boyut) {
      const uint64_t onceki = yazici.konum();
      const ParcaFn parca = [&yazici](const unsigned char* veri, size_t n) {
        return yazici(veri, n);
      };
      sonuc = olculu_al(
          parca, [&](const ParcaFn& p) { return ag_.al(adres_, onceki, p, son_ag_hatasi_); });
      alinan_ += yazici.konum() - onceki;
      if (sonuc == Ag::Sonuc::bastan_gonderildi && yeniden_baslama_ < YENIDEN_BASLAMA_SINIRI) {
        // The server ignored the range: what we have is worthless to it.
        ++yeniden_baslama_;
        if (dosya.konum(0)) dosya.sonu_burasi();
        return Sonuc::hemen_yeniden;
      }
    }

    // A body a patch built is under its own name until it is in place.
    const std::u16string& govde_adi = yol_ == Yol::fark ? yer_.fark_gecici : yer_.gecici;
    if (yazici.yazma_hatasi()) return vazgec(diske_yazilamadi(d_.yol));
    if (durmali()) return Sonuc::vazgec;
    if (yazici.cok_buyuk()) {
      dosya.kapat();
      platform::sil(klasor, govde_adi);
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
    if (!ozet->bitir(baytlar) || onaltilik(baytlar) != d_.ozet) {
      dosya.kapat();
      platform::sil(klasor, govde_adi);
      if (yol_ != Yol::butun) {
        // The hint built another file: never put in place, and the whole
        // body follows at once, without counting against the server's.
        neden_ = std::string(yol_ == Yol::fark ? "fark" : "dilimler") + " dosyayi tutturamadi";
        return Sonuc::hemen_yeniden;
      }
      return uyusmazlik(ozet_tutmuyor(d_.yol));
    }
    // Whoever flushes it next (a download pool's flushing thread, the commit
    // stage) then waits for less.
    dosya.yazmaya_basla();
    Teslim t{std::move(klasor), std::move(dosya), govde_adi, yer_.ad,       d_.yol,
             d_.boyut,          kendisi_,         false,     nasil_satiri()};
    // The launcher is in place before anything else is fetched.
    if (teslim_ && !kendisi_) return teslim_(std::move(t)) ? Sonuc::yerinde : Sonuc::vazgec;
    if (!yerine_koy(t, 0, yama_.launcher_yenilendi, hata_)) return Sonuc::vazgec;
    if (nasil_ != nullptr) *nasil_ = nasil_satiri();
    return Sonuc::yerinde;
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
    yer_.fark_gecici = yer_.ad;
    yer_.fark_gecici += adlar::FARK_YENI_EKI;
    return true;
  }

  // What building from a hint came to.
  enum class IpucuSonu {
    yok,            // none applied, or each failed and was undone: the whole body follows
    kuruldu,        // the body is written whole, to be judged as any other
    durdu,          // stopped, or the sink refused a block (a stop, a write failure)
    ag_kesildi,     // a span's transfer failed: what is written is the body's beginning
    bastan_olmadi,  // a failed hint's bytes could not be cut away
  };

  // Worth asking for hints: the body is large enough for them to pay (and
  // ipucuyla_kur asks only when another file stands at the path).
  bool ipucu_uygun() const { return d_.boyut >= IPUCU_ESIGI; }

  // The patch, then the chunks, on this download's own connection, written
  // through `yazici` from the empty .yeni (`dosya`) on; `bastan` undoes what
  // a hint that failed wrote. Every address is the server's base address and
  // a name made of digests; nothing a hint says reaches a path or a host. A
  // hint that would not clearly fetch less than the body is not tried, and
  // one that takes longer than the body would is given up (ipucu_butcesi.hpp).
  template <typename BastanFn>
  IpucuSonu ipucuyla_kur(platform::AcikKlasor& klasor, platform::AcikDosya& dosya,
                         ParcaYazici& yazici, BastanFn& bastan) {
    platform::AcikDosya eski = platform::ac(klasor, yer_.ad, platform::Acilis::okuma_sirali);
    uint64_t eski_boyut = 0;
    if (!eski.acik() || !eski.boyut(eski_boyut) || eski_boyut == 0) return IpucuSonu::yok;
    const GovdeYazFn yaz = [&yazici](const unsigned char* veri, size_t n) {
      return yazici(veri, n);
    };
    // One budget for the patch and the chunks together.
    Harcama h(yama_.hiz_, d_.boyut);
    const SurdurFn surdur = [this, &h] {
      while (yama_.duraklat.load() && !durmali()) platform::uyu_ms(DURAKLAMA_ADIMI_MS);
      return !durmali() && !h.asildi();
    };
    // A hint's transfer: its bytes and time judged block by block, and a
    // refused block ends it.
    auto olculu = [this, &h](const ParcaFn& parca,
                             const std::function<Ag::Sonuc(const ParcaFn&)>& aktar) {
      return olculu_al(parca, aktar, &h);
    };
    // What the builder's result means for this attempt; nullopt: undone, go on.
    auto sonucu = [&](const KurulumSonucu& s, Yol yol) -> std::optional<IpucuSonu> {
      alinan_ += s.indirilen;
      if (s.tur == KurulumSonucu::Tur::tamam && yazici.konum() == d_.boyut) {
        yol_ = yol;
        return IpucuSonu::kuruldu;
      }
      if (durmali() || yazici.yazma_hatasi()) return IpucuSonu::durdu;
      if (h.asildi()) {
        // Given up for the whole body: another hint would cost the same wait.
        neden_ = "ipucu tum dosyadan yavas";
        return bastan() ? IpucuSonu::yok : IpucuSonu::bastan_olmadi;
      }
      // A failed transfer in the middle of chunks: every byte written was
      // checked, so it stays as the beginning of the body and is resumed.
      if (yol == Yol::dilim && s.tur == KurulumSonucu::Tur::ag_hatasi &&
          s.ag_sonucu == Ag::Sonuc::ag_hatasi && !yazici.cok_buyuk()) {
        son_ag_hatasi_ = s.ag_metni;
        return IpucuSonu::ag_kesildi;
      }
      neden_ = ipucu_nedeni(s, yazici);
      if (!bastan()) return IpucuSonu::bastan_olmadi;
      return std::nullopt;
    };

    FarkGirdisi fark;
    if (d_.boyut <= FARK_EN_BUYUK && eski_boyut <= FARK_EN_BUYUK &&
        fark_bul(eski, eski_boyut, surdur, fark)) {
      const std::u16string fark_adresi = yama_.taban_url_ + genislet(fark_yolu(fark.fark_ozet));
      h.aktarima_basla(fark.fark_boyut);
      const FarkAlFn al = [&](const ParcaFn& parca, std::u16string& hata) {
        return olculu(parca, [&](const ParcaFn& p) { return ag_.al(fark_adresi, 0, p, hata); });
      };
      const KurulumSonucu s = farkla_yeniye(klasor, dosya, eski, eski_boyut, fark, al, yazici,
                                            surdur);
      if (auto son = sonucu(s, Yol::fark)) return *son;
      if (!eski.konum(0)) return IpucuSonu::yok;
    }
    if (h.asildi()) return IpucuSonu::yok;
    DilimDizini dizin;
    uint64_t dizin_boyutu = 0;
    if (dizin_bul(dizin, dizin_boyutu)) {
      const AralikAlFn al = [&](uint64_t bas, uint64_t n, const ParcaFn& parca,
                                std::u16string& hata) {
        return olculu(parca,
                      [&](const ParcaFn& p) { return ag_.al_aralik(adres_, bas, n, p, hata); });
      };
      const OderFn oder = [&](uint64_t bayt, uint64_t aralik) {
        h.aktarima_basla(bayt);
        return ipucu_oder(dizin_boyutu + bayt, 1 + aralik, d_.boyut);
      };
      const KurulumSonucu s = dilimlerle_kur(eski, eski_boyut, dizin, al, yaz, surdur, oder);
      if (auto son = sonucu(s, Yol::dilim)) return *son;
    }
    return IpucuSonu::yok;
  }

  // What one hint phase has spent against its budget: the time its
  // transfers waited for the server, the bytes they brought, and what the
  // transfer now under way (the patch, or the chunks' spans) has still to
  // bring. Local work (reading the old file, decoding, writing, a pause) is
  // not the server's time and is not counted.
  class Harcama {
   public:
    Harcama(const AktarimHizi& hiz, uint64_t govde) : hiz_(hiz), govde_(govde) {}
    // A transfer of `beklenen` bytes starts being judged by its own rate,
    // against the body's time at the rate seen by now (the hint files
    // included).
    void aktarima_basla(uint64_t beklenen) {
      butce_ = IpucuButcesi(hiz_.govde_ms(govde_));
      alinan_ = 0;
      kalan_ = beklenen;
      hiz_us_ = 0;
    }
    // `n` more bytes after waiting `us` for them; false from the first time
    // the budget is found spent.
    bool aktarildi(uint64_t n, uint64_t us) {
      bekleme_us_ += us;
      hiz_us_ += us;
      alinan_ += n;
      kalan_ -= std::min(kalan_, n);
      if (!asildi_) asildi_ = !butce_.surer(bekleme_us_ / 1000, hiz_us_ / 1000, alinan_, kalan_);
      return !asildi_;
    }
    bool asildi() const { return asildi_; }

   private:
    const AktarimHizi& hiz_;
    const uint64_t govde_;
    IpucuButcesi butce_{std::nullopt};
    uint64_t bekleme_us_ = 0;  // every transfer of the phase
    uint64_t hiz_us_ = 0;      // the one under way
    uint64_t alinan_ = 0;
    uint64_t kalan_ = 0;
    bool asildi_ = false;
  };

  // Runs the transfer `aktar` through `parca`, adding its bytes and the time
  // it waited for them (not the time `parca` took) to the run's rate; with
  // `h`, each block is first judged against that hint's budget, and one over
  // it ends the transfer.
  Ag::Sonuc olculu_al(const ParcaFn& parca, const std::function<Ag::Sonuc(const ParcaFn&)>& aktar,
                      Harcama* h = nullptr) {
    uint64_t gelen = 0, bekleme_us = 0;
    uint64_t son_us = simdi_us();
    const ParcaFn sayan = [&](const unsigned char* veri, size_t n) {
      const uint64_t us = simdi_us() - son_us;
      gelen += n;
      bekleme_us += us;
      if (h != nullptr && !h->aktarildi(n, us)) return false;
      const bool devam = parca(veri, n);
      son_us = simdi_us();
      return devam;
    };
    const Ag::Sonuc r = aktar(sayan);
    yama_.hiz_.ekle(gelen, bekleme_us + (simdi_us() - son_us));
    return r;
  }

  // A patch's body is built in a file of its own (fark_gecici), full-size
  // with holes until it is done, and never under the .yeni's name, so that a
  // kill meanwhile leaves nothing that a later run would resume as the
  // beginning of the body (the next attempt removes it). It is hashed and
  // counted through `yazici` as it is decoded. When it is whole, `dosya` (the
  // empty .yeni, removed) becomes that file, which goes on to be judged and
  // renamed onto the target under its own name.
  KurulumSonucu farkla_yeniye(platform::AcikKlasor& klasor, platform::AcikDosya& dosya,
                              platform::AcikDosya& eski, uint64_t eski_boyut,
                              const FarkGirdisi& fark, const FarkAlFn& al, ParcaYazici& yazici,
                              const SurdurFn& surdur) {
    KurulumSonucu s;
    auto kodlu = [](const char* metin) {
      return std::string(metin) + " (kod " + std::to_string(platform::son_hata()) + ")";
    };
    platform::AcikDosya gecici =
        platform::ac(klasor, yer_.fark_gecici, platform::Acilis::okuma_yazma);
    if (!gecici.acik()) {
      s.tur = KurulumSonucu::Tur::kaynak_yetmedi;
      s.neden = kodlu("fark icin gecici dosya acilamadi");
      return s;
    }
    gecici.kip_ayarla(calistirilabilir_);
    const GovdeYazFn ozetle = [&yazici](const unsigned char* veri, size_t n) {
      return yazici.yazilmis(veri, n);
    };
    s = farkla_kur(eski, eski_boyut, fark, gecici, d_.boyut, al, ozetle, surdur);
    if (s.tur != KurulumSonucu::Tur::tamam || yazici.konum() != d_.boyut) {
      gecici.kapat();
      platform::sil(klasor, yer_.fark_gecici);
      return s;
    }
    // The whole body goes on under its own name (hashed, flushed and renamed
    // onto the target like any .yeni); the empty .yeni gives way to it.
    dosya.kapat();
    platform::sil(klasor, yer_.gecici);
    dosya = std::move(gecici);
    return s;
  }

  // Why a hint was given up, for the log.
  std::string ipucu_nedeni(const KurulumSonucu& s, const ParcaYazici& yazici) const {
    if (yazici.cok_buyuk()) return "ipucu dosyadan buyuk bir govde uretti";
    if (!s.neden.empty()) return s.neden;
    if (!s.ag_metni.empty()) return daralt(s.ag_metni);
    if (s.ag_sonucu == Ag::Sonuc::bastan_gonderildi) return "sunucu araligi yok saydi";
    return "ipucu kullanilamadi";
  }

  // A hint file into memory, at most `sinir` bytes; false (the reason noted
  // unless the server simply has none) when it cannot be had: `buyuk` when it
  // runs past its cap. Every byte that arrived counts as fetched.
  bool ipucu_al(const std::string& yol, uint64_t sinir, const char* buyuk, std::string& govde) {
    govde.clear();
    bool tasti = false;
    uint64_t gelen = 0;
    const ParcaFn parca = [&](const unsigned char* veri, size_t n) {
      gelen += n;
      if (n > sinir - govde.size()) {
        tasti = true;
        return false;
      }
      govde.append(reinterpret_cast<const char*>(veri), n);
      return true;
    };
    std::u16string hata;
    const Ag::Sonuc s = olculu_al(parca, [&](const ParcaFn& p) {
      return ag_.al(yama_.taban_url_ + genislet(yol), 0, p, hata);
    });
    alinan_ += gelen;
    if (tasti) {
      neden_ = buyuk;
      return false;
    }
    if (s == Ag::Sonuc::tamam) return true;
    if (hata != u"HTTP 404") neden_ = hata.empty() ? "ipucu alinamadi" : daralt(hata);
    return false;
  }

  // The patch for exactly the old file, from the body's list, when it is
  // clearly smaller than the body. Its digest is the one verification read,
  // or, when the sizes differed (so that it read nothing), the file's own,
  // made here only if the list has a patch for a file of its size.
  bool fark_bul(platform::AcikDosya& eski, uint64_t eski_boyut, const SurdurFn& surdur,
                FarkGirdisi& bulunan) {
    std::string govde;
    if (!ipucu_al(fark_listesi_yolu(d_.ozet), FARK_LISTESI_SINIRI, "fark listesi cok buyuk",
                  govde)) {
      return false;
    }
    std::vector<FarkGirdisi> farklar;
    if (!fark_listesi_coz(govde, d_.ozet, d_.boyut, farklar, neden_)) return false;
    std::string ozet = eski_ozet_;
    for (const FarkGirdisi& f : farklar) {
      if (f.eski_boyut != eski_boyut) continue;
      if (ozet.empty() && !eski_ozeti(eski, surdur, ozet)) return false;
      if (f.eski_ozet != ozet) continue;
      // The list and the patch against the body alone, in one request.
      if (!ipucu_oder(govde.size() + f.fark_boyut, 2, d_.boyut)) {
        neden_ =
            "fark tum dosyadan belirgin kucuk degil (" + std::to_string(f.fark_boyut) + " bayt)";
        return false;
      }
      bulunan = f;
      return true;
    }
    return false;
  }
  // SHA-256 of the old file from its start; false when it cannot be read
  // whole or a stop came.
  bool eski_ozeti(platform::AcikDosya& eski, const SurdurFn& surdur, std::string& cikti) {
    if (!eski.konum(0)) return false;
    if (!tampon_) tampon_.reset(new unsigned char[BLOK]);
    Ozet ozet;
    for (;;) {
      if (!surdur()) return false;
      uint32_t okunan = 0;
      if (!eski.oku(tampon_.get(), BLOK, okunan)) return false;
      if (okunan == 0) break;
      ozet.ekle(tampon_.get(), okunan);
    }
    unsigned char baytlar[32];
    if (!ozet.bitir(baytlar)) return false;
    cikti = onaltilik(baytlar);
    return eski.konum(0);
  }

  // The body's chunk index, and its size in `boyut`.
  bool dizin_bul(DilimDizini& dizin, uint64_t& boyut) {
    std::string govde;
    if (!ipucu_al(dilim_dizini_yolu(d_.ozet), dilim_dizini_siniri(d_.boyut),
                  "dilim dizini cok buyuk", govde)) {
      return false;
    }
    boyut = govde.size();
    return dilim_dizini_coz(govde, d_.ozet, d_.boyut, dizin, neden_);
  }

  // "aktarildi: " + path + " (" + how + ", " + bytes fetched + " / " + size +
  // " bayt" + "; " + why a hint was given up, if one was + ")", for a body
  // where hints can apply (empty for a smaller one): a line for every small
  // file would double the log, and a release of many thousands of files
  // would push one run's lines past the log's size cap.
  std::string nasil_satiri() const {
    if (d_.boyut < IPUCU_ESIGI) return {};
    const char* nasil = yol_ == Yol::fark ? "yama" : yol_ == Yol::dilim ? "dilimler" : "tum dosya";
    std::string s = "aktarildi: " + d_.yol + " (" + nasil + ", " + std::to_string(alinan_) + " / " +
                    std::to_string(d_.boyut) + " bayt";
    // A patch given up before the chunks is a fallback too, and says why.
    if (yol_ != Yol::fark && !neden_.empty()) s += "; " + neden_;
    return s + ")";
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
  // Holds while paused between blocks; false on a stop (durmali).
  bool geri_oku(platform::AcikDosya& dosya, Ozet& ozet, uint64_t& mevcut) {
    if (!dosya.boyut(mevcut) || mevcut > d_.boyut) {
      mevcut = 0;
      return dosya.konum(0) && dosya.sonu_burasi();
    }
    // Only a partial file needs the buffer; most downloads start afresh.
    if (mevcut > 0 && !tampon_) tampon_.reset(new unsigned char[BLOK]);
    for (uint64_t okunan_toplam = 0; okunan_toplam < mevcut;) {
      // A partial file of gigabytes takes a while to read back.
      while (yama_.duraklat.load() && !durmali()) platform::uyu_ms(DURAKLAMA_ADIMI_MS);
      if (durmali()) return false;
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
  const std::string eski_ozet_;
  std::string* const nasil_;
  bool ipucu_denendi_ = false;
  Yol yol_ = Yol::butun;
  uint64_t alinan_ = 0;  // bytes this call fetched, hints included
  std::string neden_;    // why the last hint tried was given up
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
