// durum_coz against the reading rules written out: the first line is the
// sequence when it is 1 to 18 ASCII digits, every later non-empty line that
// passes the path rule is a path; and the file durum_yaz would write for the
// result reads back as the same state.
#include <set>

#include "ortak.hpp"
#include "patcher/kurulum_durumu.hpp"

using namespace kv;
using namespace kv::fuzz;

namespace {

YamaDurum model(std::string_view s) {
  YamaDurum d;
  std::set<std::string> yollar;
  size_t bas = 0;
  bool ilk = true;
  while (true) {
    size_t lf = s.find('\n', bas);
    std::string_view satir = s.substr(bas, lf == std::string_view::npos ? lf : lf - bas);
    if (ilk) {
      if (!satir.empty() && satir.size() <= 18 &&
          satir.find_first_not_of("0123456789") == std::string_view::npos)
        d.sira = std::stoull(std::string(satir));
      ilk = false;
    } else if (!satir.empty() && yol_modeli(satir)) {
      yollar.emplace(satir);
    }
    if (lf == std::string_view::npos) break;
    bas = lf + 1;
  }
  d.yollar = YolKumesi(yollar.begin(), yollar.end());
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t n) {
  const std::string_view s = metin(veri, n);
  const YamaDurum d = durum_coz(s);
  const YamaDurum m = model(s);
  KV_SART(d.sira == m.sira);
  KV_SART(d.yollar == m.yollar);
  std::string yazilan = std::to_string(d.sira) + "\n";
  for (std::string_view y : d.yollar) (yazilan += y) += '\n';
  const YamaDurum geri = durum_coz(yazilan);
  KV_SART(geri.sira == d.sira && geri.yollar == d.yollar);
  return 0;
}
