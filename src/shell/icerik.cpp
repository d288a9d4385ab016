#include "shell/icerik.hpp"

#include "common/metin.hpp"
#include "net/ag.hpp"

namespace kv {

std::string icerik_iletisi(std::string_view govde) {
  return "{\"t\":\"icerik\",\"metin\":" + json_dizesi(govde) + "}";
}

void icerik_al(const std::u16string& url, const IletiFn& ilet) {
  if (url.empty()) return;
  std::string govde;
  std::u16string hata;
  {
    // Its own client, gone before the text is handed on: it shares nothing
    // with the patcher's.
    Ag ag;
    if (ag.al_bellek(url, ICERIK_SINIRI, govde, hata) != Ag::Sonuc::tamam) return;
  }
  // genislet is empty for invalid UTF-8 (and for an empty body).
  if (genislet(govde).empty()) return;
  ilet(icerik_iletisi(govde));
}

}  // namespace kv
