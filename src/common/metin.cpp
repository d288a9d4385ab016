/*
 * Converts unsigned numbers to decimal text and back, and cuts text at a separator. Both overloads
 * of the reader go through one template, so bytes and UTF-16 follow the same rule.
 */
#include "common/metin.hpp"

#include <algorithm>

namespace kv {

std::u16string ondalik(uint64_t sayi) {
  std::u16string s;
  // Digits come out lowest first and go in at the front: 407 grows as 7, 07, 407. Testing after
  // the body lets 0 give one digit.
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + sayi % 10));
    sayi /= 10;
  } while (sayi != 0);
  return s;
}

namespace {

template <typename Karakter>
bool ondalik_oku_ic(std::basic_string_view<Karakter> metin, size_t en_cok, OndeSifir onde,
                    uint64_t& deger) {
  // 19 digits stay below 2^64 - 1, so the sum below never wraps.
  constexpr size_t EN_COK_RAKAM = 19;
  if (metin.empty() || metin.size() > std::min(en_cok, EN_COK_RAKAM)) return false;
  if (metin[0] == '0' &&
      (onde == OndeSifir::olmaz || (onde == OndeSifir::yalniz_sifir && metin.size() > 1)))
    return false;
  // Summed in a local, so "12x" fails at the x with deger untouched.
  uint64_t d = 0;
  for (Karakter c : metin) {
    if (c < '0' || c > '9') return false;
    d = d * 10 + static_cast<uint64_t>(c - '0');
  }
  deger = d;
  return true;
}

}  // namespace

bool ondalik_oku(std::string_view metin, size_t en_cok, OndeSifir onde, uint64_t& deger) {
  return ondalik_oku_ic(metin, en_cok, onde, deger);
}

bool ondalik_oku(std::u16string_view metin, size_t en_cok, OndeSifir onde, uint64_t& deger) {
  return ondalik_oku_ic(metin, en_cok, onde, deger);
}

std::vector<std::string_view> bol(std::string_view metin, char ayirici) {
  std::vector<std::string_view> parcalar;
  size_t bas = 0;
  for (;;) {
    size_t son = metin.find(ayirici, bas);
    if (son == std::string_view::npos) {
      // After a trailing separator bas equals the length, which substr accepts, giving an empty
      // last piece.
      parcalar.push_back(metin.substr(bas));
      return parcalar;
    }
    parcalar.push_back(metin.substr(bas, son - bas));
    bas = son + 1;
  }
}

}  // namespace kv
