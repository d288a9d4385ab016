// Manifest parsing: time per entry and the memory the parse takes beyond the
// manifest's own bytes, for manifests of realistic paths (30 to 120 bytes).
// 50,000 and 200,000 entries side by side show the n log n growth; a
// 200,000-entry manifest of such paths is larger than the 16 MiB that a
// release may have, so it goes through the parser's size-cap seam, and the
// largest manifest the launcher accepts is measured as well. The acceptance
// check for folders named as a file + ".yeni" is timed beside it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "patcher/yollar.hpp"
#include "release/bildirim.hpp"

namespace {

// Bytes requested from operator new, now and at most.
std::atomic<size_t> simdiki{0};
std::atomic<size_t> en_cok{0};

void ekle(size_t n) {
  size_t s = simdiki.fetch_add(n) + n;
  size_t e = en_cok.load();
  while (s > e && !en_cok.compare_exchange_weak(e, s)) {
  }
}

}  // namespace

// Each block carries its size in front, so that delete can count it.
void* operator new(size_t n) {
  void* p = std::malloc(n + 16);
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  ekle(n);
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  char* b = static_cast<char*>(p) - 16;
  simdiki.fetch_sub(*reinterpret_cast<size_t*>(b));
  std::free(b);
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

const char* const kKelimeler[] = {"data",
                                  "ui",
                                  "textures",
                                  "sounds",
                                  "maps",
                                  "karakter",
                                  "efekt",
                                  "muzik",
                                  "sahne",
                                  "arayuz",
                                  "dil",
                                  "shader",
                                  "model",
                                  "anim",
                                  "harita",
                                  "silah",
                                  "zirh",
                                  "npc",
                                  "gorev",
                                  "ortam",
                                  "isik",
                                  "gokyuzu",
                                  "su",
                                  "bitki",
                                  "Common",
                                  "Effects",
                                  "Interface",
                                  "Maps",
                                  "\xC3\xA7"
                                  "ar\xC5\x9F"
                                  "\xC4\xB1",
                                  "g\xC3\xB6l",
                                  "da\xC4\x9F",
                                  "\xC3\xBC"
                                  "st"};
const char* const kUzantilar[] = {".pck", ".dds", ".ogg", ".dat", ".bin", ".lua", ".json", ".png"};

// A release tree of `n` files whose paths are 30 to 120 bytes long.
std::string bildirim_uret(size_t n, unsigned tohum) {
  std::mt19937_64 r(tohum);
  auto sec = [&](size_t k) { return static_cast<size_t>(r() % k); };
  const size_t kelime_sayisi = sizeof kKelimeler / sizeof kKelimeler[0];
  std::string m = "KvYAMA 1\nplatform windows\nsurum 2.7.1\n";
  m.reserve(n * 160);
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < n; ++i) {
    size_t hedef = 30 + sec(91);
    std::string yol;
    size_t derinlik = 1 + sec(4);
    for (size_t d = 0; d < derinlik; ++d) {
      yol += kKelimeler[sec(kelime_sayisi)];
      yol += '/';
    }
    std::string ad = std::string(kKelimeler[sec(kelime_sayisi)]) + "_" + std::to_string(i);
    std::string uzanti = kUzantilar[sec(8)];
    // Too deep for this length: drop folders until the name fits, then pad it.
    while (!yol.empty() && yol.size() + ad.size() + uzanti.size() > hedef) {
      yol.pop_back();
      size_t bolu = yol.rfind('/');
      yol.erase(bolu == std::string::npos ? 0 : bolu + 1);
    }
    while (yol.size() + ad.size() + uzanti.size() < hedef) ad += static_cast<char>('a' + sec(26));
    m += (i % 50 == 0) ? "ilk " : "dosya ";
    for (int k = 0; k < 64; ++k) m += kHex[sec(16)];
    m += ' ';
    m += std::to_string(sec(200000000));
    m += ' ';
    m += yol + ad + uzanti;
    m += '\n';
  }
  return m;
}

struct Olcum {
  size_t girdi_sayisi = 0;
  size_t bayt = 0;
  double ns_girdi = 0;  // best of the runs
  size_t tepe = 0;      // peak bytes beyond the manifest during the parse
  size_t kalan = 0;     // of which the parsed record keeps
};

Olcum olc(size_t n, size_t sinir, int tekrar) {
  Olcum o;
  std::string m = bildirim_uret(n, 42 + static_cast<unsigned>(n));
  o.girdi_sayisi = n;
  o.bayt = m.size();
  double en_iyi = 1e300;
  for (int t = 0; t < tekrar; ++t) {
    std::string hata;
    size_t once = simdiki.load();
    en_cok.store(once);
    auto bas = std::chrono::steady_clock::now();
    bool tamam;
    size_t sonra;
    {
      kv::Bildirim b;
      tamam = kv::bildirim_coz(m, "windows", b, hata, sinir);
      auto son = std::chrono::steady_clock::now();
      sonra = simdiki.load();
      en_iyi = std::min(en_iyi, std::chrono::duration<double, std::nano>(son - bas).count());
      if (!tamam || b.dosyalar.size() != n) {
        std::fprintf(stderr, "parse failed for %zu entries: %s\n", n, hata.c_str());
        std::exit(1);
      }
    }
    o.tepe = en_cok.load() - once;
    o.kalan = sonra - once;
  }
  o.ns_girdi = en_iyi / static_cast<double>(n);
  return o;
}

// The check for folders named as a file + ".yeni" on a parsed manifest of
// `n` entries: nanoseconds per entry, best of `tekrar`. With `derin` every
// path runs through 20 folders whose names end in ".yeni", so that every
// folder is looked up (none matches).
double yeni_klasoru_olc(size_t n, bool derin, int tekrar) {
  std::string m;
  if (derin) {
    m = "KvYAMA 1\nplatform windows\nsurum 1\n";
    std::string klasor;
    for (int d = 0; d < 20; ++d) {
      klasor += 'k';
      klasor += std::to_string(d);
      klasor += ".yeni/";
    }
    for (size_t i = 0; i < n; ++i) {
      m += "dosya " + std::string(64, 'a') + " 1 " + klasor + "f" + std::to_string(i) + "\n";
    }
  } else {
    m = bildirim_uret(n, 42 + static_cast<unsigned>(n));
  }
  kv::Bildirim b;
  std::string hata;
  if (!kv::bildirim_coz(m, "windows", b, hata, static_cast<size_t>(1) << 40)) {
    std::fprintf(stderr, "parse failed: %s\n", hata.c_str());
    std::exit(1);
  }
  double en_iyi = 1e300;
  for (int t = 0; t < tekrar; ++t) {
    auto bas = std::chrono::steady_clock::now();
    const size_t bulunan = kv::yeni_klasorundekiler(b.dosyalar).size();
    auto son = std::chrono::steady_clock::now();
    if (bulunan != 0) std::exit(1);
    en_iyi = std::min(en_iyi, std::chrono::duration<double, std::nano>(son - bas).count());
  }
  return en_iyi / static_cast<double>(n);
}

void yaz(const char* ad, const Olcum& o) {
  std::printf(
      "%-28s %8zu entries %7.2f MiB  %7.1f ns/entry  peak +%6.1f MiB (%5.2f x manifest; "
      "record %6.1f MiB, %4.0f B/entry)\n",
      ad, o.girdi_sayisi, o.bayt / 1048576.0, o.ns_girdi, o.tepe / 1048576.0,
      static_cast<double>(o.tepe) / static_cast<double>(o.bayt), o.kalan / 1048576.0,
      static_cast<double>(o.tepe) / static_cast<double>(o.girdi_sayisi));
}

}  // namespace

int main() {
  const size_t kSinirsiz = static_cast<size_t>(1) << 40;
  Olcum kucuk = olc(50000, kSinirsiz, 7);
  Olcum buyuk = olc(200000, kSinirsiz, 5);
  // The most entries of such paths that fit in the launcher's 16 MiB cap.
  size_t sigan =
      static_cast<size_t>(16777216.0 / (static_cast<double>(buyuk.bayt) / 200000.0) * 0.98);
  Olcum en_buyuk = olc(sigan, 16777216, 5);
  yaz("50,000 entries", kucuk);
  yaz("200,000 entries (seam)", buyuk);
  yaz("largest within 16 MiB", en_buyuk);
  double oran = buyuk.ns_girdi / kucuk.ns_girdi;
  double nlogn = std::log2(200000.0) / std::log2(50000.0);
  std::printf("time per entry, 200,000 / 50,000: %.2f (n log n predicts %.2f; n^2 would be 4.00)\n",
              oran, nlogn);
  // The acceptance check for folders named as a file + ".yeni".
  const double y1 = yeni_klasoru_olc(50000, false, 5), y2 = yeni_klasoru_olc(200000, false, 5);
  const double d1 = yeni_klasoru_olc(25000, true, 3), d2 = yeni_klasoru_olc(100000, true, 3);
  std::printf(".yeni folder check: %.1f / %.1f ns/entry at 50,000 / 200,000 entries (ratio %.2f)\n",
              y1, y2, y2 / y1);
  std::printf(
      ".yeni folder check, 20 such folders per path: %.1f / %.1f ns/entry at 25,000 / 100,000 "
      "(ratio %.2f, n log n predicts %.2f)\n",
      d1, d2, d2 / d1, std::log2(100000.0) / std::log2(25000.0));
  return 0;
}
