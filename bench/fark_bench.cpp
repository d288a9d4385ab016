// One patch or one chunked update, measured: `yap` makes the patch of NEW
// against OLD as kv-yayin does and writes it; `uygula` applies a patch to OLD
// block by block as the launcher would receive it, hashing what comes out;
// `dilim` tells what a chunked update from OLD to NEW fetches. Each prints
// its time and the process's peak memory.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "olcum.hpp"
#include "release/dilim.hpp"
#include "release/fark.hpp"
#include "release/ozet.hpp"

namespace {

// Reads the whole file into memory, so disk reads stay outside the timed part of each mode. A file
// that cannot be opened comes back as an empty string.
std::string oku(const char* yol) {
  std::ifstream f(yol, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

using kv::olcum::sure;
using kv::olcum::tepe_mib;

}  // namespace

int main(int argc, char** argv) {
  const std::string kip = argc > 1 ? argv[1] : "";
  if (kip == "yap" && argc >= 5) {
    const std::string eski = oku(argv[2]), yeni = oku(argv[3]);
    const int seviye = argc > 5 ? std::atoi(argv[5]) : 19;
    const auto bas = std::chrono::steady_clock::now();
    std::string fark, hata;
    if (!kv::fark_yap(eski, yeni, seviye, 0, fark, hata)) {
      std::fprintf(stderr, "%s\n", hata.c_str());
      return 1;
    }
    // The temporary stream is closed at the end of this statement, before the elapsed time is
    // taken below, so the printed seconds include writing the patch.
    std::ofstream(argv[4], std::ios::binary) << fark;
    std::printf("yap: eski %zu, yeni %zu, fark %zu bayt, seviye %d, %.2f s, tepe bellek %.0f MiB\n",
                eski.size(), yeni.size(), fark.size(), seviye, sure(bas), tepe_mib());
    return 0;
  }
  if (kip == "uygula" && argc >= 5) {
    const std::string eski = oku(argv[2]), fark = oku(argv[3]);
    const uint64_t boyut = std::stoull(argv[4]);
    // The process's peak never falls, so it is noted here, with both files loaded and no decoder
    // yet; the final peak less this one is what applying the patch added.
    const double once = tepe_mib();
    const auto bas = std::chrono::steady_clock::now();
    kv::FarkCozucu c(eski, boyut);
    kv::Ozet h;
    std::string hata;
    auto yaz = [&](const unsigned char* v, size_t n) {
      h.ekle(v, n);
      return true;
    };
    kv::FarkCozucu::Durum d = kv::FarkCozucu::Durum::devam;
    // A 600,000-byte patch goes in as blocks of 262,144, 262,144 and 75,712 bytes. The loop stops
    // early once the decoder reports anything but devam.
    for (size_t i = 0; i < fark.size() && d == kv::FarkCozucu::Durum::devam; i += 262144) {
      d = c.ekle(reinterpret_cast<const unsigned char*>(fark.data() + i),
                 std::min<size_t>(262144, fark.size() - i), yaz, hata);
    }
    // Only a decoder still waiting after the last block is told that the input has ended; a result
    // already reached stands. An empty patch comes straight here.
    if (d == kv::FarkCozucu::Durum::devam) d = c.son(yaz, hata);
    unsigned char o[32];
    if (d != kv::FarkCozucu::Durum::bitti || !h.bitir(o)) {
      std::fprintf(stderr, "uygulanamadi: %s\n", hata.c_str());
      return 1;
    }
    std::printf(
        "uygula: eski %zu, fark %zu, yeni %llu bayt, %.2f s, tepe bellek %.0f MiB (eski dosya "
        "ve fark okunmus haldeyken %.0f MiB), sha256 %s\n",
        eski.size(), fark.size(), static_cast<unsigned long long>(boyut), sure(bas), tepe_mib(),
        once, kv::onaltilik(o).c_str());
    return 0;
  }
  if (kip == "dilim" && argc >= 4) {
    const std::string eski = oku(argv[2]), yeni = oku(argv[3]);
    auto topla = [](const std::string& s) {
      kv::DilimToplayici t;
      t.ekle(reinterpret_cast<const unsigned char*>(s.data()), s.size());
      t.bitir();
      return t.dilimler();
    };
    const auto bas = std::chrono::steady_clock::now();
    const auto e = topla(eski), y = topla(yeni);
    // Chunks are matched by hash alone, so one that has moved within the file still counts as
    // present.
    std::set<kv::OzetBaytlari> var;
    for (const auto& d : e) var.insert(d.ozet);
    uint64_t eksik = 0, aralik = 0;
    bool onceki_eksik = false;
    // Adjacent missing chunks share one range request: present, missing, missing, present, missing
    // makes two requests. A missing chunk that occurs twice in NEW adds its size twice, as the set
    // holds only OLD's chunks.
    for (const auto& d : y) {
      const bool yok = !var.count(d.ozet);
      if (yok) eksik += d.boyut;
      if (yok && !onceki_eksik) ++aralik;
      onceki_eksik = yok;
    }
    // The index size is worked out from the chunk count without building an index: 1,000 chunks
    // give 68 + 36,000 = 36,068 bytes.
    std::printf("dilim: %zu dilim, eksik %llu bayt, %llu aralik istegi, dizin %llu bayt, %.2f s\n",
                y.size(), static_cast<unsigned long long>(eksik),
                static_cast<unsigned long long>(aralik),
                static_cast<unsigned long long>(68 + 36 * y.size()), sure(bas));
    return 0;
  }
  // A known mode with too few arguments also ends up here, since each branch above returns by
  // itself.
  std::fprintf(stderr,
               "kullanim: fark_bench yap ESKI YENI FARK [seviye] | uygula ESKI FARK YENI_BOYUT | "
               "dilim ESKI YENI\n");
  return 2;
}
