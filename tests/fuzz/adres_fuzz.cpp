// adres_coz and the written-out splitting rules. What adres_coz accepts obeys
// its rules (length, units, no user part, query or fragment, a lowercased
// host that both builds send alike, https or http to a local host), and the
// URL the libcurl backend rebuilds from it is read by libcurl as the same
// host, port and path: the two builds then send the same request. The first
// input byte chooses whether the rest is UTF-8 or UTF-16 units.
#include <curl/curl.h>

#include <memory>

#include "common/metin.hpp"
#include "net/adres.hpp"
#include "net/url_parcala.hpp"
#include "ortak.hpp"

using namespace kv;
using namespace kv::fuzz;

namespace {

struct UrlSil {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct MetinSil {
  void operator()(char* s) const { curl_free(s); }
};

std::string parca_al(CURLU* u, CURLUPart p) {
  char* s = nullptr;
  if (curl_url_get(u, p, &s, 0) != CURLUE_OK) return "<yok>";
  std::unique_ptr<char, MetinSil> sahip(s);
  return s;
}

bool yasak(char16_t c) {
  return c <= 0x1F || c == 0x7F ||
         std::u16string_view(u" \"<>\\^`{|}").find(c) != std::u16string_view::npos;
}

// libcurl writes numeric IPv4 forms (2130706433, 0x7f.1, 0) as a dotted quad;
// the WinHTTP build hands the same text to the system's resolver, which reads
// these forms the same way.
bool sayisal_ipv4(const std::string& bizim, const std::string& curl) {
  return bizim.find_first_not_of("0123456789abcdefx.") == std::string::npos &&
         curl.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t n) {
  if (n == 0) return 0;
  std::u16string url;
  if (veri[0] & 1) {
    for (size_t i = 1; i + 1 < n; i += 2)
      url.push_back(static_cast<char16_t>(veri[i] | (veri[i + 1] << 8)));
  } else {
    const std::string_view s = metin(veri + 1, n - 1);
    url = genislet(s);
    if (url.empty())
      for (unsigned char c : s) url.push_back(c);
  }

  ag_ic::UrlParcalari p;
  const bool bolundu = ag_ic::url_parcala_kurallari(url, p);
  if (bolundu) {
    KV_SART(p.host.size() <= 255 && p.yol.size() <= 2047);
    KV_SART(p.yol.empty() || p.yol[0] == u'/');
    KV_SART(p.host.find(u'/') == std::u16string::npos && p.yol.find(u'?') == std::u16string::npos);
  }

  std::u16string host = u"once", yol = u"once";
  uint16_t port = 7;
  bool guvenli = false;
  if (!adres_coz(url, host, yol, port, guvenli)) {
    KV_SART(host == u"once" && yol == u"once" && port == 7);
    return 0;
  }
  KV_SART(bolundu);
  KV_SART(!url.empty() && url.size() <= 2000);
  for (char16_t c : url) KV_SART(!yasak(c));
  KV_SART(url.find_first_of(u"@?#") == std::u16string::npos);
  KV_SART(!p.kullanici && !p.parola && !p.ek);
  std::u16string katli = host;
  kucuk_harf(katli);
  KV_SART(!host.empty() && katli == host && ag_ic::host_tasinabilir(host));
  std::u16string beklenen_host = p.host;
  kucuk_harf(beklenen_host);
  KV_SART(host == beklenen_host && port == p.port && guvenli == p.guvenli);
  KV_SART(yol == (p.yol.empty() ? u"/" : p.yol));
  KV_SART(guvenli || yerel_mi(host));

  // The URL as the libcurl backend hands it over, read back by libcurl.
  const std::string h = daralt(host), y = daralt(yol);
  const std::string yeniden =
      std::string(guvenli ? "https://" : "http://") + h + ":" + std::to_string(port) + y;
  std::unique_ptr<CURLU, UrlSil> u(curl_url());
  KV_SART(u != nullptr);
  if (curl_url_set(u.get(), CURLUPART_URL, yeniden.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK)
    return 0;  // refused before anything is sent: no request at all
  const std::string ch = parca_al(u.get(), CURLUPART_HOST);
  KV_SART(ch == h || sayisal_ipv4(h, ch));
  KV_SART(parca_al(u.get(), CURLUPART_PATH) == y);
  const std::string cp = parca_al(u.get(), CURLUPART_PORT);
  KV_SART(cp == std::to_string(port) || (cp == "<yok>" && port == (guvenli ? 443 : 80)));
  KV_SART(parca_al(u.get(), CURLUPART_QUERY) == "<yok>");
  KV_SART(parca_al(u.get(), CURLUPART_FRAGMENT) == "<yok>");
  KV_SART(parca_al(u.get(), CURLUPART_USER) == "<yok>");
  return 0;
}
