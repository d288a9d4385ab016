#include "patcher/is_baslat.hpp"

#include <atomic>

namespace kv {

namespace {

std::atomic<int> kalan{-1};

}  // namespace

namespace is_ic {

bool izin_var() {
  int n = kalan.load();
  while (n >= 0) {
    if (n == 0) return false;
    if (kalan.compare_exchange_weak(n, n - 1)) return true;
  }
  return true;
}

}  // namespace is_ic

void is_baslatma_siniri(int n) { kalan.store(n < 0 ? -1 : n); }

}  // namespace kv
