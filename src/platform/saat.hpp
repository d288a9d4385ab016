// Clock and sleep. Any thread may call.
#pragma once

#include <cstdint>

namespace kv::platform {

struct YerelZaman {
  unsigned yil, ay, gun, saat, dakika, saniye;
};

// Local wall-clock time (GetLocalTime / localtime_r).
YerelZaman yerel_zaman();

// A 32-bit millisecond tick that wraps after about 49.7 days (GetTickCount /
// CLOCK_MONOTONIC truncated to 32 bits).
uint32_t tik_ms();

// Sleep (Sleep / nanosleep).
void uyu_ms(uint32_t ms);

}  // namespace kv::platform
