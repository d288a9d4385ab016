// Text helpers shared by every layer.
//
// std::string holds bytes (UTF-8 text, file contents); std::u16string holds
// UTF-16 text (paths, URLs, Windows texts). All functions are pure and may be
// called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// UTF-8 bytes to UTF-16, strict: the input must be 1 to 2147483647 bytes of
// well-formed UTF-8 (no overlong forms, no encoded surrogates, nothing above
// U+10FFFF). Empty, over-long or malformed input gives an empty result, so a
// caller that must tell empty from invalid tests the input's length first.
std::u16string genislet(std::string_view utf8);

// UTF-16 to UTF-8 for 1 to 1073741823 units. An unpaired surrogate becomes
// U+FFFD, as WideCharToMultiByte does with flags 0. Empty or over-long input
// gives an empty result.
std::string daralt(std::u16string_view utf16);

// Lowercases every UTF-16 unit in place with the system's simple lowercase
// mapping (CharLowerBuffW on Windows; towlower_l on an explicitly created
// C.UTF-8 locale elsewhere, never the user's locale). A surrogate pair is
// lowered as one character; a lone surrogate is left as it is. The length never
// changes. Used for host names and for every comparison of paths.
void kucuk_harf(std::u16string& metin);

// An unsigned number in decimal digits, as UTF-16 (no sign, no leading zeros).
std::u16string ondalik(uint64_t sayi);

// What a decimal field allows as its first digit.
enum class OndeSifir {
  olur,          // any digits: "007" is 7
  yalniz_sifir,  // "0" alone, otherwise the first digit is 1 to 9
  olmaz,         // the first digit is 1 to 9 ("0" itself is refused)
};

// Reads 1 to `en_cok` ASCII digits '0'-'9' and nothing else (no sign, no
// space) as a decimal number. `en_cok` is capped at 19, so the value always
// fits; each caller keeps its own limits and texts on top. True sets `deger`;
// false leaves it alone. The UTF-16 form reads the same rule from wide text.
bool ondalik_oku(std::string_view metin, size_t en_cok, OndeSifir onde, uint64_t& deger);
bool ondalik_oku(std::u16string_view metin, size_t en_cok, OndeSifir onde, uint64_t& deger);

// Splits on one separator byte into views of the input: n separators give
// n + 1 pieces, empty pieces included. The views live as long as the input.
std::vector<std::string_view> bol(std::string_view metin, char ayirici);

}  // namespace kv
