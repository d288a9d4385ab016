#include "patcher/fark_kurulum.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "patcher/is_baslat.hpp"
#include "platform/dosya.hpp"
#include "release/fark.hpp"
#include "release/ozet.hpp"

namespace kv {

namespace {

// The body is read back for the caller in blocks of this size.
constexpr uint32_t kBlok = 1u << 20;
// The decoder's context and its input block (zstd's largest block), with
// room to spare.
constexpr uint64_t kCozucuEki = 4ull << 20;

KurulumSonucu& basarisiz(KurulumSonucu& s, KurulumSonucu::Tur tur, std::string neden) {
  s.tur = tur;
  s.neden = std::move(neden);
  return s;
}

// Holds a share of the budget until it ends.
class Pay {
 public:
  // Takes over a share that al has already granted; bayt must be the same amount, since the
  // destructor gives back exactly that.
  Pay(FarkBellegi& b, uint64_t bayt) : b_(b), bayt_(bayt) {}
  ~Pay() { b_.birak(bayt_); }
  Pay(const Pay&) = delete;
  Pay& operator=(const Pay&) = delete;

 private:
  FarkBellegi& b_;
  const uint64_t bayt_;
};

// Brings the output's pages in ahead of the decoder, a few threads at a
// time and at most kOnde past what it has written: the first touch of a
// fresh page of the file (a fault that zeroes it, slow where the memory is
// new to the machine) then costs the decoder's thread nothing. Kept close
// behind the writer so that the zeroed pages ahead stay few and are not
// written to disk before their real bytes. With no thread to be had, the
// decoder's own faults do the work.
class OnYukleme {
 public:
  static constexpr uint64_t kParca = 2u << 20;
  static constexpr uint64_t kOnde = 256u << 20;

  // A view of a piece or less is left to the writer's faults.
  OnYukleme(const platform::Eslem& e, unsigned is_sayisi) : e_(e) {
    const auto parca = static_cast<unsigned>(
        std::min<uint64_t>(is_sayisi, e.boyut() > kParca ? e.boyut() / kParca : 0));
    isler_.resize(parca);
    for (std::thread& t : isler_) {
      if (!is_baslat(t, [this] { calis(); })) break;
    }
  }
  ~OnYukleme() { bitir(); }
  OnYukleme(const OnYukleme&) = delete;
  OnYukleme& operator=(const OnYukleme&) = delete;

  // The writer has reached `yazilan`; a waiting thread is woken only when
  // that passes a piece's boundary.
  void ilerle(uint64_t yazilan) {
    if (yazilan / kParca == bildirilen_ / kParca) return;
    bildirilen_ = yazilan;
    {
      std::lock_guard<std::mutex> k(m_);
      yazilan_ = yazilan;
    }
    cv_.notify_all();
  }

  void bitir() {
    {
      std::lock_guard<std::mutex> k(m_);
      bitti_ = true;
    }
    cv_.notify_all();
    for (auto& t : isler_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  // The pieces are handed out front to back, whatever number of threads
  // the system gave.
  void calis() {
    while (true) {
      uint64_t o = 0;
      {
        std::unique_lock<std::mutex> k(m_);
        cv_.wait(k, [&] { return bitti_ || sonraki_ >= e_.boyut() || sonraki_ < yazilan_ + kOnde; });
        if (bitti_ || sonraki_ >= e_.boyut()) return;
        // What the writer has passed it brought in itself.
        if (sonraki_ + kParca <= yazilan_) sonraki_ = yazilan_ / kParca * kParca;
        o = sonraki_;
        sonraki_ += kParca;
      }
      platform::eslem_on_yukle(e_, o, kParca);
    }
  }

  const platform::Eslem& e_;
  std::vector<std::thread> isler_;
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t yazilan_ = 0;
  uint64_t sonraki_ = 0;  // the next piece to bring in
  bool bitti_ = false;
  uint64_t bildirilen_ = 0;  // the writer's own copy, read without the lock
};

// A share of the cores: the pages come in on several at once where the
// system backs fresh memory slowly, and the download's other work keeps some.
unsigned on_yukleme_isi() {
  return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
}

}  // namespace

uint64_t fark_bellek_payi(uint64_t, uint64_t) { return kCozucuEki + kBlok; }

uint64_t fark_butcesi(bool bilinen, uint64_t kullanilabilir) {
  if (!bilinen) return FARK_BELLEK_BUTCESI;
  return std::min(FARK_BELLEK_BUTCESI, kullanilabilir / 4);
}

FarkBellegi::Alim FarkBellegi::al(uint64_t bayt, const SurdurFn& surdur) {
  std::unique_lock<std::mutex> k(m_);
  if (bayt > butce_) return Alim::sigmaz;
  const uint64_t sira = verilen_sira_++;
  while (true) {
    if (sira == hizmet_sirasi_ && bayt <= butce_ - std::min(butce_, tutulan_)) {
      tutulan_ += bayt;
      siradakine_gec();
      return Alim::alindi;
    }
    cv_.wait_for(k, std::chrono::milliseconds(100));
    k.unlock();
    const bool devam = surdur();
    k.lock();
    if (!devam) {
      if (sira == hizmet_sirasi_) {
        siradakine_gec();
      } else {
        vazgecilen_.insert(sira);
      }
      return Alim::durdu;
    }
  }
}

void FarkBellegi::siradakine_gec() {
  ++hizmet_sirasi_;
  while (vazgecilen_.erase(hizmet_sirasi_) > 0) ++hizmet_sirasi_;
  cv_.notify_all();
}

void FarkBellegi::birak(uint64_t bayt) {
  std::lock_guard<std::mutex> k(m_);
  tutulan_ -= std::min(tutulan_, bayt);
  cv_.notify_all();
}

uint64_t FarkBellegi::tutulan() const {
  std::lock_guard<std::mutex> k(m_);
  return tutulan_;
}

uint64_t FarkBellegi::butce() const {
  std::lock_guard<std::mutex> k(m_);
  return butce_;
}

void FarkBellegi::butce_ayarla(uint64_t butce) {
  std::lock_guard<std::mutex> k(m_);
  butce_ = butce;
  cv_.notify_all();
}

FarkBellegi& fark_bellegi() {
  static FarkBellegi b(FARK_BELLEK_BUTCESI);
  return b;
}

uint64_t fark_butcesini_belirle() {
  uint64_t bayt = 0;
  const bool bilinen = platform::kullanilabilir_bellek(bayt);
  const uint64_t butce = fark_butcesi(bilinen, bayt);
  fark_bellegi().butce_ayarla(butce);
  return butce;
}

namespace {

std::string kodlu(const char* metin) {
  return std::string(metin) + " (kod " + std::to_string(platform::son_hata()) + ")";
}

std::string mib(uint64_t bayt) { return std::to_string((bayt + (1 << 20) - 1) >> 20) + " MiB"; }

}  // namespace

KurulumSonucu farkla_kur(platform::AcikDosya& eski, uint64_t eski_boyut, const FarkGirdisi& fark,
                         platform::AcikDosya& hedef, uint64_t yeni_boyut, const FarkAlFn& al,
                         const GovdeYazFn& ozetle, const SurdurFn& surdur, FarkBellegi& bellek) {
  KurulumSonucu s;
  using T = KurulumSonucu::Tur;
  if (eski_boyut > FARK_EN_BUYUK || yeni_boyut > FARK_EN_BUYUK) {
    return basarisiz(s, T::ipucu_yanlis, "fark icin dosya cok buyuk");
  }
  if (eski_boyut != fark.eski_boyut) {
    return basarisiz(s, T::ipucu_yanlis, "fark baska bir eski dosyanin");
  }
  const uint64_t payi = fark_bellek_payi(eski_boyut, yeni_boyut);
  switch (bellek.al(payi, surdur)) {
    case FarkBellegi::Alim::alindi:
      break;
    case FarkBellegi::Alim::sigmaz:
      return basarisiz(s, T::kaynak_yetmedi,
                       "fark icin bellek yetmedi (" + mib(payi) + " gerekli, butce " +
                           mib(bellek.butce()) + ")");
    case FarkBellegi::Alim::durdu:
      s.tur = T::durduruldu;
      return s;
  }
  Pay pay(bellek, payi);

  // The old file is not hashed again against the list's old digest: the
  // caller chose this patch by the digest it just verified, the frame's own
  // checksum fails on another reference, and the caller hashes the result.
  platform::Eslem eski_eslem = platform::eslem_oku(eski, eski_boyut);
  if (!eski_eslem.acik()) return basarisiz(s, T::kaynak_yetmedi, kodlu("eski dosya eslenemedi"));
  // Sized first (a file with holes where nothing is written yet), then
  // filled through the mapping in the order the patch gives.
  if (!hedef.konum(0) || !hedef.sonu_burasi() || !hedef.konum(yeni_boyut) ||
      !hedef.sonu_burasi() || !hedef.konum(0)) {
    return basarisiz(s, T::kaynak_yetmedi, kodlu("fark icin dosya hazirlanamadi"));
  }
  platform::Eslem yeni_eslem = platform::eslem_yaz(hedef, yeni_boyut);
  if (!yeni_eslem.acik()) return basarisiz(s, T::kaynak_yetmedi, kodlu("yeni dosya eslenemedi"));
  OnYukleme on_yukleme(yeni_eslem, on_yukleme_isi());
  const KorumaFn koru = [&](void (*is)(void*), void* baglam) {
    return platform::eslem_korumali(eski_eslem, yeni_eslem, is, baglam);
  };
  FarkCozucu cozucu(
      std::string_view(reinterpret_cast<const char*>(eski_eslem.veri()), eski_boyut),
      yeni_boyut, yeni_eslem.veri(), koru);

  // What was decoded is read back with ordinary reads, which a file cut
  // short answers with an error instead of a fault.
  std::unique_ptr<unsigned char[]> tampon(new (std::nothrow) unsigned char[kBlok]);
  if (!tampon) return basarisiz(s, T::kaynak_yetmedi, "fark icin bellek yetmedi");
  bool geri_okunamadi = false;
  const FarkCiktiFn cikti = [&](const unsigned char* bas, size_t n) {
    on_yukleme.ilerle(static_cast<uint64_t>(bas - yeni_eslem.veri()) + n);
    while (n > 0) {
      const auto iste = static_cast<uint32_t>(std::min<size_t>(kBlok, n));
      uint32_t okunan = 0;
      if (!hedef.oku(tampon.get(), iste, okunan) || okunan == 0) {
        geri_okunamadi = true;
        return false;
      }
      if (!ozetle(tampon.get(), okunan)) return false;
      s.kopyalanan += okunan;
      n -= okunan;
    }
    return true;
  };
  Ozet ozet;
  enum class Ariza { yok, uzun, bozuk, kisaldi, durdu } ariza = Ariza::yok;
  std::string fark_hatasi;
  const ParcaFn parca = [&](const unsigned char* v, size_t n) {
    if (n > fark.fark_boyut - s.indirilen) {
      ariza = Ariza::uzun;
      return false;
    }
    s.indirilen += n;
    ozet.ekle(v, n);
    switch (cozucu.ekle(v, n, cikti, fark_hatasi)) {
      case FarkCozucu::Durum::bozuk:
        ariza = Ariza::bozuk;
        return false;
      case FarkCozucu::Durum::kisaldi:
        ariza = Ariza::kisaldi;
        return false;
      case FarkCozucu::Durum::durduruldu:
        ariza = geri_okunamadi ? Ariza::kisaldi : Ariza::durdu;
        if (geri_okunamadi) fark_hatasi = kodlu("fark uygulanirken yeni dosya okunamadi");
        return false;
      default:
        return true;
    }
  };
  std::u16string hata;
  const Ag::Sonuc r = al(parca, hata);
  switch (ariza) {
    case Ariza::uzun:
      return basarisiz(s, T::ipucu_yanlis, "fark listelenenden uzun geldi");
    case Ariza::bozuk:
      return basarisiz(s, T::ipucu_yanlis, fark_hatasi);
    case Ariza::kisaldi:
      return basarisiz(s, T::kaynak_yetmedi, fark_hatasi);
    case Ariza::durdu:
      s.tur = T::durduruldu;
      return s;
    case Ariza::yok:
      break;
  }
  if (r == Ag::Sonuc::durduruldu) {
    s.tur = T::durduruldu;
    return s;
  }
  if (r != Ag::Sonuc::tamam) {
    s.tur = T::ag_hatasi;
    s.ag_sonucu = r;
    s.ag_metni = std::move(hata);
    return s;
  }
  if (s.indirilen != fark.fark_boyut) return basarisiz(s, T::ipucu_yanlis, "fark eksik geldi");
  OzetBaytlari o;
  if (!ozet.bitir(o.data())) return basarisiz(s, T::ipucu_yanlis, "ozet hesaplanamadi");
  if (onaltilik(o.data()) != fark.fark_ozet) {
    return basarisiz(s, T::ipucu_yanlis, "fark ozeti tutmuyor");
  }
  switch (cozucu.son(cikti, fark_hatasi)) {
    case FarkCozucu::Durum::bitti:
      break;
    case FarkCozucu::Durum::durduruldu:
      if (geri_okunamadi) {
        return basarisiz(s, T::kaynak_yetmedi, kodlu("fark uygulanirken yeni dosya okunamadi"));
      }
      s.tur = T::durduruldu;
      return s;
    case FarkCozucu::Durum::kisaldi:
      return basarisiz(s, T::kaynak_yetmedi, fark_hatasi);
    default:
      return basarisiz(s, T::ipucu_yanlis, fark_hatasi);
  }
  on_yukleme.bitir();
  // The pages written through the view reach the file before it is renamed
  // (Windows flushes a view apart from the file's own buffers).
  if (!yeni_eslem.diske_yaz()) {
    return basarisiz(s, T::kaynak_yetmedi, kodlu("fark ile yazilan dosya diske yazilamadi"));
  }
  return s;
}

}  // namespace kv
