// Progress of a long step on standard error: files and bytes done of the
// total, throughput and time left. On a terminal one line is rewritten a few
// times a second; otherwise a plain line is written every few seconds, so a
// log stays short and a short run stays silent.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kv::yayin {

class Gosterge {
 public:
  // Writes to the file descriptor `fd`; `terminal` picks the rewritten line.
  // `aralik`: the time between plain lines (tests shorten it).
  Gosterge(int fd, bool terminal, std::chrono::milliseconds aralik = std::chrono::seconds(5));
  // Ends the current step and stops the writer thread.
  ~Gosterge();
  Gosterge(const Gosterge&) = delete;
  Gosterge& operator=(const Gosterge&) = delete;

  // Starts a step of `dosya` files and `bayt` bytes ("özetleniyor"); ends the
  // previous one. Called by the thread that owns the object.
  void basla(const std::string& ad, uint64_t dosya, uint64_t bayt);
  // From any thread, as the work goes.
  void ekle(uint64_t bayt) { bayt_.fetch_add(bayt, std::memory_order_relaxed); }
  void dosya_bitti() { dosya_.fetch_add(1, std::memory_order_relaxed); }
  // Ends the step: clears the line on a terminal, or writes the last figures
  // when a plain line was written for it.
  void bitir();

 private:
  using Saat = std::chrono::steady_clock;
  void calis();
  std::string satir(bool son) const;
  void yaz(const std::string& s) const;

  const int fd_;
  const bool terminal_;
  const std::chrono::milliseconds aralik_;
  std::atomic<uint64_t> bayt_{0}, dosya_{0};
  std::mutex kilit_;
  std::condition_variable uyandir_;
  bool durdur_ = false;
  bool etkin_ = false;    // a step is running
  bool yazildi_ = false;  // something was written for this step
  std::string ad_;
  uint64_t toplam_dosya_ = 0, toplam_bayt_ = 0;
  Saat::time_point baslangic_;
  std::thread isci_;
};

// "1.2 GiB", "512 bayt"
std::string kisa_bayt(uint64_t n);

// "1234567 bayt (1.2 MiB)", "512 bayt": the exact count, and the short form
// beside it from 1 KiB up.
std::string bayt_metni(uint64_t n);

}  // namespace kv::yayin
