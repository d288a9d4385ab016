/*
 * Serves local time, a monotonic tick and sleep from POSIX calls; the functions share no state.
 */
#include <time.h>

#include <cerrno>

#include "platform/saat.hpp"

namespace kv::platform {

YerelZaman yerel_zaman() {
  time_t simdi = time(nullptr);
  struct tm t {};
  if (localtime_r(&simdi, &t) == nullptr) return {1970, 1, 1, 0, 0, 0};
  // tm_year counts from 1900 and tm_mon from 0: 124 and 2 give March 2024.
  return {static_cast<unsigned>(t.tm_year + 1900), static_cast<unsigned>(t.tm_mon + 1),
          static_cast<unsigned>(t.tm_mday),        static_cast<unsigned>(t.tm_hour),
          static_cast<unsigned>(t.tm_min),         static_cast<unsigned>(t.tm_sec)};
}

uint32_t tik_ms() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  // Differences taken in uint32_t survive the wrap: 5 - 4294967290 gives 11.
  return static_cast<uint32_t>(ms);  // wraps like GetTickCount
}

void uyu_ms(uint32_t ms) {
  struct timespec kalan {
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a tv_nsec of 1000000000 or more.
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
  };
  // A signal cuts nanosleep short; sleep out the rest.
  while (nanosleep(&kalan, &kalan) != 0 && errno == EINTR) {
  }
}

}  // namespace kv::platform
