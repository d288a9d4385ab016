#include "common/metin.hpp"

namespace kv {

std::u16string ondalik(uint64_t sayi) {
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + sayi % 10));
    sayi /= 10;
  } while (sayi != 0);
  return s;
}

std::vector<std::string_view> bol(std::string_view metin, char ayirici) {
  std::vector<std::string_view> parcalar;
  size_t bas = 0;
  for (;;) {
    size_t son = metin.find(ayirici, bas);
    if (son == std::string_view::npos) {
      parcalar.push_back(metin.substr(bas));
      return parcalar;
    }
    parcalar.push_back(metin.substr(bas, son - bas));
    bas = son + 1;
  }
}

}  // namespace kv
