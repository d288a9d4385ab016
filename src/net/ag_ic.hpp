// What the two Ag backends share: the request as the URL check split it, the
// judgement of the answer's status, and the failure texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/ag.hpp"

namespace kv {

struct Ag::Istek {
  std::u16string host;  // lowercased
  std::u16string yol;   // at least "/"
  uint16_t port = 0;
  bool guvenli = false;
  bool yerel = false;  // localhost / 127.0.0.1: the session without a proxy
  uint64_t baslangic = 0;
};

namespace ag_ic {

inline constexpr char16_t kKullaniciAjani[] = u"kv-launcher/1";
inline constexpr size_t kBlok = 262144;
inline constexpr uint32_t kCozmeMs = 15000;
inline constexpr uint32_t kBaglanmaMs = 15000;
inline constexpr uint32_t kGondermeMs = 30000;

inline constexpr char16_t kOturumAcilamadi[] = u"oturum acilamadi";
inline constexpr char16_t kBaglanilamadi[] = u"baglanilamadi";
inline constexpr char16_t kIstekHazirlanamadi[] = u"istek hazirlanamadi";
inline constexpr char16_t kIstekAyarlanamadi[] = u"istek ayarlanamadi";
inline constexpr char16_t kSertifika[] = u"sunucu sertifikasi dogrulanamadi";
inline constexpr char16_t kUlasilamadi[] = u"sunucuya ulasilamadi";
inline constexpr char16_t kYanitOkunamadi[] = u"yanit okunamadi";
inline constexpr char16_t kIndirmeKesildi[] = u"indirme kesildi";

// `metin` + " (kod " + kod in decimal + ")": the form of kodlu_hata, for a
// code that a backend read at the moment of the failure.
std::u16string kodla(std::u16string_view metin, unsigned long kod);

// The request headers after the user agent, each ending in CRLF:
// "Cache-Control: no-cache", and "Range: bytes=N-" when baslangic != 0.
std::u16string istek_basliklari(uint64_t baslangic);

// Judges the status of the answer. nullopt: read the body. Otherwise the
// result to return at once, with `hata` set where the result needs a text.
// `icerik_araligi` is the Content-Range value, nullopt when it could not be
// read (absent, or longer than 126 units).
std::optional<Ag::Sonuc> yanit_karari(uint64_t baslangic, uint32_t durum,
                                      const std::optional<std::u16string>& icerik_araligi,
                                      std::u16string& hata);

// Whether the body fell short of what the answer announced: `beklenen` is the
// announced body length (nullopt when none was announced).
inline bool eksik_govde(const std::optional<uint64_t>& beklenen, uint64_t alinan) {
  return beklenen && alinan < *beklenen;
}

}  // namespace ag_ic
}  // namespace kv
