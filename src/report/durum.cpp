#include "report/durum.hpp"

#include <cstdio>

namespace kv {

namespace {

// Least number of milliseconds between two unforced messages.
constexpr uint32_t DURUM_ARALIGI_MS = 80;

// biten * 100 / toplam in unsigned arithmetic, capped at 100; 0 without a total.
uint64_t yuzde(uint64_t biten, uint64_t toplam) {
  if (toplam == 0) return 0;
  if (biten >= toplam) return 100;
  // Only byte counts beyond 2^57 could overflow the product; keep the
  // result in range for them instead of letting it wrap.
  if (biten > UINT64_MAX / 100) return biten / (toplam / 100 + 1);
  return biten * 100 / toplam;
}

void sayi_ekle(std::string& s, uint64_t n) {
  char tampon[24];
  int k = std::snprintf(tampon, sizeof tampon, "%llu", static_cast<unsigned long long>(n));
  s.append(tampon, static_cast<size_t>(k));
}

}  // namespace

const char* asama_adi(Asama asama) {
  switch (asama) {
    case Asama::baglanti:
      return "baglanti";
    case Asama::denetim:
      return "denetim";
    case Asama::indirme:
      return "indirme";
    case Asama::guncel:
      return "guncel";
    case Asama::hata:
      return "hata";
  }
  return "hata";
}

std::string json_dizesi(const char* veri, size_t n) {
  static const char onaltilik[] = "0123456789abcdef";
  std::string s;
  s.reserve(n + 2);
  s.push_back('"');
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(veri[i]);
    switch (b) {
      case 0x22:
        s += "\\\"";
        break;
      case 0x5C:
        s += "\\\\";
        break;
      case 0x0A:
        s += "\\n";
        break;
      case 0x0D:
        s += "\\r";
        break;
      case 0x09:
        s += "\\t";
        break;
      default:
        if (b < 0x20) {
          s += "\\u00";
          s.push_back(onaltilik[b >> 4]);
          s.push_back(onaltilik[b & 0x0F]);
        } else {
          s.push_back(static_cast<char>(b));
        }
    }
  }
  s.push_back('"');
  return s;
}

std::string durum_metni(Asama asama, std::string_view mesaj, const Ilerleme& ilerleme) {
  std::string s;
  s.reserve(128 + mesaj.size() + ilerleme.gecerli_dosya.size() + ilerleme.surum.size());
  s += "{\"t\":\"durum\",\"asama\":";
  s += json_dizesi(asama_adi(asama), std::char_traits<char>::length(asama_adi(asama)));
  s += ",\"mesaj\":";
  s += json_dizesi(mesaj);
  s += ",\"yuzde\":";
  sayi_ekle(s, yuzde(ilerleme.biten_bayt, ilerleme.toplam_bayt));
  s += ",\"i\":";
  sayi_ekle(s, ilerleme.dosya_no);
  s += ",\"n\":";
  sayi_ekle(s, ilerleme.dosya_adedi);
  s += ",\"dosya\":";
  s += json_dizesi(ilerleme.gecerli_dosya);
  s += ",\"surum\":";
  s += json_dizesi(ilerleme.surum);
  s += ",\"launcher\":";
  s += ilerleme.launcher ? "true" : "false";
  s += '}';
  return s;
}

bool durum_gecsin(uint32_t simdi, uint32_t& son, bool zorla) {
  // Unsigned subtraction is the difference modulo 2^32, so the tick's wrap
  // after about 49.7 days does not stall the messages.
  if (!zorla && static_cast<uint32_t>(simdi - son) < DURUM_ARALIGI_MS) return false;
  son = simdi;
  return true;
}

}  // namespace kv
