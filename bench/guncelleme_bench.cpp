// One silent update run of a game folder against a patch server, the way the
// silent start runs it, for bench/guncelleme_bench.sh to time and measure as a
// whole process.
//
//   guncelleme_bench KLASOR TABAN_URL ANAHTAR_HEX
//
// The launcher is taken to be KLASOR/kv-launcher-bench (not in the release).
// Prints the run's result and its wall time; exits with the result (64 for a
// bad command line).
#include <chrono>
#include <cstdio>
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
  if (argc != 4 || std::string(argv[3]).size() != 128) {
    std::fprintf(stderr, "usage: %s KLASOR TABAN_URL ANAHTAR_HEX\n", argv[0]);
    return 64;
  }
  kv::YamaSecenekleri secenek;
  secenek.taban_url = kv::genislet(argv[2]);
  for (size_t i = 0; i < 64; ++i) {
    int yuksek = onaltilik_deger(argv[3][2 * i]), alcak = onaltilik_deger(argv[3][2 * i + 1]);
    if (yuksek < 0 || alcak < 0) return 64;
    secenek.anahtar[i] = static_cast<unsigned char>(yuksek * 16 + alcak);
  }
  const std::string klasor = argv[1];
  const auto bas = std::chrono::steady_clock::now();
  int sonuc;
  {
    kv::Yama yama(kv::genislet(klasor), kv::genislet(klasor + "/kv-launcher-bench"),
                  [](const std::string&) {}, &secenek);
    sonuc = yama.guncelle();
  }
  const double saniye =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count();
  std::printf("sonuc %d sure %.3f\n", sonuc, saniye);
  return sonuc;
}
