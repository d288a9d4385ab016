/*
 * Shows how far a long step has come, on a file descriptor, from a background thread that lives as
 * long as the object. Worker threads only bump two atomic counters; the writer wakes on a timer,
 * formats them with the step's totals and writes a line. The remaining step state is shared under
 * one mutex, so starting or ending a step never interleaves with a write.
 */
#include "yayin/gosterge.hpp"

#include <unistd.h>

#include <cstdio>

namespace kv::yayin {

namespace {

constexpr auto kTerminalAraligi = std::chrono::milliseconds(200);

std::string sure(double s) {
  char m[32];
  if (s < 60) {
    std::snprintf(m, sizeof m, "%.0f sn", s);
  } else if (s < 3600) {
    // For example, 125 s gives "2 dk 05 sn"; from an hour up seconds are dropped, so 3725 s gives
    // "1 sa 02 dk".
    std::snprintf(m, sizeof m, "%d dk %02d sn", static_cast<int>(s) / 60, static_cast<int>(s) % 60);
  } else {
    std::snprintf(m, sizeof m, "%d sa %02d dk", static_cast<int>(s) / 3600,
                  static_cast<int>(s) / 60 % 60);
  }
  return m;
}

}  // namespace

std::string kisa_bayt(uint64_t n) {
  static const char* kBirim[] = {"KiB", "MiB", "GiB", "TiB"};
  if (n < 1024) return std::to_string(n) + " bayt";
  double d = static_cast<double>(n);
  int b = -1;
  // The early return above guarantees one pass, so b is a valid index: 1536 becomes 1.5 with b =
  // 0, "1.5 KiB". Values past TiB stay in TiB.
  while (d >= 1024 && b < 3) {
    d /= 1024;
    ++b;
  }
  char m[32];
  std::snprintf(m, sizeof m, "%.1f %s", d, kBirim[b]);
  return m;
}

std::string bayt_metni(uint64_t n) {
  return n < 1024 ? kisa_bayt(n) : std::to_string(n) + " bayt (" + kisa_bayt(n) + ")";
}

Gosterge::Gosterge(int fd, bool terminal, std::chrono::milliseconds aralik)
    : fd_(fd), terminal_(terminal), aralik_(aralik) {
  isci_ = std::thread([this] { calis(); });
}

Gosterge::~Gosterge() {
  bitir();
  {
    std::lock_guard<std::mutex> k(kilit_);
    durdur_ = true;
  }
  // Cuts the timed wait short; the lock is already released, since the writer must retake it
  // before it can exit and be joined.
  uyandir_.notify_all();
  isci_.join();
}

void Gosterge::basla(const std::string& ad, uint64_t dosya, uint64_t bayt) {
  // Must come before the lock below: bitir takes the same non-recursive mutex.
  bitir();
  std::lock_guard<std::mutex> k(kilit_);
  ad_ = ad;
  toplam_dosya_ = dosya;
  toplam_bayt_ = bayt;
  bayt_ = 0;
  dosya_ = 0;
  baslangic_ = Saat::now();
  yazildi_ = false;
  etkin_ = true;
  uyandir_.notify_all();
}

void Gosterge::bitir() {
  std::lock_guard<std::mutex> k(kilit_);
  if (!etkin_) return;
  etkin_ = false;
  // A step that ended before its first line leaves no output.
  if (!yazildi_) return;
  // A terminal keeps its line clean for the summary that follows.
  yaz(terminal_ ? "\r\x1b[K" : satir(true) + "\n");
}

std::string Gosterge::satir(bool son) const {
  const uint64_t b = bayt_.load(std::memory_order_relaxed);
  const uint64_t d = dosya_.load(std::memory_order_relaxed);
  const double gecen = std::chrono::duration<double>(Saat::now() - baslangic_).count();
  std::string s = ad_ + ": " + std::to_string(d) + "/" + std::to_string(toplam_dosya_) +
                  " dosya, " + kisa_bayt(b) + " / " + kisa_bayt(toplam_bayt_);
  if (toplam_bayt_ > 0) {
    char m[16];
    std::snprintf(m, sizeof m, " (%%%.0f)", 100.0 * static_cast<double>(b) / toplam_bayt_);
    s += m;
  }
  if (gecen >= 0.5 && b > 0) {
    const double hiz = static_cast<double>(b) / gecen;
    s += ", " + kisa_bayt(static_cast<uint64_t>(hiz)) + "/sn";
    if (son) {
      s += ", " + sure(gecen);
    } else if (b < toplam_bayt_) {
      // With 50 of 200 MiB done in 10 s, the rate is 5 MiB/s and 30 s remain. The test above keeps
      // the unsigned subtraction from wrapping.
      s += ", kalan ~" + sure(static_cast<double>(toplam_bayt_ - b) / hiz);
    }
  }
  return s;
}

void Gosterge::yaz(const std::string& s) const {
  size_t yazilan = 0;
  while (yazilan < s.size()) {
    ssize_t n = ::write(fd_, s.data() + yazilan, s.size() - yazilan);
    if (n <= 0) return;
    yazilan += static_cast<size_t>(n);
  }
}

void Gosterge::calis() {
  std::unique_lock<std::mutex> k(kilit_);
  Saat::time_point son_yazim;
  while (!durdur_) {
    // Waiting releases the mutex, which lets basla and bitir in between writes.
    uyandir_.wait_for(k, kTerminalAraligi);
    if (durdur_ || !etkin_) continue;
    const Saat::time_point simdi = Saat::now();
    if (terminal_) {
      // Nothing for the first moment, so a quick step does not flicker.
      if (simdi - baslangic_ < std::chrono::milliseconds(300)) continue;
      yaz("\r\x1b[K" + satir(false));
      yazildi_ = true;
    } else if (simdi - baslangic_ >= aralik_ && simdi - son_yazim >= aralik_) {
      yaz(satir(false) + "\n");
      son_yazim = simdi;
      yazildi_ = true;
    }
  }
}

}  // namespace kv::yayin
