// The libcurl backend's reading of header lines, fed any sequence of lines.
// An accepted body is always that of a final answer whose status the rules
// accept (200 for a whole body; 206 with a Content-Range that starts at the
// asked offset for a resume); every refusal carries its result and text; the
// Content-Range judged is the first one of the final answer.
#include <algorithm>
#include <string>

#include "net/ag_curl_baslik.hpp"
#include "ortak.hpp"

using namespace kv;
using namespace kv::fuzz;

namespace {

// The status of a line "HTTP/x NNN ...", or -1.
long durum_satiri(std::string_view s) {
  if (!s.starts_with("HTTP/")) return -1;
  size_t b = s.find(' ');
  if (b == std::string_view::npos) return 0;
  long v = 0;
  for (size_t i = b + 1; i < s.size() && i < b + 4 && s[i] >= '0' && s[i] <= '9'; ++i)
    v = v * 10 + (s[i] - '0');
  return v;
}

std::u16string genis(std::string_view s) {
  std::u16string u;
  for (unsigned char c : s) u.push_back(c);
  return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t n) {
  if (n < 2) return 0;
  ag_ic::BaslikOkuma b;
  const uint64_t kBaslangiclar[] = {0, 1000, 1, 18446744073709551615ull};
  b.baslangic = kBaslangiclar[veri[0] & 3];
  // A span of 1000 bytes (or the last byte alone).
  if ((veri[0] & 8) != 0) b.son = b.baslangic + std::min<uint64_t>(999, ~b.baslangic);
  const bool aralikli = b.baslangic != 0 || b.son.has_value();
  const bool okunamaz = (veri[0] & 4) != 0 && (veri[1] & 7) == 0;
  std::string_view girdi = metin(veri + 1, n - 1);

  long durum = 0;                     // of the answer being read
  std::optional<std::string> aralik;  // its first Content-Range, trimmed
  bool durdu = false;
  size_t bas = 0;
  while (bas < girdi.size() && !durdu) {
    size_t lf = girdi.find('\n', bas);
    const size_t son = lf == std::string_view::npos ? girdi.size() : lf + 1;
    const std::string_view satir = girdi.substr(bas, son - bas);
    bas = son;
    const bool acikti = b.govde_acik;
    if (!acikti && durum_satiri(satir) >= 0) {
      durum = durum_satiri(satir);
      aralik.reset();
    }
    const bool devam = ag_ic::baslik_satiri(b, satir, [&](long& d, unsigned long& kod) {
      kod = 8;
      d = durum;
      return !okunamaz;
    });
    if (acikti) {  // trailers change nothing
      KV_SART(devam && b.govde_acik && !b.karar);
      continue;
    }
    if (!devam) {
      durdu = true;
      KV_SART(b.karar.has_value() && !b.govde_acik);
      KV_SART(satir == "\r\n" || satir == "\n");
      if (okunamaz) {
        KV_SART(*b.karar == Ag::Sonuc::ag_hatasi && b.karar_hatasi == u"yanit okunamadi (kod 8)");
      } else if (*b.karar == Ag::Sonuc::bastan_gonderildi) {
        KV_SART(aralikli && durum == 200);
      } else {
        KV_SART(*b.karar == Ag::Sonuc::sunucu_hatasi);
        const std::u16string d = genis(std::to_string(durum));
        KV_SART(b.karar_hatasi == (!aralikli ? u"HTTP " + d
                                   : b.son
                                       ? u"sunucu aralik istegini karsilamadi (HTTP " + d + u")"
                                       : u"sunucu devam istegini karsilamadi (HTTP " + d + u")"));
      }
      continue;
    }
    KV_SART(!b.karar);
    if (b.govde_acik) {
      KV_SART(satir == "\r\n" || satir == "\n");
      KV_SART(durum >= 200);
      if (!aralikli) {
        KV_SART(durum == 200);
      } else {
        KV_SART(durum == 206 && aralik && aralik->size() <= 126);
        const std::string onek = "bytes " + std::to_string(b.baslangic) + "-";
        KV_SART(aralik->starts_with(onek));
        if (b.son) {
          // Exactly the span, then a total past it or "*".
          const std::string tam = onek + std::to_string(*b.son) + "/";
          KV_SART(aralik->starts_with(tam));
          const std::string toplam = aralik->substr(tam.size());
          KV_SART(toplam == "*" || (!toplam.empty() && toplam[0] != '0' && toplam.size() <= 19 &&
                                    toplam.find_first_not_of("0123456789") == std::string::npos &&
                                    std::stoull(toplam) > *b.son));
        }
      }
      continue;
    }
    // An interim answer's end; the next one starts afresh.
    if (satir == "\r\n" || satir == "\n") KV_SART(durum < 200);
    // The model's Content-Range: the first of this answer, blanks and line
    // ends trimmed.
    if (satir.size() >= 14 && !aralik) {
      std::string ad(satir.substr(0, 14));
      for (char& c : ad)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (ad == "content-range:") {
        std::string_view v = satir.substr(14);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() &&
               (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t'))
          v.remove_suffix(1);
        aralik = std::string(v);
      }
    }
    KV_SART(b.icerik_araligi.has_value() == aralik.has_value());
    if (aralik) KV_SART(*b.icerik_araligi == genis(*aralik));
  }
  return 0;
}
