// Download throughput of Ag::al with a sink that discards the body.
//   ag_bench URL [--ca PEM] [--kez N]
// Prints one line per run: "ag <bytes> <seconds> <MiB/s>"; exit 1 when a run
// does not end in tamam.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/metin.hpp"
#include "net/ag.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "kullanim: ag_bench URL [--ca PEM] [--kez N]\n");
    return 2;
  }
  const std::u16string url = kv::genislet(argv[1]);
  kv::Ag::TestAyari ayar;
  int kez = 1;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--ca") == 0) ayar.ek_sertifika = kv::genislet(argv[i + 1]);
    if (std::strcmp(argv[i], "--kez") == 0) kez = std::atoi(argv[i + 1]);
  }
  kv::Ag ag(ayar);
  for (int k = 0; k < kez; ++k) {
    uint64_t toplam = 0;
    std::u16string hata;
    auto bas = std::chrono::steady_clock::now();
    kv::Ag::Sonuc s = ag.al(
        url, 0,
        [&](const unsigned char*, size_t n) {
          toplam += n;
          return true;
        },
        hata);
    double sn = std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count();
    if (s != kv::Ag::Sonuc::tamam) {
      std::fprintf(stderr, "ag_bench: sonuc %d: %s\n", static_cast<int>(s),
                   hata.empty() ? "" : kv::daralt(hata).c_str());
      return 1;
    }
    std::printf("ag %llu %.3f %.1f\n", static_cast<unsigned long long>(toplam), sn,
                toplam / sn / (1024.0 * 1024.0));
    std::fflush(stdout);
  }
  return 0;
}
