// What a hint may cost. A hint (a patch, the chunks) is only a way to fetch
// less than the whole body; it is not tried when it would not clearly fetch
// less, and it is given up for the whole body once the server has taken more
// time over it than over the body at the rate the run's transfers have seen,
// or is on its way to.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace kv {

// A hint pays only when what it fetches (the hint files, its spans or patch,
// and a share of a round trip per request) stays at or below this share of
// the whole body: a hint that saves less is not worth the risk of fetching
// both.
inline constexpr uint64_t IPUCU_PAYI_PAY = 7;
inline constexpr uint64_t IPUCU_PAYI_PAYDA = 8;
// What one more request is taken to cost, in bytes: its request and response
// headers and a part of the round trip in which the line carries nothing.
inline constexpr uint64_t ISTEK_BEDELI = 16384;
// Time a hint always has on top of the body's own (latency, the first bytes
// of a transfer, a rate measured on little); its own rate is judged only
// after this much of its transfer time.
inline constexpr uint64_t IPUCU_PAYI_MS = 2000;

// True when fetching `bayt` in `istek` requests is clearly cheaper than the
// whole body of `govde` bytes (one request).
bool ipucu_oder(uint64_t bayt, uint64_t istek, uint64_t govde);

// The rate of the run's transfers of bodies and hint files: bytes and the
// time they took, summed over every transfer, so that bytes / time is what
// one connection brought (each download has its own). Any thread may call;
// a run starts it over with sifirla.
class AktarimHizi {
 public:
  void ekle(uint64_t bayt, uint64_t us);
  // The time in ms a body of `boyut` bytes would take at that rate; nullopt
  // while no byte has been seen.
  std::optional<uint64_t> govde_ms(uint64_t boyut) const;
  void sifirla();

 private:
  std::atomic<uint64_t> bayt_{0};
  std::atomic<uint64_t> us_{0};
};

// The time budget of one hint for a body that would take `govde_ms` (nullopt:
// unknown, and then only the transfer's own limits hold).
class IpucuButcesi {
 public:
  explicit IpucuButcesi(std::optional<uint64_t> govde_ms) : govde_ms_(govde_ms) {}
  // Whether the hint goes on after its transfers have waited `bekleme_ms` for
  // the server, `aktarim_ms` of it in the transfer under way, which brought
  // `alinan` bytes with `kalan` still to come: false once the wait is past
  // the body's time plus IPUCU_PAYI_MS, or, after IPUCU_PAYI_MS of the
  // transfer, once its own rate would take it past that.
  bool surer(uint64_t bekleme_ms, uint64_t aktarim_ms, uint64_t alinan, uint64_t kalan) const;

 private:
  std::optional<uint64_t> govde_ms_;
};

}  // namespace kv
