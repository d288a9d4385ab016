// Status messages for the page and the JSON string quoting used by every
// host-to-page message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

// The message sink: one complete JSON text (UTF-8). Windowed: posts it to the
// UI thread, never blocking; silent: ignores it.
using IletiFn = std::function<void(const std::string&)>;

enum class Asama { baglanti, denetim, indirme, guncel, hata };

// "baglanti", "denetim", "indirme", "guncel", "hata".
const char* asama_adi(Asama asama);

// The JSON string literal of the bytes, quotes included: '"' '\\' LF CR TAB get
// their short escapes, other bytes below 0x20 "\u00xx", everything else (0x7F
// and 0x80..0xFF included) is copied.
std::string json_dizesi(const char* veri, size_t n);
inline std::string json_dizesi(std::string_view s) { return json_dizesi(s.data(), s.size()); }

// The progress fields of one status message.
struct Ilerleme {
  uint64_t toplam_bayt = 0;
  uint64_t biten_bayt = 0;
  uint64_t dosya_no = 0;
  uint64_t dosya_adedi = 0;
  std::string_view gecerli_dosya;
  std::string_view surum;
  bool launcher = false;
};

// The wire form: {"t":"durum","asama":..,"mesaj":..,"yuzde":..,"i":..,"n":..,
// "dosya":..,"surum":..,"launcher":..}.
std::string durum_metni(Asama asama, std::string_view mesaj, const Ilerleme& ilerleme);

// The 80 ms throttle on a 32-bit tick, modulo 2^32: false (drop) for an
// unforced message less than 80 ms after `son`; otherwise sets `son` to `simdi`.
bool durum_gecsin(uint32_t simdi, uint32_t& son, bool zorla);

}  // namespace kv
