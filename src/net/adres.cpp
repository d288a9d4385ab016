/*
 * Accepts or refuses an absolute URL and hands back its parts: the raw text is screened first,
 * then the parsed pieces, and the outputs are written only after the last check, so a refusal
 * leaves the caller's variables as they were.
 */
#include "net/adres.hpp"

#include "common/metin.hpp"
#include "net/url_parcala.hpp"

namespace kv {

namespace {

constexpr size_t kUrlSiniri = 2000;

bool yasak_birim(char16_t c) {
  if (c <= 0x1F || c == 0x7F) return true;
  switch (c) {
    case u' ':
    case u'"':
    case u'<':
    case u'>':
    case u'\\':
    case u'^':
    case u'`':
    case u'{':
    case u'|':
    case u'}':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool adres_coz(const std::u16string& url, std::u16string& host, std::u16string& yol, uint16_t& port,
               bool& guvenli) {
  if (url.empty() || url.size() > kUrlSiniri) return false;
  for (char16_t c : url)
    if (yasak_birim(c)) return false;
  ag_ic::UrlParcalari p;
  if (!ag_ic::url_parcala(url, p) || p.kullanici || p.parola || p.ek) return false;
  if (!ag_ic::host_tasinabilir(p.host)) return false;
  if (url.find_first_of(u"@?#") != std::u16string::npos) return false;
  // Lowercasing comes before the local-host test because yerel_mi compares exactly: LOCALHOST over
  // plain http is accepted only in this order.
  kucuk_harf(p.host);
  if (p.host.empty()) return false;
  if (!p.guvenli && !yerel_mi(p.host)) return false;
  host = std::move(p.host);
  yol = p.yol.empty() ? u"/" : std::move(p.yol);
  port = p.port;
  guvenli = p.guvenli;
  return true;
}

bool yerel_mi(const std::u16string& host) { return host == u"localhost" || host == u"127.0.0.1"; }

}  // namespace kv
