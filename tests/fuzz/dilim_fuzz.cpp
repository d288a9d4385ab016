// dilim_dizini_coz: an accepted index is exactly what dilim_dizini_yaz makes
// of the record, its chunks lie within the bounds and add up to the body, and
// it is never larger than the cap for that body. The body's size and digest
// are taken from the input's own header when it has one, so that the fuzzer
// gets past the header check.
#include <set>

#include "ortak.hpp"
#include "release/dilim.hpp"
#include "release/ozet.hpp"

using namespace kv;
using namespace kv::fuzz;

namespace {

const std::set<std::string> kMetinler = {"dilim dizini cok buyuk",
                                         "dilim dizini basligi gecersiz",
                                         "dilim dizini parametreleri desteklenmiyor",
                                         "dilim dizini baska bir govdenin",
                                         "dilim dizini uzunlugu tutmuyor",
                                         "dilim dizini dilimleri govdeyi tutmuyor"};

void dene(std::string_view s, const std::string& ozet, uint64_t boyut) {
  DilimDizini d;
  std::string hata = "once";
  if (!dilim_dizini_coz(s, ozet, boyut, d, hata)) {
    KV_SART(kMetinler.count(hata) == 1);
    return;
  }
  KV_SART(hata == "once");
  KV_SART(s.size() <= dilim_dizini_siniri(boyut));
  KV_SART(d.govde_boyutu == boyut && d.govde_ozeti == ozet);
  uint64_t toplam = 0;
  for (size_t i = 0; i < d.dilimler.size(); ++i) {
    const uint32_t n = d.dilimler[i].boyut;
    KV_SART(n >= 1 && n <= DILIM_EN_COK);
    KV_SART(i + 1 == d.dilimler.size() || n >= DILIM_EN_AZ);
    toplam += n;
  }
  KV_SART(toplam == boyut);
  KV_SART(dilim_dizini_yaz(d) == s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t n) {
  const std::string_view s = metin(veri, n);
  dene(s, ozet_metni(""), 0);
  if (n >= 64) {
    uint64_t boyut = 0;
    for (int i = 7; i >= 0; --i) boyut = boyut << 8 | veri[24 + i];
    dene(s, onaltilik(veri + 32), boyut);
  }
  return 0;
}
