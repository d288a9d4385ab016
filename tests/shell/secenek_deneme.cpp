// The test variant of the launcher executable: the same entry, but the patch
// server and the signing key come from KV_DENEME_TABAN_URL and
// KV_DENEME_ANAHTAR (128 hex digits), which the black-box tests set. Only this
// variant reads them; the production executable links secenek_uretim.cpp.
#include <cstdlib>
#include <string>

#include "shell/secenek.hpp"

namespace kv {

namespace {

int onaltilik(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

YamaSecenekleri* oku() {
  const char* url = std::getenv("KV_DENEME_TABAN_URL");
  const char* anahtar = std::getenv("KV_DENEME_ANAHTAR");
  if (url == nullptr || anahtar == nullptr) return nullptr;
  const std::string hex = anahtar;
  if (hex.size() != 128) return nullptr;
  auto* s = new YamaSecenekleri;
  for (const char* p = url; *p != '\0'; ++p) s->taban_url += static_cast<char16_t>(*p);
  for (size_t i = 0; i < 64; ++i) {
    const int y = onaltilik(hex[2 * i]), d = onaltilik(hex[2 * i + 1]);
    if (y < 0 || d < 0) {
      delete s;
      return nullptr;
    }
    s->anahtar[i] = static_cast<unsigned char>(y * 16 + d);
  }
  return s;
}

}  // namespace

const YamaSecenekleri* giris_secenekleri() {
  static const YamaSecenekleri* secenekler = oku();
  return secenekler;
}

}  // namespace kv
