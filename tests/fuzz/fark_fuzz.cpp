// FarkCozucu: whatever the patch bytes, the decoder ends (bitti, bozuk) with
// a text for every refusal, never hands out more than the size it was given,
// ends with bitti only when it handed out exactly that size, and gives the
// same verdict and bytes whether the patch arrives whole or in small pieces,
// and whether it decodes through its own window or into a target.
// The first two input bytes choose the new file's size.
#include <string>

#include "ortak.hpp"
#include "release/fark.hpp"

using namespace kv;
using namespace kv::fuzz;

namespace {

const std::string& eski() {
  static const std::string e = [] {
    std::string s(20000, '\0');
    uint32_t x = 12345;
    for (char& c : s) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    return s;
  }();
  return e;
}

FarkCozucu::Durum coz(std::string_view fark, uint64_t boyut, size_t blok, std::string& cikti,
                      bool hedefli = false) {
  std::string hedef(hedefli ? boyut : 0, '\0');
  const KorumaFn koru = [](void (*is)(void*), void* baglam) {
    is(baglam);
    return true;
  };
  FarkCozucu c = hedefli ? FarkCozucu(eski(), boyut, reinterpret_cast<unsigned char*>(hedef.data()),
                                      koru)
                         : FarkCozucu(eski(), boyut);
  std::string hata;
  auto yaz = [&](const unsigned char* v, size_t n) {
    cikti.append(reinterpret_cast<const char*>(v), n);
    KV_SART(cikti.size() <= boyut);
    return true;
  };
  FarkCozucu::Durum d = FarkCozucu::Durum::devam;
  // Every byte is fed, as a download delivers them: bytes after the frame
  // are refused however they arrive.
  for (size_t i = 0;
       i < fark.size() && (d == FarkCozucu::Durum::devam || d == FarkCozucu::Durum::bitti);
       i += blok) {
    d = c.ekle(reinterpret_cast<const unsigned char*>(fark.data() + i),
               std::min(blok, fark.size() - i), yaz, hata);
  }
  if (d == FarkCozucu::Durum::devam) d = c.son(yaz, hata);
  KV_SART(d == FarkCozucu::Durum::bitti || d == FarkCozucu::Durum::bozuk);
  KV_SART(d != FarkCozucu::Durum::bozuk || !hata.empty());
  KV_SART(d != FarkCozucu::Durum::bitti || cikti.size() == boyut);
  KV_SART(c.cikan() == cikti.size());
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t n) {
  if (n < 2) return 0;
  const uint64_t boyut = uint64_t(veri[0]) << 8 | veri[1];
  const std::string_view fark = metin(veri + 2, n - 2);
  std::string butun, parca, hedefte, hedefte_parca;
  const FarkCozucu::Durum a = coz(fark, boyut, fark.size() + 1, butun);
  const FarkCozucu::Durum b = coz(fark, boyut, 3, parca);
  const FarkCozucu::Durum c = coz(fark, boyut, fark.size() + 1, hedefte, true);
  const FarkCozucu::Durum d = coz(fark, boyut, 3, hedefte_parca, true);
  KV_SART(a == b && a == c && a == d);
  if (a == FarkCozucu::Durum::bitti) KV_SART(butun == parca && butun == hedefte && butun == hedefte_parca);
  return 0;
}
