#include "shell/uygulama.hpp"

#include <chrono>
#include <system_error>

#include "shell/giris.hpp"

namespace kv {

bool IsciIpligi::baslat(std::function<void()> is) {
  if (iplik_.joinable()) iplik_.join();
  bitti_.exchange(false);
  try {
    iplik_ = std::thread([this, is = std::move(is)] {
      is();
      bitti_.exchange(true);
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool IsciIpligi::bekle(uint32_t ms) {
  if (!iplik_.joinable()) return false;
  const auto son = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!bitti_.load()) {
    if (std::chrono::steady_clock::now() >= son) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

Uygulama& uygulama() {
  // Deliberately leaked: threads may still use it while the process ends.
  static Uygulama* tek = new Uygulama;
  return *tek;
}

int sessiz_calis(const YamaSecenekleri* secenekler) {
  auto& u = uygulama();
  int sonuc;
  {
    Yama yama(
        u.oyun_klasoru, u.launcher_yolu, [](const std::string&) {}, secenekler);
    sonuc = yama.guncelle();
  }
  return sessiz_cikis_kodu(sonuc);
}

}  // namespace kv
