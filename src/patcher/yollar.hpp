// Install-folder paths: long-path forms, file paths of manifest entries,
// the walk that refuses links and unexpected folders, the launcher's entry and
// the `ilk` rule. No state; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dosya.hpp"
#include "release/bildirim.hpp"

namespace kv {

// The Windows long-path form: "\\?\..." unchanged, "\\server\..." to
// "\\?\UNC\server\...", anything else "\\?\" + path. Pure; both builds test it.
std::u16string uzun_yol_windows(const std::u16string& yol);

// The long form on this platform: uzun_yol_windows on Windows; on POSIX the
// absolute path itself.
std::u16string uzun_yol(const std::u16string& yol);

// klasor_uzun + separator + yol (genislet, '/' to the platform separator).
// Empty for a path that breaks yol_gecerli, so that such a path never reaches
// the file system (an empty path fails every call of the file layer).
std::u16string tam_yol(const std::u16string& klasor_uzun, const Dosya& d);

// The folded form: yol widened and lowercased with kucuk_harf.
std::u16string katli(std::string_view yol);

// The entry is the launcher's own executable: katli(yol) == launcher_adi.
bool launcher_mi(const std::u16string& launcher_adi, const Dosya& d);

// The entry lies in a folder named like the launcher's own executable at
// the top (the folded first component equals launcher_adi): that name is the
// running launcher's file.
bool launcher_altinda(const std::u16string& launcher_adi, const Dosya& d);

// The positions (ascending) of the paths that run through a folder named,
// folded, as another of the paths + adlar::YENI_EKI (veri.pak beside
// Veri.PAK.yeni/not.txt): that folder stands where the other file's download
// is written, so that file could never be updated. One sorted table of the
// folded paths: n log n comparisons for n paths.
std::vector<size_t> yeni_klasorundekiler(const std::vector<std::string_view>& yollar);
std::vector<size_t> yeni_klasorundekiler(const std::vector<Dosya>& dosyalar);

// Walks the entry's path below klasor_uzun, one folder at a time held open
// (platform::klasor_ac, never following a link): false for a link, reparse
// point or mount point anywhere, a folder as the last component, a file
// before the last, or a path that breaks yol_gecerli; a missing component
// ends the walk with true, or
// with olustur (for a component before the last) is created as a folder
// (false when that fails; folders made so far stay). The file itself is never
// created. A walk that runs out of descriptors is false (yol_hatasi_metni
// tells it apart). With `olusan_ustler`, the folders in which it created one
// are appended (as platform::klasor_ac gives them).
bool yol_denetle(const std::u16string& klasor_uzun, const Dosya& d, bool olustur,
                 std::vector<std::u16string>* olusan_ustler = nullptr);

// Opens the entry's file for reading (okuma_sirali) at the end of such a
// walk, following no link on the way or at the name; an empty object when
// there is no such file.
platform::AcikDosya okumaya_ac(const std::u16string& klasor_uzun, const Dosya& d);

// The entry's path as the folder-relative calls of the file layer take it:
// `klasor` the folders below the install folder ('/' between them, empty at
// the top), `ad` the last component. False for a path that breaks yol_gecerli.
bool yol_parcala(const Dosya& d, std::u16string& klasor, std::u16string& ad);

// "Kurulum klasöründe beklenmeyen bağlantı ya da klasör: " + yol: the text
// for a link or unexpected folder on the way to an entry.
std::string beklenmeyen_metni(const std::string& yol);

// "Dosya açılamadı: " + yol + " (açık dosya sınırına ulaşıldı)": the text for
// a walk or an open on the way to an entry that failed for want of
// descriptors (platform::tutamac_yetmedi), which says nothing of the path.
std::string tutamac_yetmedi_metni(const std::string& yol);

// The text for a walk to `yol` that failed just now (yol_denetle, klasor_ac):
// tutamac_yetmedi_metni when descriptors ran short, else beklenmeyen_metni.
std::string yol_hatasi_metni(const std::string& yol);

// "Bildirim reddedildi: bu ad launcher'ın kendi dosyalarına ayrılmış: " + yol,
// for an entry that launcher_adi_mi (common/adlar.hpp), launcher_altinda or
// yeni_klasorundekiler refuses.
std::string ayrilmis_ad_metni(const std::string& yol);

// The `ilk` rule for an entry with ilk set: not the launcher, and not one of
// .exe .dll .pck .pyd .bat .cmd (folded, extension from the last '.').
bool ilk_kurali(const std::u16string& launcher_adi, const Dosya& d);

}  // namespace kv
