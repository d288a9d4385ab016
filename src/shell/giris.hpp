// The decisions of the process entry, kept apart from the platform calls so
// that both builds test them. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tek_kopya.hpp"

namespace kv {

// Exit codes of the process.
enum CikisKodu : int {
  cikis_tamam = 0,          // windowed: the loop ended; silent: the folder is up to date
  cikis_guncel_degil = 1,   // silent: the run failed or was stopped
  cikis_baslatilamadi = 2,  // start-up failed before a window existed
  cikis_baska_kopya = 3,    // another copy kept the instance lock
};

// The module-path buffer, in UTF-16 units (Windows) or bytes (POSIX).
inline constexpr uint32_t YOL_TAMPONU = 32768;
// How long a new copy waits for the running one to let go.
inline constexpr uint32_t KOPYA_BEKLEME_MS = 5000;
// How long the shutdown waits for the worker thread.
inline constexpr uint32_t ISCI_BEKLEME_MS = 3000;

// Silent mode: the command-line text (arguments only) holds "--sessiz"
// anywhere, case-sensitively, as a plain substring. Nothing is split or
// unquoted, so "x--sessizy" counts and "--SESSIZ" does not.
bool sessiz_mi(std::u16string_view komut_satiri);
// The same rule on UTF-8 bytes (POSIX: the arguments joined with spaces).
bool sessiz_mi(std::string_view komut_satiri);

// The module path as read into a YOL_TAMPONU buffer: a returned length of 0
// (failure) or of the whole buffer (truncated) is refused.
bool yol_uzunlugu_gecerli(uint32_t uzunluk);

// The game folder: everything before the last `ayirici` of the launcher path.
// False when the path holds none.
bool oyun_klasoru(const std::u16string& launcher_yolu, char16_t ayirici, std::u16string& klasor);

// The file the launcher's self-update leaves behind: uzun_yol(launcher_yolu)
// followed by adlar::ESKI_EKI (".eski").
std::u16string eski_launcher(const std::u16string& launcher_yolu);
// The web view loader the same update moved aside: uzun_yol of the game
// folder, the separator, adlar::WEB_YUKLEYICI, then adlar::ESKI_EKI.
std::u16string eski_yukleyici(const std::u16string& oyun_klasoru, char16_t ayirici);

// Whether this copy goes on after the instance lock attempt: owned (also
// abandoned) or no lock at all → true; a time-out or a failed wait → false
// (bring the other copy forward and exit with cikis_baska_kopya).
bool kopya_devam(platform::KilitSonucu sonuc);

// The silent run's exit code from Yama::guncelle: 0 → 0, anything else → 1.
int sessiz_cikis_kodu(int guncelle_sonucu);

// The window's outer rectangle.
struct Dikdortgen {
  int x = 0, y = 0, genislik = 0, yukseklik = 0;
};

// Places an outer window of the given size on a primary screen: each side is
// cut to the screen's, then centred with truncating integer division; a
// negative position becomes 0.
Dikdortgen pencere_yerlesimi(int genislik, int yukseklik, int ekran_genislik, int ekran_yukseklik);

}  // namespace kv
