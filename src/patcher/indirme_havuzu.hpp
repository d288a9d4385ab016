// Several downloads in flight: a fixed number of threads, each with its own
// connection (Ag::kardes) and hashing thread, take the entries the run hands
// out, in the order given, and download each with Yama::indir's attempts,
// waits, resume and caps. A verified file is not flushed or renamed by the
// thread, which goes on to its next request at once: a flushing thread beside
// it flushes the file and keeps it in the entry's Is for the run, which hands
// the files to the commit stage in list order. The threads write no progress member and send no
// status; their bytes go to one counter that the run thread reads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "patcher/yerlestirme.hpp"
#include "release/bildirim.hpp"

namespace kv {

class Ag;
class OzetHatti;
class Yama;

// One entry in flight. The run makes it and reads it once `bitti` (under the
// pool's lock; see IndirmeHavuzu::bekle); the pool's thread fills it.
struct Is {
  explicit Is(const Dosya& girdi) : d(girdi) {}
  const Dosya& d;
  std::string eski_ozet;  // of the file at its path (IndirmeBaglami::eski_ozet)
  // Set by the run: give up as on a stop, keeping the temporary file.
  std::atomic<bool> kes{false};
  bool bitti = false;
  bool basarili = false;     // the verified file waits in `teslim`
  bool dagitilmadi = false;  // failed at its path check, never handed out
  std::string hata;          // when it failed, unless it was stopped
  Teslim teslim;
  std::vector<std::u16string> olusan;  // folders its attempts made again
};

class IndirmeHavuzu {
 public:
  // Files larger than this are "large": a dozen of them in flight already
  // keep a distant line busy, and each touches as much of its thread's
  // hashing ring, so more at once would only cost memory.
  static constexpr uint64_t BUYUK_DOSYA = 256u << 10;

  // At most `adet` threads, started as entries arrive while none is idle, of
  // which at most `buyuk_adet` (1 to adet) download large files at once: an
  // entry waits at the head of the queue until that allows it.
  IndirmeHavuzu(Yama& yama, unsigned adet, unsigned buyuk_adet);
  // Gives up every entry in flight or waiting, then ends the threads.
  ~IndirmeHavuzu();
  IndirmeHavuzu(const IndirmeHavuzu&) = delete;
  IndirmeHavuzu& operator=(const IndirmeHavuzu&) = delete;

  // Queues `is` behind the ones given before; it must stay alive until
  // bitti or until the pool is destroyed. Where the system refuses a new
  // thread, the threads there are take it in turn; where the pool has none
  // at all, `is` is downloaded on the calling thread and is bitti when ver
  // returns.
  void ver(Is& is);
  // Waits until `is` is done, at most `sure_ms` (0: without limit); true
  // when it is.
  bool bekle(const Is& is, uint32_t sure_ms);
  // Bytes that the threads' downloads have written, less what their
  // attempts withdrew.
  int64_t bayt() const { return sayac_.load(); }

 private:
  void calis(Ag& ag);
  void diske_yaz();
  // Downloads one entry taken from the queue; false with the text in
  // `hata`. A verified file other than the launcher's is left in `verilen`.
  bool isle(Is& is, Ag& ag, OzetHatti& hat, std::optional<Teslim>& verilen, std::string& hata);
  // Under the lock `k`: the entry's end. Its verified file goes to a
  // flushing thread, or, where there is none, is flushed here with the lock
  // let go meanwhile.
  void bitir(std::unique_lock<std::mutex>& k, Is& is, bool oldu, std::optional<Teslim>& verilen,
             std::string hata);

  Yama& yama_;
  const unsigned adet_;
  const unsigned buyuk_adet_;
  std::mutex kilit_;
  std::condition_variable is_var_;     // the threads: an entry, or the end
  std::condition_variable bitti_var_;  // the run: an entry is done
  std::deque<Is*> kuyruk_;
  // Verified files waiting for their flush before their Is is done.
  std::deque<std::pair<Is*, Teslim>> yazilacak_;
  std::condition_variable yazilacak_var_;
  bool yazicilar_bitsin_ = false;
  std::vector<Is*> suren_;  // taken by a thread, not yet done
  unsigned bosta_ = 0;
  unsigned buyuk_suren_ = 0;
  bool bitsin_ = false;
  std::atomic<int64_t> sayac_{0};
  std::vector<std::unique_ptr<Ag>> aglar_;
  std::vector<std::thread> isler_;
  std::vector<std::thread> yazicilar_;  // one per download thread, where the system gives it
  // The caller's connection and hashing when the pool has no thread.
  std::unique_ptr<Ag> tek_ag_;
  std::unique_ptr<OzetHatti> tek_hat_;
};

}  // namespace kv
