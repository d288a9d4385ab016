// Starting one of the run's threads. A system out of tasks or threads (a
// process limit, a small job) refuses, and std::thread throws
// std::system_error; every caller then carries on with the threads it has,
// at worst doing the work on its own thread.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

namespace kv {

namespace is_ic {
// Whether a start may go ahead (the test limit below); counts it.
bool izin_var();
}  // namespace is_ic

// Starts `t` (which must be empty) running fn; false, with `t` left empty,
// when the system refused.
template <typename Fn>
bool is_baslat(std::thread& t, Fn&& fn) {
  if (!is_ic::izin_var()) return false;
  try {
    t = std::thread(std::forward<Fn>(fn));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// For tests, where no real limit can be set (Windows): from now on only the
// next `n` starts in this process succeed, the others fail as a refused one
// does; a negative n lifts the limit. Any thread may call it.
void is_baslatma_siniri(int n);

}  // namespace kv
