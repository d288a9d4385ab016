// The patcher object: one per installation and process. Its update run
// `guncelle` brings the install folder to the release the patch server
// announces. The run executes on one thread; other threads touch the object
// only through the four atomic flags.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "net/ag.hpp"
#include "patcher/ipucu_butcesi.hpp"
#include "platform/dosya.hpp"
#include "release/bildirim.hpp"
#include "report/durum.hpp"

namespace kv {

struct Isaretci;

// Why the game cannot start: no run has found the files up to date (the
// patcher's refusal, and the shell's while a run is busy).
inline constexpr char16_t DOSYALAR_DOGRULANMADI[] = u"Dosyalar henüz doğrulanmadı.";

// Test seam: another server, key or clock. The production entry never passes one.
struct YamaSecenekleri {
  std::u16string taban_url;                 // ends with '/'; empty: YAMA_TABAN_URL
  std::array<unsigned char, 64> anahtar{};  // X then Y; all zero: IMZA_ANAHTARI
  std::function<uint32_t()> saat;           // millisecond tick; empty: the system's
  uint32_t bekleme_adimi_ms = 100;          // one step of the retry wait
  std::function<void()> bekleme_kancasi;    // called as each retry wait begins
  std::function<void()> baslatma_kancasi;   // called between the client's re-check and its start
  Ag::TestAyari ag;                         // the HTTPS client's (a shorter speed window)
  unsigned eszamanli_indirme = 0;           // downloads in flight; 0: ESZAMANLI_INDIRME
  unsigned eszamanli_akis = 0;              // the same over HTTP/2; 0: ESZAMANLI_AKIS
  // Verification: files hashed at once (0: one per core, at most
  // DENETIM_ISCI_USTU), the disk's seek penalty in place of the system's
  // answer (platform::arama_cezasi; it is asked about the folder), whether an
  // entry's data is in memory in place of the system's answer
  // (platform::bellekte; by the entry's path), and a call on the hashing
  // thread with each entry's path once its file is open, before it is read.
  unsigned denetim_iscisi = 0;
  std::function<platform::Arama(const std::u16string&)> arama;
  std::function<platform::Bellekte(const std::string&)> bellek;
  std::function<void(const std::string&)> denetim_kancasi;
};

class DegisenKlasorler;
class Indirme;
class IndirmeHavuzu;
class OzetHatti;
struct IndirmeBaglami;
class OkumaTamponu;
class OzetHatti;
struct DenetimSonucu;
class Yerlestirme;
class YolKumesi;

// What the second half of the run works from: the accepted manifest's
// entries and version, the pointer's sequence number, and the paths of the
// previous state file.
struct Kabul {
  uint64_t sira = 0;
  const std::vector<Dosya>& dosyalar;
  const std::string& surum;
  const YolKumesi& onceki_yollar;
};

class Yama {
 public:
  // klasor: the launcher's folder (no trailing separator); launcher_yolu: its
  // full path; ileti: the sink for every status message.
  Yama(const std::u16string& klasor, const std::u16string& launcher_yolu, IletiFn ileti,
       const YamaSecenekleri* secenekler = nullptr);
  Yama(const Yama&) = delete;
  Yama& operator=(const Yama&) = delete;

  // The update run: 0 up to date, 1 error reported, 2 stopped on request.
  int guncelle();

  // Starts the game client; false with the reason in `hata`. UI thread, only
  // while no run executes.
  bool oyunu_baslat(std::u16string& hata);

  // Local verification: 1 match, 0 differs, -1 stop seen.
  int dogrula(const std::u16string& yol, const Dosya& d, bool sessiz);
  // The same on a file already open (an empty object: missing); it is read
  // to its end and left open.
  int dogrula(platform::AcikDosya& dosya, const Dosya& d, bool sessiz);

  // Downloads one entry into place; false with the text in `hata` (untouched
  // when stopped).
  bool indir(const Dosya& d, std::string& hata);

  // The second half of the run, after a manifest was accepted: verification,
  // downloads, deletion of the previous release's paths, the state file and
  // completion. Returns the run's result.
  int esitle(const Kabul& kabul);
  // The same on the manifest as the members `dosyalar` and `surum` hold it
  // (tests).
  int esitle(uint64_t sira, const std::set<std::string>& onceki_yollar);

  // The verification phase of esitle: every entry of `dosyalar` in manifest
  // order, on a pool of threads where the disk allows it (denetim_havuzu.hpp),
  // with the statuses, progress and results of one file at a time. Fills
  // `indirilecek` with the download list (manifest order, then the launcher's
  // entry first) and `eski_ozetler` beside it, element for element: the
  // SHA-256 (64 lower-case hex digits) that verification computed of the file
  // standing at the entry's path when it was read whole and differs from the
  // entry, so that the download can start from it without reading it again;
  // empty when nothing was read to the end (missing, another size, unreadable,
  // an `ilk` entry, a path in the way). `eskiyenler`: the previous release's
  // paths this one no longer lists. Returns 0 to go on, 1 (error reported) or
  // 2 (stopped, nothing reported).
  int denetle(const std::vector<Dosya>& dosyalar, const std::vector<std::string>& eskiyenler,
              std::vector<const Dosya*>& indirilecek, std::vector<std::string>& eski_ozetler);

  // The previous release's files (of `eskiyenler`, those the new release no
  // longer lists) that stand where `d` goes: below it when a folder becomes a
  // file, at a folder on its way when a file becomes a folder.
  std::vector<std::string> engeldekiler(const Dosya& d,
                                        const std::vector<std::string>& eskiyenler) const;
  // Deletes them (never through a link, each logged) and the folders they
  // leave empty up to d's own name, noting in `degisenler` each folder that
  // lost a name.
  void engeli_kaldir(const Dosya& d, const std::vector<std::string>& engeldekiler,
                     DegisenKlasorler& degisenler);

  // The progress members are written here only: the start of a phase (its
  // total and number of files; nothing done yet), the next file, bytes done
  // (or withdrawn, when an attempt starts over), and completion.
  void asama_baslat(uint64_t toplam, uint64_t adet);
  void dosyaya_gec(uint64_t no, const std::string& yol);
  void bayt_ekle(uint64_t bayt) { biten_bayt += bayt; }
  void bayt_geri_al(uint64_t bayt) { biten_bayt -= bayt; }
  void tamamla();

  void gunluk_yaz(std::string_view metin);
  void durum_bildir(Asama asama, std::string_view mesaj, bool zorla);
  int hata_bildir(std::string_view metin);
  // Between entries: waits while paused, looking every 100 ms; false once a
  // stop came (at once when one had). Any thread.
  bool duraklamada_bekle() const;

  // Members, in their fixed declaration order.
  std::u16string klasor_uzun;
  std::u16string klasor;
  std::u16string launcher_yolu;
  std::u16string launcher_adi;
  IletiFn ileti;
  Ag ag;
  std::vector<Dosya> dosyalar;
  std::string surum;
  std::atomic<bool> duraklat{false};
  std::atomic<bool> durdur{false};
  std::atomic<bool> guncel{false};
  std::atomic<bool> launcher_yenilendi{false};
  uint64_t toplam_bayt = 0;
  uint64_t biten_bayt = 0;
  uint64_t dosya_adedi = 0;
  uint64_t dosya_no = 0;
  std::string gecerli_dosya;
  uint32_t son_durum_zamani = 0;

 private:
  friend class Indirme;
  friend class IndirmeHavuzu;

  uint32_t simdi() const;
  // indir with what `b` gives the call (indirme.hpp): a connection, the
  // hashing thread, a taker of the verified file, a progress counter.
  bool indir(const Dosya& d, std::string& hata, const IndirmeBaglami& b);
  // The download phase of esitle over `indirilecek` (the launcher's entry
  // first): 0 when every file is in place, otherwise the run's result. The
  // folders it creates or empties go to `degisenler`.
  // `eski_ozetler` as denetle gives it, element for element.
  int indirmeleri_yap(const std::vector<const Dosya*>& indirilecek,
                      const std::vector<std::string>& eski_ozetler,
                      const std::vector<std::string>& eskiyenler, DegisenKlasorler& degisenler);
  // dogrula through the caller's buffer, with what the check found.
  DenetimSonucu dogrula(platform::AcikDosya& dosya, const Dosya& d, bool sessiz,
                        OkumaTamponu& tampon);
  // indir, handing a verified file to the commit stage `yer` when one is
  // given, and hashing on the run's `hat` (a hashing thread of its own when
  // null).
  bool indir(const Dosya& d, std::string& hata, Yerlestirme* yer, OzetHatti* hat);

  std::u16string taban_url_;
  // The rate of this run's transfers, against which hints are judged.
  AktarimHizi hiz_;
  std::array<unsigned char, 64> anahtar_{};
  std::function<uint32_t()> saat_;
  uint32_t bekleme_adimi_ms_ = 100;
  std::function<void()> bekleme_kancasi_;
  std::function<void()> baslatma_kancasi_;
  unsigned eszamanli_indirme_ = 1;
  unsigned eszamanli_akis_ = 1;
  unsigned denetim_iscisi_ = 0;
  std::function<platform::Arama(const std::u16string&)> arama_;
  std::function<platform::Bellekte(const std::string&)> bellek_;
  std::function<void(const std::string&)> denetim_kancasi_;
};

}  // namespace kv
