// What one download of a manifest entry works with besides the entry itself:
// the connection, the hashing thread, where a verified file goes and where
// its progress goes. The run's own thread uses the defaults (the Yama's `ag`,
// progress and statuses on the Yama); a download pool's thread passes its
// own connection and reports its bytes through a counter that the run thread
// reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv {

class Ag;
class DegisenKlasorler;
class OzetHatti;
struct Teslim;

struct IndirmeBaglami {
  // The connection; null: the Yama's own.
  Ag* ag = nullptr;
  // The hashing thread; null: one of the call's own.
  OzetHatti* hat = nullptr;
  // Set: the call gives up as on a stop (an earlier entry or the commit stage
  // failed, so the run ends anyway); its temporary file stays resumable.
  const std::atomic<bool>* kes = nullptr;
  // Takes a verified file other than the launcher's instead of its rename
  // before the call returns; false: the call fails without a text of its own
  // (the taker has one). Empty: the rename is made at once.
  std::function<bool(Teslim&&)> teslim;
  // Bytes written and withdrawn by the call. Null: on the Yama's progress
  // members with a throttled status per block, which only the run's thread
  // may do.
  std::atomic<int64_t>* sayac = nullptr;
  // Where the folders that an attempt had to create again go (owed a flush
  // before the state file): the run's own record (its thread only), or,
  // when that is null, a list the run takes over later. Both null: nowhere.
  DegisenKlasorler* degisenler = nullptr;
  std::vector<std::u16string>* olusan = nullptr;
  // The SHA-256 (digest text) verification read of the other file standing
  // at the entry's path; empty when none was read whole. With it the body may
  // be built from that file by a patch or by chunks (the server's hints).
  std::string eski_ozet;
  // Set when the call succeeds and the entry is the launcher's own (whose
  // rename the call makes itself): the log line that says how the file came.
  // Other entries carry theirs in Teslim::nasil.
  std::string* nasil = nullptr;
};

}  // namespace kv
