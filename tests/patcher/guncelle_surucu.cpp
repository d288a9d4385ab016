// One update run in a process of its own, built as the silent start builds
// it, for the tests that kill a run midway or let it replace its own
// executable.
//
//   kv-guncelle-surucu KLASOR LAUNCHER TABAN_URL ANAHTAR_HEX [BEKLEME_ADIMI_MS]
//
// Every status message goes to standard output on a line of its own, flushed
// at once, so that a test can stop the process at a known point. No message is
// throttled. KV_ESZAMANLI_INDIRME, when set, is the number of downloads in
// flight (as the test suites pass it on). The exit code is the run's result; 64 for a bad command
// line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/metin.hpp"
#include "patcher/yama.hpp"
#include "release/ozet.hpp"

int main(int argc, char** argv) {
  if (argc < 5 || std::string(argv[4]).size() != 128) {
    std::fprintf(stderr, "usage: %s KLASOR LAUNCHER TABAN_URL ANAHTAR_HEX [ADIM_MS]\n", argv[0]);
    return 64;
  }
  kv::YamaSecenekleri secenek;
  secenek.taban_url = kv::genislet(argv[3]);
  if (!kv::onaltilik_coz(argv[4], secenek.anahtar.data(), secenek.anahtar.size())) return 64;
  if (argc > 5) secenek.bekleme_adimi_ms = static_cast<uint32_t>(std::atoi(argv[5]));
  if (const char* adet = std::getenv("KV_ESZAMANLI_INDIRME"))
    secenek.eszamanli_indirme = static_cast<unsigned>(std::strtoul(adet, nullptr, 10));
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
