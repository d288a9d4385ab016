// genislet, daralt and kucuk_harf: the same verdict as a reference decoder,
// round trips of valid text, and the shape of lowercased text.
#include "common/metin.hpp"
#include "ortak.hpp"

using namespace kv;
using namespace kv::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t n) {
  // The bytes as UTF-8.
  const std::string_view s = metin(veri, n);
  const std::u16string g = genislet(s);
  const auto model = utf8_coz(s);
  const bool gecerli = !s.empty() && model.has_value();
  KV_SART(g.empty() == !gecerli);
  if (gecerli) {
    KV_SART(g == utf16_yaz(*model));
    KV_SART(daralt(g) == s);
  }

  // The bytes as UTF-16 units: daralt gives well-formed UTF-8 in which every
  // lone surrogate became U+FFFD, and genislet brings that back.
  std::u16string u(n / 2, u'\0');
  for (size_t i = 0; i < u.size(); ++i)
    u[i] = static_cast<char16_t>(veri[2 * i] | (veri[2 * i + 1] << 8));
  const std::string d = daralt(u);
  KV_SART(d.empty() == u.empty());
  if (!u.empty()) {
    std::u16string beklenen;
    for (size_t i = 0; i < u.size(); ++i) {
      if (yuksek_vekil(u[i]) && i + 1 < u.size() && alcak_vekil(u[i + 1])) {
        beklenen.push_back(u[i]);
        beklenen.push_back(u[++i]);
      } else if (yuksek_vekil(u[i]) || alcak_vekil(u[i])) {
        beklenen.push_back(0xFFFD);
      } else {
        beklenen.push_back(u[i]);
      }
    }
    KV_SART(utf8_coz(d).has_value());
    KV_SART(genislet(d) == beklenen);
  }

  // Lowercasing keeps the length, maps A-Z to a-z and leaves every other
  // ASCII unit and every lone surrogate alone, and lowering twice changes
  // nothing more.
  std::u16string k = u;
  kucuk_harf(k);
  KV_SART(k.size() == u.size());
  for (size_t i = 0; i < u.size(); ++i) {
    const char16_t c = u[i];
    if (c < 0x80) KV_SART(k[i] == ((c >= u'A' && c <= u'Z') ? c + 32 : c));
    const bool cift = (yuksek_vekil(c) && i + 1 < u.size() && alcak_vekil(u[i + 1])) ||
                      (alcak_vekil(c) && i > 0 && yuksek_vekil(u[i - 1]));
    if ((yuksek_vekil(c) || alcak_vekil(c)) && !cift) KV_SART(k[i] == c);
  }
  std::u16string k2 = k;
  kucuk_harf(k2);
  KV_SART(k2 == k);
  return 0;
}
