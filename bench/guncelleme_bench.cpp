// One silent update run of a game folder against a patch server, the way the
// silent start runs it, for bench/guncelleme_bench.sh to time and measure as a
// whole process.
//
//   guncelleme_bench KLASOR TABAN_URL ANAHTAR_HEX [ESZAMANLI [SERTIFIKA [ISCI [ARAMA]]]]
//
// ESZAMANLI: downloads in flight (default: the build's); SERTIFIKA: a PEM
// file trusted besides the system's, for an https server of the benchmark's
// own.
// ISCI: files hashed at once during verification (0, the default: one per
// core as the launcher chooses); ARAMA: "yok" or "var" in place of what the
// system says of the disk's seek penalty ("sistem", the default, asks it).
// The launcher is taken to be KLASOR/kv-launcher-bench (not in the release).
// Prints the run's result and its wall time; exits with the result (64 for a
// bad command line).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/metin.hpp"
#include "patcher/yama.hpp"
#include "release/ozet.hpp"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 8 || std::string(argv[3]).size() != 128) {
    std::fprintf(stderr,
                 "usage: %s KLASOR TABAN_URL ANAHTAR_HEX [ESZAMANLI [SERTIFIKA [ISCI "
                 "[sistem|yok|var]]]]\n",
                 argv[0]);
    return 64;
  }
  kv::YamaSecenekleri secenek;
  secenek.taban_url = kv::genislet(argv[2]);
  if (!kv::onaltilik_coz(argv[3], secenek.anahtar.data(), secenek.anahtar.size())) return 64;
  if (argc > 4) secenek.eszamanli_indirme = static_cast<unsigned>(std::atoi(argv[4]));
  if (argc > 5 && argv[5][0] != 0) secenek.ag.ek_sertifika = kv::genislet(argv[5]);
  if (argc > 6) secenek.denetim_iscisi = static_cast<unsigned>(std::atoi(argv[6]));
  const std::string arama = argc > 7 ? argv[7] : "sistem";
  if (arama == "yok" || arama == "var") {
    const kv::platform::Arama a =
        arama == "yok" ? kv::platform::Arama::yok : kv::platform::Arama::var;
    secenek.arama = [a](const std::u16string&) { return a; };
  } else if (arama != "sistem") {
    return 64;
  }
  const std::string klasor = argv[1];
  const auto bas = std::chrono::steady_clock::now();
  int sonuc;
  {
    kv::Yama yama(
        kv::genislet(klasor), kv::genislet(klasor + "/kv-launcher-bench"),
        [](const std::string&) {}, &secenek);
    sonuc = yama.guncelle();
  }
  const double saniye =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count();
  std::printf("sonuc %d sure %.3f\n", sonuc, saniye);
  return sonuc;
}
