// The launcher's two builders of a new body, measured on files: `dilim`
// rebuilds NEW from OLD and NEW's chunk index, the missing spans read from
// NEW's file as a fetch would bring them; `fark` applies PATCH to OLD. The
// body goes to a SHA-256, as the launcher hashes what it writes. Each prints
// its time, the bytes copied and fetched, and the process's peak memory.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/metin.hpp"
#include "olcum.hpp"
#include "patcher/dilim_kurulum.hpp"
#include "patcher/fark_kurulum.hpp"
#include "release/ozet.hpp"

namespace {

using kv::olcum::sure;
using kv::olcum::tepe_mib;

// Streams bytes [bas, bas + n) of a file into `parca` in 256 KiB blocks.
kv::Ag::Sonuc dosyadan(std::ifstream& f, uint64_t bas, uint64_t n, const kv::ParcaFn& parca) {
  std::vector<char> t(262144);
  f.clear();
  f.seekg(static_cast<std::streamoff>(bas));
  while (n > 0) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(n, t.size()));
    if (!f.read(t.data(), static_cast<std::streamsize>(k))) return kv::Ag::Sonuc::ag_hatasi;
    if (!parca(reinterpret_cast<const unsigned char*>(t.data()), k)) {
      return kv::Ag::Sonuc::durduruldu;
    }
    n -= k;
  }
  return kv::Ag::Sonuc::tamam;
}

kv::platform::AcikDosya ac(const char* yol, uint64_t& boyut) {
  kv::platform::AcikDosya f = kv::platform::ac(kv::genislet(yol), kv::platform::Acilis::okuma);
  if (!f.acik() || !f.boyut(boyut)) {
    std::fprintf(stderr, "acilamadi: %s\n", yol);
    std::exit(1);
  }
  return f;
}

const char* tur_adi(kv::KurulumSonucu::Tur t) {
  switch (t) {
    case kv::KurulumSonucu::Tur::tamam:
      return "tamam";
    case kv::KurulumSonucu::Tur::ipucu_yanlis:
      return "ipucu_yanlis";
    case kv::KurulumSonucu::Tur::ag_hatasi:
      return "ag_hatasi";
    case kv::KurulumSonucu::Tur::durduruldu:
      return "durduruldu";
    case kv::KurulumSonucu::Tur::eski_okunamadi:
      return "eski_okunamadi";
    case kv::KurulumSonucu::Tur::kaynak_yetmedi:
      return "kaynak_yetmedi";
    case kv::KurulumSonucu::Tur::degmez:
      return "degmez";
  }
  return "?";
}

int bitir(const kv::KurulumSonucu& s, kv::Ozet& h, const char* kip, double saniye,
          uint64_t aralik) {
  unsigned char o[32];
  if (s.tur != kv::KurulumSonucu::Tur::tamam || !h.bitir(o)) {
    std::fprintf(stderr, "%s: %s %s\n", kip, tur_adi(s.tur), s.neden.c_str());
    return 1;
  }
  std::printf(
      "%s: %.2f s, kopyalanan %llu, indirilen %llu bayt, %llu istek, tepe bellek %.0f MiB, "
      "sha256 %s\n",
      kip, saniye, static_cast<unsigned long long>(s.kopyalanan),
      static_cast<unsigned long long>(s.indirilen), static_cast<unsigned long long>(aralik),
      tepe_mib(), kv::onaltilik(o).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kip = argc > 1 ? argv[1] : "";
  const kv::SurdurFn surdur = [] { return true; };
  kv::Ozet h;
  const kv::GovdeYazFn yaz = [&](const unsigned char* v, size_t n) {
    h.ekle(v, n);
    return true;
  };
  if (kip == "dilim" && argc >= 4) {
    // The index as the server keeps it, made beforehand and not timed.
    kv::DilimDizini d;
    {
      std::ifstream f(argv[3], std::ios::binary);
      std::vector<char> t(4u << 20);
      kv::DilimToplayici top;
      while (f.read(t.data(), static_cast<std::streamsize>(t.size())) || f.gcount() > 0) {
        top.ekle(reinterpret_cast<const unsigned char*>(t.data()), static_cast<size_t>(f.gcount()));
        d.govde_boyutu += static_cast<uint64_t>(f.gcount());
      }
      top.bitir();
      d.dilimler = top.dilimler();
    }
    uint64_t eski_boyut = 0;
    kv::platform::AcikDosya eski = ac(argv[2], eski_boyut);
    std::ifstream yeni(argv[3], std::ios::binary);
    uint64_t aralik = 0;
    const auto bas = std::chrono::steady_clock::now();
    const kv::KurulumSonucu s = kv::dilimlerle_kur(
        eski, eski_boyut, d,
        [&](uint64_t b, uint64_t n, const kv::ParcaFn& parca, std::u16string&) {
          ++aralik;
          return dosyadan(yeni, b, n, parca);
        },
        yaz, surdur);
    return bitir(s, h, "dilim", sure(bas), aralik);
  }
  if (kip == "fark" && argc >= 5) {
    uint64_t eski_boyut = 0;
    kv::platform::AcikDosya eski = ac(argv[2], eski_boyut);
    std::ifstream fark(argv[3], std::ios::binary | std::ios::ate);
    const auto fark_boyut = static_cast<uint64_t>(fark.tellg());
    std::string fark_ozeti;
    {
      fark.seekg(0);
      kv::Ozet fo;
      dosyadan(fark, 0, fark_boyut, [&](const unsigned char* v, size_t n) {
        fo.ekle(v, n);
        return true;
      });
      unsigned char o[32];
      fo.bitir(o);
      fark_ozeti = kv::onaltilik(o);
    }
    const kv::FarkGirdisi g{"", eski_boyut, fark_ozeti, fark_boyut};
    // The body is built in a file beside the old one, as the launcher does.
    const std::string hedef_yolu = std::string(argv[2]) + ".yeni.yeni";
    kv::platform::AcikDosya hedef =
        kv::platform::ac(kv::genislet(hedef_yolu), kv::platform::Acilis::okuma_yazma);
    const auto bas = std::chrono::steady_clock::now();
    const kv::KurulumSonucu s = kv::farkla_kur(
        eski, eski_boyut, g, hedef, std::stoull(argv[4]),
        [&](const kv::ParcaFn& parca, std::u16string&) {
          return dosyadan(fark, 0, fark_boyut, parca);
        },
        yaz, surdur);
    return bitir(s, h, "fark", sure(bas), 1);
  }
  std::fprintf(stderr, "kullanim: kurulum_bench dilim ESKI YENI | fark ESKI FARK YENI_BOYUT\n");
  return 2;
}
