// yol_gecerli and ayrilmis_ad against the rules written out in ortak.hpp.
#include "ortak.hpp"
#include "release/bildirim.hpp"

using namespace kv;
using namespace kv::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t n) {
  const std::string_view s = metin(veri, n);
  KV_SART(yol_gecerli(s) == yol_modeli(s));
  // A single component: reserved exactly when a path of it alone breaks
  // rule 5 while passing the others.
  if (!s.empty() && s.find('/') == std::string_view::npos && s.back() != '.' && s.back() != ' ' &&
      s != "." && s != "..") {
    std::string kok(s.substr(0, s.find('.')));
    for (char& c : kok)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    const bool ayrilmis =
        kok == "con" || kok == "prn" || kok == "aux" || kok == "nul" ||
        (kok.size() == 4 && (kok.rfind("com", 0) == 0 || kok.rfind("lpt", 0) == 0) &&
         kok[3] >= '0' && kok[3] <= '9');
    KV_SART(ayrilmis_ad(s) == ayrilmis);
  }
  return 0;
}
