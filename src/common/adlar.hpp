// The names the launcher writes in the install folder itself. The update run
// writes them and the publisher's tool refuses release files that would
// collide with them, both from this one list. Pure; any thread.
#pragma once

#include <string_view>

namespace kv::adlar {

// The install state file at the top of the folder, and its temporary.
inline constexpr std::u16string_view DURUM = u".yama_durum";
// What a file is written through before it replaces its target (the state
// file's temporary is DURUM + GECICI_EKI).
inline constexpr std::u16string_view GECICI_EKI = u".tmp";
// The log at the top of the folder.
inline constexpr std::u16string_view GUNLUK = u"launcher.log";
// A download in progress: the entry's own path + YENI_EKI.
inline constexpr std::u16string_view YENI_EKI = u".yeni";
// A body being rebuilt by a patch, full-size and written out of order, until
// it is renamed to the download's name: the entry's own path + FARK_YENI_EKI.
// Never resumed. Ending in YENI_EKI, it is no release path and no other
// entry's download (that entry's path would end in YENI_EKI).
inline constexpr std::u16string_view FARK_YENI_EKI = u".yeni.yeni";
// The launcher moved aside by its own update: its top-level name + ESKI_EKI.
// The web view's loader, which the window keeps loaded, is moved aside the
// same way.
inline constexpr std::u16string_view ESKI_EKI = u".eski";
// The web view's loader library beside the launcher (Windows), loaded while
// the window is open.
inline constexpr std::u16string_view WEB_YUKLEYICI = u"WebView2Loader.dll";

}  // namespace kv::adlar

namespace kv {

// A release path (UTF-8, '/' between components) that names one of the files
// above, compared folded (kucuk_harf): any path ending in YENI_EKI, and any
// path whose first component is DURUM, DURUM + GECICI_EKI, GUNLUK or a name
// ending in ESKI_EKI. A release file there would be overwritten or deleted by
// the run itself, and a folder there would keep the run from writing its own
// file. False for text that is not UTF-8.
bool launcher_adi_mi(std::string_view yol);

// A release path that names the web view's loader at the top of the folder,
// compared folded: a file the running launcher may hold loaded, replaced as
// the launcher's own executable is (moved aside to ESKI_EKI). False for text
// that is not UTF-8.
bool yukleyici_mi(std::string_view yol);

}  // namespace kv
