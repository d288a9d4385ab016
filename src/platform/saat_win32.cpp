/*
 * Wall-clock time, uptime ticks and sleeping, taken straight from Win32.
 */
#include <windows.h>

#include "platform/saat.hpp"

namespace kv::platform {

YerelZaman yerel_zaman() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// Wraps to zero after about 49.7 days of uptime.
uint32_t tik_ms() { return static_cast<uint32_t>(GetTickCount()); }

void uyu_ms(uint32_t ms) { Sleep(ms); }

}  // namespace kv::platform
