// What the two Ag backends share: the request as the URL check split it, the
// judgement of the answer's status, and the failure texts.
#pragma once

#include <chrono>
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
  // Set: a span "bytes=baslangic-son" (son inclusive) instead of the rest of
  // the body from baslangic.
  std::optional<uint64_t> son;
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

// The code a backend gives "indirme kesildi" for a body that ended before
// its length (the connection closed early).
extern const unsigned long KESIK_KODU;

// The request headers after the user agent, each ending in CRLF:
// "Cache-Control: no-cache", then "Range: bytes=N-" when resuming or
// "Range: bytes=N-M" for a span.
std::u16string istek_basliklari(uint64_t baslangic, std::optional<uint64_t> son = std::nullopt);

// Whether a 206 needs its Content-Range: for a resume or a span.
inline bool aralikli(uint64_t baslangic, std::optional<uint64_t> son) {
  return baslangic != 0 || son.has_value();
}

// Judges the status of the answer. nullopt: read the body. Otherwise the
// result to return at once, with `hata` set where the result needs a text.
// `icerik_araligi` is the Content-Range value, nullopt when it could not be
// read (absent, or longer than 126 units). A resume needs a 206 whose
// Content-Range begins with its offset; a span one that names exactly that
// span ("bytes N-M/" and the total, or "*"); a 200 to either is
// bastan_gonderildi.
std::optional<Ag::Sonuc> yanit_karari(uint64_t baslangic, std::optional<uint64_t> son,
                                      uint32_t durum,
                                      const std::optional<std::u16string>& icerik_araligi,
                                      std::u16string& hata);

// The floor under a body's speed: every window of `pencere_ms` of the
// server's time from the body's start must bring pencere_ms * 1024 / 1000
// bytes, else the transfer fails (a network failure, "indirme kesildi"). A
// server that trickles a byte now and then, or sends a burst once a minute,
// can so hold a transfer no longer than its length at 1 KiB/s plus one
// window. The time between geldi and sonra, where the caller's sink holds the
// transfer (a pause, the disk), is not the server's and is left out.
class HizTabani {
 public:
  using Saat = std::chrono::steady_clock;
  static constexpr uint64_t SANIYEDE_BAYT = 1024;

  explicit HizTabani(uint32_t pencere_ms, Saat::time_point simdi = Saat::now())
      : pencere_(std::chrono::milliseconds(pencere_ms)),
        gerekli_(uint64_t{pencere_ms} * SANIYEDE_BAYT / 1000),
        son_(simdi) {}

  // `n` bytes arrived and are about to go to the sink. False: the window
  // that ended before them brought too little.
  bool geldi(uint64_t n, Saat::time_point simdi = Saat::now()) {
    ag_ += simdi - son_;
    son_ = simdi;
    if (!yeter()) return false;
    bayt_ += n;
    return true;
  }
  // The sink has returned.
  void sonra(Saat::time_point simdi = Saat::now()) { son_ = simdi; }
  // A look between blocks, with nothing arrived. False as for geldi.
  bool yokla(Saat::time_point simdi = Saat::now()) {
    ag_ += simdi - son_;
    son_ = simdi;
    return yeter();
  }

 private:
  // Closes every window that has ended: each must have brought enough.
  bool yeter() {
    while (ag_ - pencere_basi_ >= pencere_) {
      if (bayt_ < gerekli_) return false;
      pencere_basi_ += pencere_;
      bayt_ = 0;
    }
    return true;
  }

  const Saat::duration pencere_;
  const uint64_t gerekli_;
  Saat::time_point son_;           // the last look, or the sink's return
  Saat::duration ag_{};            // the server's time so far
  Saat::duration pencere_basi_{};  // where the current window began in it
  uint64_t bayt_ = 0;              // what the current window has brought
};

// Whether the body fell short of what the answer announced: `beklenen` is the
// announced body length (nullopt when none was announced).
inline bool eksik_govde(const std::optional<uint64_t>& beklenen, uint64_t alinan) {
  return beklenen && alinan < *beklenen;
}

}  // namespace ag_ic
}  // namespace kv
