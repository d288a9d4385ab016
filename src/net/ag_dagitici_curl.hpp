// The libcurl backend's one multi handle for an Ag and its kardes (Linux
// builds only). libcurl multiplexes HTTP/2 streams only among the transfers
// of one multi handle, and its shared connection cache may not be used by
// concurrent threads, so the transfers that several threads ask for are
// driven here, by one thread of the dispatcher's own; each caller still gets
// its body on its own thread, so a slow sink (a pause, the disk) holds its
// own stream only.
//
// The header names no libcurl type, so that only backend sources include
// libcurl: a handle is the `void*` that libcurl's CURL and CURLM are, and a
// code is a CURLcode's value as an int.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::ag_ic {

class Dagitici;

// One transfer between its caller and the dispatcher's thread. The caller
// sets up `h` (the write callback calling Dagitici::yaz with this Akis),
// runs it with Dagitici::calistir and may reuse `h` once that returns.
struct Akis {
  explicit Akis(void* kolay) : h(kolay) {}
  void* const h;  // CURL*

  // Guarded by the dispatcher's lock.
  std::vector<unsigned char> gelen;  // bytes the caller has not taken yet
  bool durdu = false;                // paused because `gelen` was full
  bool devam = false;                // the caller took them: resume
  bool birak = false;                // the caller refused a block: abort
  bool bitti = false;
  int sonuc = 0;  // CURLcode
  std::condition_variable degisti;  // the caller: bytes, or the end
};

class Dagitici {
 public:
  // The bytes of one transfer on the caller's thread, in order; false aborts
  // the transfer.
  using AlFn = std::function<bool(const unsigned char* veri, size_t n)>;
  // Whether the caller's stop flags are set (any thread may set them).
  using DurFn = std::function<bool()>;

  // Null when the multi handle or its thread cannot be made, with curl's
  // code in `kod`.
  static std::shared_ptr<Dagitici> ac(int& kod);
  // Ends the thread; no transfer may still run.
  ~Dagitici();
  Dagitici(const Dagitici&) = delete;
  Dagitici& operator=(const Dagitici&) = delete;

  // Runs `a.h` to its end on the dispatcher's thread, handing its bytes to
  // `al` on the calling thread. `durmali` is looked at before each hand-over
  // and at least every 50 ms while nothing arrives: once it holds, the
  // transfer is abandoned and no further byte reaches `al`. Returns libcurl's
  // result of the transfer, CURLE_WRITE_ERROR when `al` refused a block,
  // CURLE_ABORTED_BY_CALLBACK after a stop, or the multi handle's refusal to
  // take it. Any thread, each with an Akis of its own.
  int calistir(Akis& a, const AlFn& al, const DurFn& durmali);

  // The write callback's part, on the dispatcher's thread: n when the bytes
  // were taken, CURL_WRITEFUNC_PAUSE while the caller still holds the last
  // ones (libcurl hands them again on resume), 0 once the caller gave up.
  size_t yaz(Akis& a, const char* veri, size_t n);

 private:
  explicit Dagitici(void* m) : m_(m) {}
  void dongu();
  void bitir(Akis& a, int sonuc);
  // Under the lock: has the dispatcher drop `a` and waits until it has.
  void birak(Akis& a, std::unique_lock<std::mutex>& k);

  void* const m_;  // CURLM*
  std::mutex kilit_;
  std::vector<Akis*> yeniler_;  // asked for, not yet in the multi handle
  std::vector<Akis*> suren_;    // in the multi handle
  bool bitsin_ = false;
  std::thread is_;
};

}  // namespace kv::ag_ic
