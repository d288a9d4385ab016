// What the benchmark programs print beside their figures: the process's
// peak memory and the seconds since a point.
#pragma once

#include <sys/resource.h>

#include <chrono>

namespace kv::olcum {

inline double tepe_mib() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_maxrss / 1024.0;
}

inline double sure(std::chrono::steady_clock::time_point bas) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count();
}

}  // namespace kv::olcum
