// The test variant of the launcher executable: the same entry, but the patch
// server and the signing key come from KV_DENEME_TABAN_URL and
// KV_DENEME_ANAHTAR (128 hex digits), which the black-box tests set. Only this
// variant reads them; the production executable links secenek_uretim.cpp.
#include <cstdlib>
#include <string>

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

}  // namespace kv
