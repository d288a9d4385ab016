/*
 * Builds the relative names of the publish tree, turns paths into printable text, and reads,
 * hashes and writes files through the platform layer. Each path reaches that layer through
 * katman_yolu, and a failed call is described in `hata` from the last system error. Both writers,
 * atomik_yaz and govde_kopyala, fill a temporary file beside the target and hand it to yerine_koy,
 * which flushes, closes and renames it. Nothing here keeps state between calls; paralel spreads
 * the caller's work over threads.
 */
#include "yayin/agac.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "common/ayarlar.hpp"
#include "common/metin.hpp"
#include "platform/dosya.hpp"
#include "release/ozet.hpp"

namespace kv::yayin {

namespace {

// Buffer size for reads and upper limit for a single write, 1048576 bytes; it has to fit the
// 32-bit counts that the file layer takes.
constexpr uint32_t kBlok = 1 << 20;

// Reads the last error of the system, so it must run before any other system call, such as a close
// or a delete, can replace that error.
std::string sistem_hatasi() {
  return std::system_category().message(static_cast<int>(platform::son_hata()));
}

std::string hata_metni(const fs::path& yol, const char* ne) {
  return gorunur(baytlar(yol)) + ": " + ne + " (" + sistem_hatasi() + ")";
}

// Opens `yol` as `kip`; a closed object with `hata` ("<yol>: <olmazsa> (...)")
// when that fails.
platform::AcikDosya ac(const fs::path& yol, platform::Acilis kip, const char* olmazsa,
                       std::string& hata) {
  // A path that cannot be converted gives an empty `k`; it skips the open and takes the same
  // failure route as a file that does not open.
  std::u16string k = katman_yolu(yol);
  platform::AcikDosya d = k.empty() ? platform::AcikDosya() : platform::ac(k, kip);
  if (!d.acik()) hata = hata_metni(yol, olmazsa);
  return d;
}

platform::AcikDosya okumaya_ac(const fs::path& yol, std::string& hata) {
  return ac(yol, platform::Acilis::okuma_sirali, "okunamadı", hata);
}

// Goes on after a partial write from where it stopped. A write that reports success but takes 0
// bytes counts as a failure, or the loop would never end.
bool hepsini_yaz(platform::AcikDosya& d, const unsigned char* veri, size_t n) {
  while (n > 0) {
    uint32_t yazilan = 0;
    uint32_t parca = static_cast<uint32_t>(std::min<size_t>(n, kBlok));
    if (!d.yaz(veri, parca, yazilan) || yazilan == 0) return false;
    veri += yazilan;
    n -= yazilan;
  }
  return true;
}

// Appends to the whole name rather than replacing the extension: "a.txt" becomes "a.txt.tmp". The
// file stays in the target's folder, so the final rename does not cross volumes.
fs::path gecici(const fs::path& yol) {
  fs::path g = yol;
  g += ".tmp";
  return g;
}

// Flushes and renames the finished temporary file over the target; removes
// it when anything fails, so a failure never leaves a half-written target.
bool yerine_koy(platform::AcikDosya& d, const fs::path& gecici_yol, const fs::path& hedef,
                std::string& hata) {
  // The flush comes before the rename, so that the target's name is not given to content that has
  // not reached the disk.
  bool tamam = d.diske_yaz();
  if (!tamam) hata = hata_metni(gecici_yol, "diske yazılamadı");
  // Closed on both routes before the move or the delete, since Windows can refuse either while the
  // file is open.
  d.kapat();
  if (tamam && !platform::tasi(katman_yolu(gecici_yol), katman_yolu(hedef),
                               platform::tasi_degistir | platform::tasi_yazarak)) {
    hata = hata_metni(hedef, "yerine konamadı");
    tamam = false;
  }
  if (!tamam) platform::sil(katman_yolu(gecici_yol));
  return tamam;
}

platform::AcikDosya yazmaya_ac(const fs::path& yol, std::string& hata) {
  return ac(yol, platform::Acilis::yazma_yeni, "yazılamadı", hata);
}

}  // namespace

std::string isaretci_adi() { return std::string(ayarlar::PLATFORM) + "/son.txt"; }

std::string bildirim_adi(const std::string& ozet) {
  return std::string(ayarlar::PLATFORM) + "/bildirim/" + ozet + ".txt";
}

std::string govde_adi(const std::string& ozet) { return "dosya/" + ozet.substr(0, 2) + "/" + ozet; }

std::string gecmis_klasoru() { return std::string(ayarlar::PLATFORM) + "/gecmis"; }

std::string gecmis_adi(uint64_t sira) {
  char m[16];
  std::snprintf(m, sizeof m, "%010llu", static_cast<unsigned long long>(sira));
  return gecmis_klasoru() + "/" + m + ".txt";
}

// `ad` must be relative: joined with operator/, an absolute path would replace `kok` instead of
// going below it.
fs::path agacta(const fs::path& kok, const std::string& ad) { return kok / fs::path(ad); }

std::string baytlar(const fs::path& yol) {
  std::u8string u = yol.generic_u8string();
  return std::string(u.begin(), u.end());
}

std::u16string katman_yolu(const fs::path& yol) {
  std::string b = baytlar(yol);
  if (b.empty()) return {};
  return genislet(b);
}

namespace {

// Characters that print as nothing or as a plain space: a name holding one
// looks like another name.
bool gorunmez(char32_t c) {
  return c == 0xA0 || c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F || c == 0x1160 ||
         c == 0x180E || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0x3164 || c == 0xFEFF || c == 0xFFA0;
}

}  // namespace

std::string gorunur(std::string_view yol) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  size_t i = 0;
  // Writes one byte as two hex digits, high half first: 0x1f becomes \x1f.
  auto kacir = [&](unsigned char c) {
    s += "\\x";
    s += kHex[c >> 4];
    s += kHex[c & 15];
  };
  while (i < yol.size()) {
    unsigned char c = static_cast<unsigned char>(yol[i]);
    // A space that ends a name is invisible at the end of a line.
    bool son_bosluk = c == ' ' && (i + 1 == yol.size() || yol[i + 1] == '/');
    if (c < 0x20 || c == 0x7F || son_bosluk) {
      kacir(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      s += static_cast<char>(c);
      ++i;
      continue;
    }
    // One sequence at a time, judged by the strict converter.
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A stray continuation byte (n is 1) or a sequence cut off by the end of the text gives an
    // empty `u`. Only its first byte is then escaped, and the scan resumes at the next byte.
    std::u16string u = n > 1 && i + n <= yol.size() ? genislet(yol.substr(i, n)) : u"";
    if (u.empty()) {
      kacir(c);
      ++i;
      continue;
    }
    // Two UTF-16 units are a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. A single unit is the code point itself.
    char32_t kod = u.size() == 2 ? 0x10000 + ((u[0] - 0xD800) << 10) + (u[1] - 0xDC00) : u[0];
    if (gorunmez(kod)) {
      char m[16];
      std::snprintf(m, sizeof m, "\\u{%04x}", static_cast<unsigned>(kod));
      s += m;
    } else {
      s.append(yol.substr(i, n));
    }
    i += n;
  }
  return s;
}

bool oku(const fs::path& yol, uint64_t sinir, std::string& icerik, std::string& hata) {
  platform::AcikDosya d = okumaya_ac(yol, hata);
  if (!d.acik()) return false;
  icerik.clear();
  std::vector<char> tampon(kBlok);
  while (icerik.size() <= sinir) {
    // Never asks for more than one byte past the cap. With `sinir` 10 and a 50-byte file, at most
    // 11 bytes are read, the loop ends at size 11, and the call still returns true; the caller
    // must compare the size.
    uint64_t kalan = sinir + 1 - icerik.size();
    uint32_t okunan = 0;
    if (!d.oku(tampon.data(), static_cast<uint32_t>(std::min<uint64_t>(kalan, kBlok)), okunan)) {
      hata = hata_metni(yol, "okunamadı");
      return false;
    }
    if (okunan == 0) break;
    icerik.append(tampon.data(), okunan);
  }
  return true;
}

bool ozetle(const fs::path& yol, std::string& ozet, uint64_t& boyut, std::string& hata,
            const BlokFn& blok) {
  platform::AcikDosya d = okumaya_ac(yol, hata);
  if (!d.acik()) return false;
  std::unique_ptr<unsigned char[]> tampon(new unsigned char[kBlok]);
  Ozet h;
  // Counts the bytes actually read, so it matches the digest even if the file's size changes
  // meanwhile. After a failure it holds a partial count, while `ozet` is left as it was.
  boyut = 0;
  for (;;) {
    uint32_t okunan = 0;
    if (!d.oku(tampon.get(), kBlok, okunan)) {
      hata = hata_metni(yol, "okunamadı");
      return false;
    }
    if (okunan == 0) break;
    h.ekle(tampon.get(), okunan);
    if (blok) blok(tampon.get(), okunan);
    boyut += okunan;
  }
  unsigned char o[32];
  if (!h.bitir(o)) {
    hata = gorunur(baytlar(yol)) + ": SHA-256 hesaplanamadı";
    return false;
  }
  ozet = onaltilik(o);
  return true;
}

bool atomik_yaz(const fs::path& yol, std::string_view icerik, std::string& hata) {
  const fs::path g = gecici(yol);
  platform::AcikDosya d = yazmaya_ac(g, hata);
  if (!d.acik()) return false;
  if (!hepsini_yaz(d, reinterpret_cast<const unsigned char*>(icerik.data()), icerik.size())) {
    hata = hata_metni(g, "yazılamadı");
    d.kapat();
    platform::sil(katman_yolu(g));
    return false;
  }
  return yerine_koy(d, g, yol, hata);
}

bool govde_kopyala(const fs::path& kaynak, const fs::path& hedef, const std::string& ozet,
                   uint64_t boyut, std::string& hata, const BlokFn& blok) {
  platform::AcikDosya k = okumaya_ac(kaynak, hata);
  if (!k.acik()) return false;
  const fs::path g = gecici(hedef);
  platform::AcikDosya d = yazmaya_ac(g, hata);
  if (!d.acik()) return false;
  // Callers build `metin` before this runs, so the system error in it is the one from the failed
  // step, not from the close or delete here.
  auto vazgec = [&](std::string metin) {
    hata = std::move(metin);
    d.kapat();
    platform::sil(katman_yolu(g));
    return false;
  };

  std::unique_ptr<unsigned char[]> tampon(new unsigned char[kBlok]);
  Ozet h;
  uint64_t kopyalanan = 0;
  for (;;) {
    uint32_t okunan = 0;
    if (!k.oku(tampon.get(), kBlok, okunan)) return vazgec(hata_metni(kaynak, "okunamadı"));
    if (okunan == 0) break;
    kopyalanan += okunan;
    // Stops before writing the block that passes `boyut`, so a source that keeps growing cannot
    // prolong the copy. The size check below then refuses it, as it does a source that became
    // shorter.
    if (kopyalanan > boyut) break;
    if (!hepsini_yaz(d, tampon.get(), okunan)) return vazgec(hata_metni(g, "yazılamadı"));
    h.ekle(tampon.get(), okunan);
    if (blok) blok(tampon.get(), okunan);
  }
  unsigned char o[32];
  // bitir must come first in this condition, because it fills `o` for the digest comparison.
  if (!h.bitir(o) || kopyalanan != boyut || onaltilik(o) != ozet) {
    return vazgec(gorunur(baytlar(kaynak)) +
                  ": özetlendikten sonra değişti; yayın yarıda bırakıldı, yeniden çalıştırın");
  }
  return yerine_koy(d, g, hedef, hata);
}

void paralel(size_t n, unsigned isci, const std::function<void(size_t)>& is) {
  // hardware_concurrency may return 0 when the count is unknown; at least one worker is used then.
  if (isci == 0) isci = std::max(1u, std::thread::hardware_concurrency());
  size_t adet = std::min<size_t>(isci, n);
  std::atomic<size_t> sonraki{0};
  auto calis = [&] {
    // fetch_add gives each index to exactly one worker, and a quick worker simply takes more of
    // them. The counter ends above `n`, as each worker draws one index too many before it stops.
    for (size_t i; (i = sonraki.fetch_add(1)) < n;) is(i);
  };
  std::vector<std::thread> iplikler;
  // Starts at 1 because the calling thread is a worker too: n = 3 with isci = 8 gives adet = 3,
  // two new threads plus the caller. With n = 0 nothing runs.
  for (size_t t = 1; t < adet; ++t) iplikler.emplace_back(calis);
  if (adet > 0) calis();
  for (auto& t : iplikler) t.join();
}

}  // namespace kv::yayin
