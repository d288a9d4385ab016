/*
 * Rebuilds a file from its old version and a streamed patch, while a ticketed byte budget limits
 * how much memory concurrent rebuilds hold. farkla_kur first obtains its share, then loads the old
 * file and feeds each fetched piece to both the hash and the decoder, whose output goes straight
 * to the caller. Output therefore leaves before the patch's digest is known, and only a final
 * tamam makes it usable. The budget's counters and tickets are shared by threads and change only
 * under its mutex.
 */
#include "patcher/fark_kurulum.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>

#include "release/fark.hpp"
#include "release/ozet.hpp"

namespace kv {

namespace {

constexpr size_t kBlok = 4u << 20;
// The decoder's context and its input and output blocks, beside the window.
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

}  // namespace

uint64_t fark_bellek_payi(uint64_t eski_boyut, uint64_t yeni_boyut) {
  // For an old file of 100 MiB and a new one of 120 MiB this gives 224 MiB.
  return eski_boyut + yeni_boyut + kCozucuEki;
}

bool FarkBellegi::al(uint64_t bayt, const SurdurFn& surdur) {
  std::unique_lock<std::mutex> k(m_);
  const uint64_t sira = verilen_sira_++;
  while (true) {
    // The inner min keeps the subtraction from wrapping when one oversized share holds more than
    // the budget. With 700 of 1024 MiB held, a request for 400 waits, and a later one for 100
    // waits behind it although it would fit, so large requests are not starved.
    if (sira == hizmet_sirasi_ && (tutulan_ == 0 || bayt <= butce_ - std::min(butce_, tutulan_))) {
      tutulan_ += bayt;
      // The turn passes on at the grant, not at the release, so the next ticket can run alongside
      // if its share fits too.
      siradakine_gec();
      return true;
    }
    cv_.wait_for(k, std::chrono::milliseconds(100));
    // surdur may block for as long as a pause lasts; holding the lock meanwhile would keep other
    // threads from releasing their shares.
    k.unlock();
    const bool devam = surdur();
    k.lock();
    if (!devam) {
      // An abandoned ticket must not hold up the queue. If its turn has come, the turn moves on
      // now; otherwise the number is noted for siradakine_gec to skip. If ticket 5 gives up while
      // 4 is waiting, granting 4 moves the turn to 6.
      if (sira == hizmet_sirasi_) {
        siradakine_gec();
      } else {
        vazgecilen_.insert(sira);
      }
      return false;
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

FarkBellegi& fark_bellegi() {
  static FarkBellegi b(FARK_BELLEK_BUTCESI);
  return b;
}

KurulumSonucu farkla_kur(platform::AcikDosya& eski, uint64_t eski_boyut, const FarkGirdisi& fark,
                         uint64_t yeni_boyut, const FarkAlFn& al, const GovdeYazFn& yaz,
                         const SurdurFn& surdur, FarkBellegi& bellek) {
  KurulumSonucu s;
  using T = KurulumSonucu::Tur;
  if (eski_boyut > FARK_EN_BUYUK || yeni_boyut > FARK_EN_BUYUK) {
    return basarisiz(s, T::ipucu_yanlis, "fark icin dosya cok buyuk");
  }
  if (eski_boyut != fark.eski_boyut) {
    return basarisiz(s, T::ipucu_yanlis, "fark baska bir eski dosyanin");
  }
  if (!bellek.al(fark_bellek_payi(eski_boyut, yeni_boyut), surdur)) {
    s.tur = T::durduruldu;
    return s;
  }
  // Declared before the buffer and the decoder, so it is destroyed after them: on every return
  // their memory is freed before the share is given back.
  Pay pay(bellek, fark_bellek_payi(eski_boyut, yeni_boyut));

  // The old file is not hashed again against the list's old digest: the
  // caller chose this patch by the digest it just verified, the frame's own
  // checksum fails on another reference, and the caller hashes the result.
  std::unique_ptr<unsigned char[]> eski_veri(
      new (std::nothrow) unsigned char[std::max<uint64_t>(eski_boyut, 1)]);
  if (!eski_veri) return basarisiz(s, T::eski_okunamadi, "eski dosya icin bellek yetmedi");
  if (!eski.konum(0)) {
    return basarisiz(
        s, T::eski_okunamadi,
        "eski dosyada konum alinamadi (kod " + std::to_string(platform::son_hata()) + ")");
  }
  for (uint64_t okunan_toplam = 0; okunan_toplam < eski_boyut;) {
    if (!surdur()) {
      s.tur = T::durduruldu;
      return s;
    }
    uint32_t okunan = 0;
    const auto iste = static_cast<uint32_t>(std::min<uint64_t>(kBlok, eski_boyut - okunan_toplam));
    if (!eski.oku(eski_veri.get() + okunan_toplam, iste, okunan)) {
      return basarisiz(s, T::eski_okunamadi,
                       "eski dosya okunamadi (kod " + std::to_string(platform::son_hata()) + ")");
    }
    if (okunan == 0) return basarisiz(s, T::eski_okunamadi, "eski dosya kisaldi");
    okunan_toplam += okunan;
  }

  // The reference is a view into eski_veri, which is declared earlier and so outlives the decoder.
  FarkCozucu cozucu(std::string_view(reinterpret_cast<const char*>(eski_veri.get()), eski_boyut),
                    yeni_boyut);
  const FarkCiktiFn cikti = [&](const unsigned char* v, size_t n) {
    if (!yaz(v, n)) return false;
    s.kopyalanan += n;
    return true;
  };
  Ozet ozet;
  enum class Ariza { yok, uzun, bozuk, durdu } ariza = Ariza::yok;
  std::string fark_hatasi;
  const ParcaFn parca = [&](const unsigned char* v, size_t n) {
    // Checked before counting, so indirilen never passes fark_boyut and the subtraction cannot
    // wrap. With 1000 bytes listed and 900 received, a piece of 150 is refused whole.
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
      case FarkCozucu::Durum::durduruldu:
        ariza = Ariza::durdu;
        return false;
      default:
        return true;
    }
  };
  std::u16string hata;
  const Ag::Sonuc r = al(parca, hata);
  // Looked at before r, because a refusal by parca is the real cause whatever result the fetch
  // then reports.
  switch (ariza) {
    case Ariza::uzun:
      return basarisiz(s, T::ipucu_yanlis, "fark listelenenden uzun geldi");
    case Ariza::bozuk:
      return basarisiz(s, T::ipucu_yanlis, fark_hatasi);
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
  // The decoder is asked to finish only after the length and digest hold.
  if (onaltilik(o.data()) != fark.fark_ozet) {
    return basarisiz(s, T::ipucu_yanlis, "fark ozeti tutmuyor");
  }
  switch (cozucu.son(cikti, fark_hatasi)) {
    case FarkCozucu::Durum::bitti:
      return s;
    case FarkCozucu::Durum::durduruldu:
      s.tur = T::durduruldu;
      return s;
    default:
      return basarisiz(s, T::ipucu_yanlis, fark_hatasi);
  }
}

}  // namespace kv
