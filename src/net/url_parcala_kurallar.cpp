#include "net/url_parcala.hpp"

namespace kv::ag_ic {

// Without WinHTTP the written-out rules are the splitter.
bool url_parcala(std::u16string_view url, UrlParcalari& p) { return url_parcala_kurallari(url, p); }

}  // namespace kv::ag_ic
