// The test variant of the launcher executable: the same entry, but the patch
// server and the signing key come from KV_DENEME_TABAN_URL and
// KV_DENEME_ANAHTAR (128 hex digits), and the content address from
// KV_DENEME_ICERIK_URL (empty or unset: none), which the black-box tests set.
// Only this variant reads them; the production executable links
// secenek_uretim.cpp.
#include <cstdlib>
#include <string>

#include "common/ayarlar.hpp"
#include "release/ozet.hpp"
#include "shell/secenek.hpp"

namespace kv {

namespace {

YamaSecenekleri* oku() {
  const char* url = std::getenv("KV_DENEME_TABAN_URL");
  const char* anahtar = std::getenv("KV_DENEME_ANAHTAR");
  if (url == nullptr || anahtar == nullptr) return nullptr;
  auto* s = new YamaSecenekleri;
  for (const char* p = url; *p != '\0'; ++p) s->taban_url += static_cast<char16_t>(*p);
  if (!onaltilik_coz(anahtar, s->anahtar.data(), s->anahtar.size())) {
    delete s;
    return nullptr;
  }
  return s;
}

}  // namespace

const YamaSecenekleri* giris_secenekleri() {
  static const YamaSecenekleri* secenekler = oku();
  return secenekler;
}

const KopruAyarlari* giris_kopru_ayarlari() {
  static const KopruAyarlari* ayarlar = [] {
    auto* a = new KopruAyarlari;
    if (const char* url = std::getenv("KV_DENEME_ICERIK_URL"))
      for (const char* p = url; *p != '\0'; ++p) a->icerik_url += static_cast<char16_t>(*p);
    a->izinli_adresler = ayarlar::IZINLI_ADRESLER;
    return a;
  }();
  return ayarlar;
}

}  // namespace kv
