// Hashing beside the transfer: the bytes a download writes are copied into a
// bounded ring and hashed on a thread of its own, so that receiving the next
// block does not wait for SHA-256 of the last one. The digest is the same as
// hashing in line; only when it is computed changes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "release/ozet.hpp"

namespace kv {

// One caller at a time feeds one digest at a time: basla, ekle..., bitir. The
// thread starts with the first basla and lives as long as the object, so one
// object serves every file of a run. Where the system refuses the thread,
// ekle hashes in line until a later basla starts one.
class OzetHatti {
 public:
  OzetHatti();
  // Waits for what was given, then ends the thread.
  ~OzetHatti();
  OzetHatti(const OzetHatti&) = delete;
  OzetHatti& operator=(const OzetHatti&) = delete;

  // From here until bitir, `ozet` (which may already hold a prefix) belongs
  // to the hashing thread.
  void basla(Ozet& ozet);
  // Copies n bytes in; waits while the ring is full.
  void ekle(const unsigned char* veri, size_t n);
  // Waits until every byte given has been hashed; the digest is the caller's
  // again. Does nothing when no digest is being fed.
  void bitir();

  // bitir on every way out of the scope that began a digest.
  class Oturum {
   public:
    Oturum(OzetHatti& hat, Ozet& ozet) : hat_(hat) { hat_.basla(ozet); }
    ~Oturum() { hat_.bitir(); }
    Oturum(const Oturum&) = delete;
    Oturum& operator=(const Oturum&) = delete;

   private:
    OzetHatti& hat_;
  };

 private:
  void calis();

  const std::unique_ptr<unsigned char[]> halka_;
  std::mutex kilit_;
  std::condition_variable veri_var_;  // the thread: bytes to hash, or the end
  std::condition_variable yer_var_;   // the caller: room in the ring, or all hashed
  // Counted since the ring was last empty at a basla; the ring holds
  // [ozetlenen_, yazilan_).
  uint64_t yazilan_ = 0;
  uint64_t ozetlenen_ = 0;
  Ozet* ozet_ = nullptr;
  bool bitsin_ = false;
  std::thread is_;
};

}  // namespace kv
