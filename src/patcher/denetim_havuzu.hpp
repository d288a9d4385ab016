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

// How many files verification hashes at once: `istenen` (0: `cekirdek`, the
// machine's cores) within 1 and DENETIM_ISCI_USTU. One means the run's own
// thread reads every file, as a run without a pool does. Whether a file may
// be read beside the others is decided file by file (yanyana_okunur).
unsigned denetim_isci_sayisi(unsigned istenen, unsigned cekirdek);

// What the files read one at a time have delivered so far: their bytes and
// the time their reads took (hashing left out).
struct SiraliOkuma {
  uint64_t bayt = 0;
  uint64_t ns = 0;
};

// Reads one at a time must have delivered at least this many bytes before
// their rate decides anything: past a drive's cache and the system's
// read-ahead, and over enough files that one quick file does not decide.
inline constexpr uint64_t SIRALI_OLCUM_BAYT = 64ull << 20;
// Bytes per second that no disk that seeks delivers: a spinning disk reads at
// most about 300 MB/s, and even a burst from its cache comes over a link of
// at most 600 MB/s (SATA) or less (USB). Reads at this rate come from memory
// or from storage that does not seek.
inline constexpr double SEKEN_DISK_USTU = 1e9;

// Whether a file of `boyut` bytes may be read beside other files, or must
// wait its turn to be the only file read from the disk (so that a disk that
// seeks serves one file at a time, as a run without a pool reads them).
// Beside the others when the disk is known not to seek (`arama` yok), when
// the file is read in one request (at most OkumaTamponu::BLOK bytes: several
// such requests at once interleave nothing, the disk takes them in the order
// it likes), when the system says the file's data is in memory (`bellekte`
// evet), or when the files read one at a time have come at SEKEN_DISK_USTU or
// faster over at least SIRALI_OLCUM_BAYT: many disks say they seek when they
// do not (virtual disks, USB enclosures, some RAID controllers), and the
// system cannot always tell.
bool yanyana_okunur(platform::Arama arama, uint64_t boyut, platform::Bellekte bellekte,
                    const SiraliOkuma& olcum);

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
  // before each read. `arama`: the disk's seek penalty; each open file is
  // read beside the others or in its turn as yanyana_okunur decides, asked
  // with platform::bellekte, or with `bellek` (a test seam, by the entry's
  // path) when set. `kanca`, when set, is called on the hashing thread with
  // the entry's path once its file is open and may be read, before the first
  // read (a test seam).
  DenetimHavuzu(unsigned isci, const std::u16string& klasor_uzun,
                const std::u16string& launcher_yolu, const std::atomic<bool>& duraklat,
                const std::atomic<bool>& durdur, platform::Arama arama,
                std::function<platform::Bellekte(const std::string&)> bellek,
                std::function<void(const std::string&)> kanca);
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

  // How an open file is to be read: beside the others, in the disk's one
  // turn (taken), or not at all (the stop or the pool's end came first).
  enum class Sira { yanyana, alindi, durdu };
  Sira sira_al(platform::AcikDosya& dosya, const Is& is);
  void sira_birak(uint64_t bayt, uint64_t ns);

  void calis();
  bool devam();

  const std::u16string klasor_uzun_;
  const std::u16string launcher_yolu_;
  const std::atomic<bool>& duraklat_;
  const std::atomic<bool>& durdur_;
  const platform::Arama arama_;
  const std::function<platform::Bellekte(const std::string&)> bellek_;
  const std::function<void(const std::string&)> kanca_;

  std::mutex kilit_;
  std::condition_variable is_var_;     // the threads: work, the end, or a pause to wait out
  std::condition_variable biten_var_;  // the run's thread: a file finished
  std::priority_queue<Is, std::vector<Is>, Buyuk> bekleyenler_;
  std::vector<Biten> bitenler_;
  std::condition_variable sira_bos_;  // the threads waiting for the disk's turn
  bool sira_dolu_ = false;            // a file is being read in the disk's turn
  SiraliOkuma sirali_;                // what the reads in that turn delivered
  std::atomic<bool> bitsin_{false};
  std::atomic<uint64_t> okunan_{0};
  std::vector<std::thread> isciler_;
};

}  // namespace kv
