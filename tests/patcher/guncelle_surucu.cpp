// One update run in a process of its own, built as the silent start builds
// it, for the tests that kill a run midway or let it replace its own
// executable.
//
//   kv-guncelle-surucu KLASOR LAUNCHER TABAN_URL ANAHTAR_HEX [BEKLEME_ADIMI_MS]
//
// Every status message goes to standard output on a line of its own, flushed
// at once, so that a test can stop the process at a known point. No message is
// throttled. The exit code is the run's result; 64 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/metin.hpp"
#include "patcher/yama.hpp"

namespace {

int onaltilik_deger(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::string(argv[4]).size() != 128) {
    std::fprintf(stderr, "usage: %s KLASOR LAUNCHER TABAN_URL ANAHTAR_HEX [ADIM_MS]\n", argv[0]);
    return 64;
  }
  kv::YamaSecenekleri secenek;
  secenek.taban_url = kv::genislet(argv[3]);
  for (size_t i = 0; i < 64; ++i) {
    int yuksek = onaltilik_deger(argv[4][2 * i]), alcak = onaltilik_deger(argv[4][2 * i + 1]);
    if (yuksek < 0 || alcak < 0) return 64;
    secenek.anahtar[i] = static_cast<unsigned char>(yuksek * 16 + alcak);
  }
  if (argc > 5) secenek.bekleme_adimi_ms = static_cast<uint32_t>(std::atoi(argv[5]));
  uint32_t saat = 0;
  secenek.saat = [&saat] { return saat += 1000; };
  kv::Yama yama(
      kv::genislet(argv[1]), kv::genislet(argv[2]),
      [](const std::string& m) {
        std::fwrite(m.data(), 1, m.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
      },
      &secenek);
  return yama.guncelle();
}
