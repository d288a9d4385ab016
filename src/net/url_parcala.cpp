/*
 * Cuts an absolute http or https URL into its parts by searching for separators. The scheme goes
 * first, then the first '/' divides authority from path, and the user part is dropped before the
 * port is sought, so a ':' inside a password is not taken for the port's. The output is filled
 * only after every check has passed; on false it is left as it was.
 */
#include "net/url_parcala.hpp"

namespace kv::ag_ic {

namespace {

constexpr size_t kHostSiniri = 255;  // 256-unit buffer, terminator included
constexpr size_t kYolSiniri = 2047;  // 2048-unit buffer, terminator included

// Folds only `a`, and only its ASCII letters, so `b` has to be given in lower case.
bool esit_harfsiz(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

bool url_parcala_kurallari(std::u16string_view url, UrlParcalari& p) {
  size_t iki_nokta = url.find(u':');
  if (iki_nokta == std::u16string_view::npos) return false;
  std::u16string_view sema = url.substr(0, iki_nokta);
  bool guvenli;
  if (esit_harfsiz(sema, u"https")) {
    guvenli = true;
  } else if (esit_harfsiz(sema, u"http")) {
    guvenli = false;
  } else {
    return false;
  }
  std::u16string_view geri = url.substr(iki_nokta + 1);
  if (geri.substr(0, 2) != u"//" || geri.size() == 2) return false;
  geri.remove_prefix(2);

  size_t bolu = geri.find(u'/');
  std::u16string_view yetki = geri.substr(0, bolu);
  std::u16string_view yol_ek =
      bolu == std::u16string_view::npos ? std::u16string_view{} : geri.substr(bolu);
  bool kullanici = false, parola = false;
  // For "u:p@h" kisi is "u:p" and both flags are set; for "u:@h" it is "u:", 2 units long with
  // ayir at 1, so parola stays false.
  if (size_t at = yetki.find(u'@'); at != std::u16string_view::npos) {
    std::u16string_view kisi = yetki.substr(0, at);
    size_t ayir = kisi.find(u':');
    kullanici = kisi.substr(0, ayir).size() > 0;
    parola = ayir != std::u16string_view::npos && kisi.size() > ayir + 1;
    yetki.remove_prefix(at + 1);
  }
  uint16_t port = guvenli ? 443 : 80;
  size_t port_ayir = yetki.find(u':');
  std::u16string_view host = yetki.substr(0, port_ayir);
  if (port_ayir != std::u16string_view::npos && port_ayir + 1 < yetki.size()) {
    uint32_t deger = 0;
    for (char16_t c : yetki.substr(port_ayir + 1)) {
      if (c < u'0' || c > u'9') break;
      deger = deger * 10 + static_cast<uint32_t>(c - u'0');
      // Tested after each digit, so deger never exceeds 655359 and cannot wrap, however many
      // digits follow.
      if (deger > 65535) return false;
    }
    port = static_cast<uint16_t>(deger);
  }
  size_t soru = yol_ek.find(u'?');
  std::u16string_view yol = yol_ek.substr(0, soru);
  if (host.size() > kHostSiniri || yol.size() > kYolSiniri) return false;

  p.guvenli = guvenli;
  p.host.assign(host);
  p.yol.assign(yol);
  p.port = port;
  p.kullanici = kullanici;
  p.parola = parola;
  p.ek = soru != std::u16string_view::npos;
  return true;
}

bool host_tasinabilir(std::u16string_view host) {
  return host.find_first_of(u"%[]:") == std::u16string_view::npos;
}

}  // namespace kv::ag_ic
