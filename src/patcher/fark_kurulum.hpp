// Rebuilding a new file body by one binary patch applied to the old file:
// the old file is mapped read-only as the decoder's reference, the patch
// streams in, is checked against the size and digest its list gives, and the
// body is decoded straight into a mapping of the output file, then read back
// in order for the caller to hash.
//
// What stays in the process's own memory is the decoder's context and a few
// buffers, whatever the files' sizes; the mapped pages are the files' cache.
// Downloads run several at once, so every application first takes its share
// of one process-wide budget (FarkBellegi), set from the memory the machine
// has when a run starts, and waits its turn while others hold it; a share
// larger than the whole budget is refused, and the caller goes on without the
// patch.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "patcher/dilim_kurulum.hpp"
#include "release/fark_listesi.hpp"

namespace kv {

// Fetches the whole patch into `parca`: what Ag::al returns (anything but
// tamam is a failure; `hata` set then).
using FarkAlFn = std::function<Ag::Sonuc(const ParcaFn& parca, std::u16string& hata)>;

// The most that all patch applications of the process hold at once, however
// much memory the machine has.
inline constexpr uint64_t FARK_BELLEK_BUTCESI = 1024ull * 1024 * 1024;

// The memory of its own that one application takes: the decoder's context,
// its input block and the buffer the body is read back through. The files
// themselves are mapped.
uint64_t fark_bellek_payi(uint64_t eski_boyut, uint64_t yeni_boyut);

// The budget for a machine with `kullanilabilir` bytes available (false
// `bilinen`: it cannot be told): a quarter of it, at most
// FARK_BELLEK_BUTCESI.
uint64_t fark_butcesi(bool bilinen, uint64_t kullanilabilir);

// A counting budget of bytes, shared by threads. Shares are granted in the
// order they were asked for; one larger than the whole budget is refused.
class FarkBellegi {
 public:
  explicit FarkBellegi(uint64_t butce) : butce_(butce) {}
  FarkBellegi(const FarkBellegi&) = delete;
  FarkBellegi& operator=(const FarkBellegi&) = delete;

  enum class Alim { alindi, sigmaz, durdu };
  // Waits until `bayt` can be held, calling `surdur` (without the lock) at
  // least every 100 ms meanwhile: alindi when held; sigmaz at once when it
  // is larger than the whole budget; durdu when `surdur` said stop. Nothing
  // is held but after alindi.
  Alim al(uint64_t bayt, const SurdurFn& surdur);
  void birak(uint64_t bayt);
  uint64_t tutulan() const;
  uint64_t butce() const;
  // A new budget for the shares asked for from now on (a run's start).
  void butce_ayarla(uint64_t butce);

 private:
  void siradakine_gec();  // under the lock

  uint64_t butce_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  uint64_t tutulan_ = 0;
  uint64_t verilen_sira_ = 0;      // the next ticket handed out
  uint64_t hizmet_sirasi_ = 0;     // the ticket whose turn it is
  std::set<uint64_t> vazgecilen_;  // tickets whose holders stopped waiting
};

// The process's budget: FARK_BELLEK_BUTCESI until fark_butcesini_belirle.
FarkBellegi& fark_bellegi();

// Sets the process's budget from the memory the machine has now; a run
// calls it as it starts. Returns the budget.
uint64_t fark_butcesini_belirle();

// Writes the body of `yeni_boyut` bytes that the patch `fark` rebuilds from
// `eski` (`eski_boyut` bytes from its start, mapped) into `hedef`, a file
// opened read-write that is sized to `yeni_boyut` here and written through
// its mapping: until this returns tamam it is no prefix of the body, so the
// caller keeps it under a name that is never resumed. As the body is
// decoded it is read back from `hedef` and passed to `ozetle` in order
// (hashing, progress); false there stops. The old file must have the size
// the list gives, and both files be at most FARK_EN_BUYUK. A patch of
// another length or digest than listed, or one that does not decode to
// exactly `yeni_boyut` bytes, is ipucu_yanlis; a mapped file cut short
// meanwhile, a mapping or share of memory that cannot be had, is
// kaynak_yetmedi (`neden` says which). kopyalanan counts the body's bytes
// passed on, indirilen the patch's bytes fetched.
KurulumSonucu farkla_kur(platform::AcikDosya& eski, uint64_t eski_boyut, const FarkGirdisi& fark,
                         platform::AcikDosya& hedef, uint64_t yeni_boyut, const FarkAlFn& al,
                         const GovdeYazFn& ozetle, const SurdurFn& surdur,
                         FarkBellegi& bellek = fark_bellegi());

}  // namespace kv
