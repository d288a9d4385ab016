// Rebuilding a new file body by one binary patch applied to the old file:
// the old file is read whole into memory as the decoder's reference, the
// patch streams in, is checked against the size and digest its list gives,
// and the body it decodes goes to the caller block by block.
//
// Applying a patch holds the old file and a window of up to the new file's
// size in memory, up to 1 GiB for the largest pair. Downloads run several at
// once, so every application first takes its share of one process-wide
// budget (FarkBellegi) and waits its turn when the share does not fit.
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

// The memory all patch applications of the process hold at once: enough for
// one pair of the largest files, or several smaller ones side by side.
inline constexpr uint64_t FARK_BELLEK_BUTCESI = 1024ull * 1024 * 1024;

// The memory one application takes: the old file, the decoder's window
// (bounded by the new file's size, which the frame must announce) and its
// buffers.
uint64_t fark_bellek_payi(uint64_t eski_boyut, uint64_t yeni_boyut);

// A counting budget of bytes, shared by threads. Shares are granted in the
// order they were asked for; one larger than the whole budget is granted
// when nothing else is held, and then alone.
class FarkBellegi {
 public:
  explicit FarkBellegi(uint64_t butce) : butce_(butce) {}
  FarkBellegi(const FarkBellegi&) = delete;
  FarkBellegi& operator=(const FarkBellegi&) = delete;

  // Waits until `bayt` can be held, calling `surdur` (without the lock) at
  // least every 100 ms meanwhile; false when it said stop, nothing then held.
  bool al(uint64_t bayt, const SurdurFn& surdur);
  void birak(uint64_t bayt);
  uint64_t tutulan() const;

 private:
  void siradakine_gec();  // under the lock

  const uint64_t butce_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  uint64_t tutulan_ = 0;
  uint64_t verilen_sira_ = 0;      // the next ticket handed out
  uint64_t hizmet_sirasi_ = 0;     // the ticket whose turn it is
  std::set<uint64_t> vazgecilen_;  // tickets whose holders stopped waiting
};

// The process's budget, FARK_BELLEK_BUTCESI.
FarkBellegi& fark_bellegi();

// Writes the body of `yeni_boyut` bytes that the patch `fark` rebuilds from
// `eski` (`eski_boyut` bytes, read from its start) through `yaz`. The old
// file must have the size the list gives, and both files be at most
// FARK_EN_BUYUK. A patch of another length or digest than listed, or one that
// does not decode to exactly `yeni_boyut` bytes, is ipucu_yanlis; its output
// already passed to `yaz` is then not a body to keep. kopyalanan counts the
// body's bytes written, indirilen the patch's bytes fetched.
KurulumSonucu farkla_kur(platform::AcikDosya& eski, uint64_t eski_boyut, const FarkGirdisi& fark,
                         uint64_t yeni_boyut, const FarkAlFn& al, const GovdeYazFn& yaz,
                         const SurdurFn& surdur, FarkBellegi& bellek = fark_bellegi());

}  // namespace kv
