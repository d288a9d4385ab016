// fark_listesi_coz: an accepted list is exactly what fark_listesi_yaz makes
// of its entries, within the cap and the entry limit, with patches no larger
// than the body and no old file twice. The body named by the input's own
// second line is tried as well as a fixed one.
#include <set>

#include "common/metin.hpp"
#include "ortak.hpp"
#include "release/fark.hpp"
#include "release/fark_listesi.hpp"

using namespace kv;
using namespace kv::fuzz;

namespace {

const std::set<std::string> kMetinler = {
    "fark listesi cok buyuk", "fark listesi basligi gecersiz", "fark listesi baska bir govdenin",
    "fark listesi satiri gecersiz", "fark listesinde ayni eski dosya iki kez"};

void dene(std::string_view s, const std::string& ozet, uint64_t boyut) {
  std::vector<FarkGirdisi> f;
  std::string hata = "once";
  if (!fark_listesi_coz(s, ozet, boyut, f, hata)) {
    KV_SART(kMetinler.count(hata) == 1);
    return;
  }
  KV_SART(hata == "once");
  KV_SART(s.size() <= FARK_LISTESI_SINIRI && f.size() <= FARK_LISTESI_EN_COK);
  std::set<std::string> eskiler;
  for (const FarkGirdisi& g : f) {
    KV_SART(g.fark_boyut >= 1 && g.fark_boyut <= boyut && boyut <= FARK_EN_BUYUK);
    KV_SART(g.eski_boyut <= FARK_EN_BUYUK && g.eski_ozet != ozet);
    KV_SART(eskiler.insert(g.eski_ozet).second);
  }
  KV_SART(fark_listesi_yaz(ozet, boyut, f) == s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t n) {
  const std::string_view s = metin(veri, n);
  dene(s, std::string(64, 'b'), 5000);
  const std::vector<std::string_view> satirlar = bol(s, '\n');
  if (satirlar.size() >= 2) {
    const std::vector<std::string_view> g = bol(satirlar[1], ' ');
    if (g.size() == 3 && g[2].size() <= 12 && !g[2].empty() &&
        g[2].find_first_not_of("0123456789") == std::string_view::npos) {
      dene(s, std::string(g[1]), std::stoull(std::string(g[2])));
    }
  }
  return 0;
}
