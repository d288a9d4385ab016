#include "report/gunluk.hpp"

#include <cstdint>
#include <cstdio>

#include "common/adlar.hpp"
#include "platform/dosya.hpp"
#include "platform/saat.hpp"

namespace kv {

namespace {

// A file larger than this is emptied before the next line; a file of exactly
// this size still takes one more line.
constexpr uint64_t GUNLUK_SINIRI = 1048576;

}  // namespace

void gunluk_yaz(const std::u16string& klasor_uzun, std::string_view metin) {
  std::u16string yol = klasor_uzun;
  yol += platform::ayirici();
  yol += adlar::GUNLUK;

  // A link planted at the log's name is never written through.
  platform::AcikDosya dosya = platform::ac_baglantisiz(yol, platform::Acilis::ekleme);
  if (!dosya.acik()) return;
  uint64_t boyut = 0;
  const bool boyut_bilinir = dosya.boyut(boyut);
  if (boyut_bilinir && boyut > GUNLUK_SINIRI) {
    dosya.kapat();
    dosya = platform::ac_baglantisiz(yol, platform::Acilis::ekleme_bastan);
    if (!dosya.acik()) return;
    boyut = 0;
  }

  platform::YerelZaman z = platform::yerel_zaman();
  char onek[64];
  int n = std::snprintf(onek, sizeof onek, "%04u-%02u-%02u %02u:%02u:%02u ", z.yil, z.ay, z.gun,
                        z.saat, z.dakika, z.saniye);
  if (n < 0) return;

  std::string satir;
  satir.reserve(static_cast<size_t>(n) + metin.size() + 2);
  satir.append(onek, static_cast<size_t>(n));
  satir.append(metin);
  satir += "\r\n";
  // One write per line keeps a line whole; a line too long for one call is lost.
  if (satir.size() > UINT32_MAX) return;
  uint32_t yazilan = 0;
  const bool yazildi = dosya.yaz(satir.data(), static_cast<uint32_t>(satir.size()), yazilan);
  // A disk that filled during the line (POSIX writes what fits): the piece
  // is cut away again, so that the log holds whole lines only and its room
  // goes to the next line, an error's perhaps. Windows writes all or nothing.
  if (yazildi && yazilan > 0 && yazilan < satir.size() && boyut_bilinir && dosya.konum(boyut))
    dosya.sonu_burasi();
}

}  // namespace kv
