// Verification on several cores: a small pool of threads that hash whole
// files beside the run's thread. The run's thread decides everything an
// observer sees (the order, the progress members, every status); the pool
// only reads files and hands back, for each, what the check found and how
// many bytes it read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "patcher/dogrulama.hpp"
#include "platform/dosya.hpp"
#include "release/bildirim.hpp"

namespace kv {

// At most this many files are hashed at once, however many cores there are:
// past that the disk, not SHA-256, sets the pace.
inline constexpr unsigned DENETIM_ISCI_USTU = 16;

// How many files verification hashes at once. One on a disk that seeks (or
// that cannot be told), where reading several files at once costs seeks;
// otherwise `istenen` (0: `cekirdek`, the machine's cores) within 1 and
// DENETIM_ISCI_USTU. One means the run's own thread reads every file, as a
// run without a pool does.
unsigned denetim_isci_sayisi(unsigned istenen, unsigned cekirdek, platform::Arama arama);

class DenetimHavuzu {
 public:
  // One file to check: the entry `no` of the manifest (0-based); `launcher`:
  // the launcher's own entry, read at launcher_yolu.
  struct Is {
    size_t no;
    const Dosya* d;
    bool launcher;
  };
  struct Biten {
    size_t no;
    DenetimSonucu sonuc;
  };

  // Starts up to `isci` threads (fewer when the system gives no more; see
  // isci_sayisi). Each opens its files below klasor_uzun without following a
  // link (okumaya_ac), waits while `duraklat` is set and stops at `durdur`,
  // between blocks. `kanca`, when set, is called on the hashing thread with
  // the entry's path before each file is opened (a test seam).
  DenetimHavuzu(unsigned isci, const std::u16string& klasor_uzun,
                const std::u16string& launcher_yolu, const std::atomic<bool>& duraklat,
                const std::atomic<bool>& durdur, std::function<void(const std::string&)> kanca);
  // Abandons what is left (a file being read stops at its next block) and
  // joins every thread: no file stays open.
  ~DenetimHavuzu();
  DenetimHavuzu(const DenetimHavuzu&) = delete;
  DenetimHavuzu& operator=(const DenetimHavuzu&) = delete;

  size_t isci_sayisi() const { return isciler_.size(); }

  // Hands a file over; the largest waiting file is taken first, so that a
  // large one does not start last and finish alone.
  void ver(const Is& is);
  // Waits up to `ms` for a finished file and moves every finished one into
  // `bitenler` (in the order they finished).
  void bekle(uint32_t ms, std::vector<Biten>& bitenler);
  // Bytes read since the last call, by every thread; a file found missing or
  // of another size counts its whole size, as the check on one thread does.
  uint64_t okunan() { return okunan_.exchange(0); }

 private:
  struct Buyuk {
    bool operator()(const Is& a, const Is& b) const {
      if (a.d->boyut != b.d->boyut) return a.d->boyut < b.d->boyut;
      return a.no > b.no;
    }
  };

  void calis();
  bool devam();

  const std::u16string klasor_uzun_;
  const std::u16string launcher_yolu_;
  const std::atomic<bool>& duraklat_;
  const std::atomic<bool>& durdur_;
  const std::function<void(const std::string&)> kanca_;

  std::mutex kilit_;
  std::condition_variable is_var_;     // the threads: work, the end, or a pause to wait out
  std::condition_variable biten_var_;  // the run's thread: a file finished
  std::priority_queue<Is, std::vector<Is>, Buyuk> bekleyenler_;
  std::vector<Biten> bitenler_;
  std::atomic<bool> bitsin_{false};
  std::atomic<uint64_t> okunan_{0};
  std::vector<std::thread> isciler_;
};

}  // namespace kv
