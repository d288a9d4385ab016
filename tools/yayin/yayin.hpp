// The publisher's tool: makes the signing key, prepares and signs a release
// tree, and verifies a published tree as the launcher would. Every format is
// written and re-read with the launcher's own code (release/, patcher/yollar),
// so that what this tool accepts is exactly what the launcher accepts.
//
// The tree (`yayin` folder) is what the patch server serves:
//   dosya/<first two hex digits>/<digest>        file bodies
//   windows/bildirim/<digest>.txt                manifests
//   windows/son.txt                              the signed pointer
//
// Each operation returns true on success and fills a Rapor: lines for the
// publisher, warnings, and every fault found (a failing call has at least one).
// Called from one thread; hashing uses a pool of its own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv::yayin {

struct Rapor {
  std::vector<std::string> bilgi;     // for stdout
  std::vector<std::string> uyarilar;  // for stderr, not faults
  std::vector<std::string> hatalar;   // for stderr; non-empty after a failure
};

// --- anahtar ---

// File names of the key pair inside the output folder.
inline constexpr char kOzelAnahtarAdi[] = "ozel_anahtar.pem";
inline constexpr char kAcikAnahtarAdi[] = "acik_anahtar.txt";

struct AnahtarSonucu {
  std::string acik_hex;  // 128 lowercase hex digits, X then Y (the IMZA_ANAHTARI value)
  std::filesystem::path ozel_yol;
  std::filesystem::path acik_yol;
};

// Makes a fresh P-256 pair in `klasor` (created when missing): the private key
// as PKCS#8 PEM with mode 0600, the public key as its hex text and a newline.
// Refuses when either file already exists; never puts the private key in the
// report. A failure leaves no new key file behind.
bool anahtar_uret(const std::filesystem::path& klasor, AnahtarSonucu& sonuc, Rapor& rapor);

class Gosterge;

// --- hazirla ---

struct HazirlaSecenekleri {
  std::filesystem::path oyun;     // the game folder as players will have it
  std::filesystem::path yayin;    // the tree; created when missing
  std::filesystem::path anahtar;  // private key PEM
  std::string surum;
  std::optional<uint64_t> sira;  // default: current pointer's + 1, or 1
  std::vector<std::string> ilk;  // manifest paths (case aside) to mark "ilk"
  bool zorunlu = false;
  std::string zaman;       // empty: the current UTC time
  unsigned isci = 0;       // hashing threads; 0: every core
  bool kuru = false;       // dry run: every check and the change list, nothing written
  bool ilk_yayin = false;  // the tree has no pointer yet, and that is meant
  bool zorla = false;      // publish a release that changes nothing, or reuses the version
  // The key the launcher is built with; the signing key must be its pair.
  std::optional<std::array<unsigned char, 64>> beklenen_anahtar;
  std::filesystem::path liste;   // when set: the change list as JSON, also in a dry run
  Gosterge* gosterge = nullptr;  // progress; null: none
  // Binary patches from the last two releases' files (--yama-yok: off), at
  // this zstd level, with at most `bellek` bytes for the patch makers at
  // once (0: three quarters of the memory free at the start).
  bool fark = true;
  int fark_seviyesi = 9;
  uint64_t bellek = 0;
};

// What a player on one earlier release downloads for one new entry.
struct OyuncuMaliyeti {
  bool degisti = false;          // the player's file differs or is missing: something is downloaded
  uint64_t butun = 0;            // the whole body
  std::optional<uint64_t> fark;  // with the patch: the list and the patch
  std::optional<uint64_t> dilim;  // with chunks: the list, the index and the missing chunks
  // What the launcher fetches: the patch where there is one, else the chunks,
  // else the body.
  uint64_t indirilen() const { return !degisti ? 0 : fark ? *fark : dilim ? *dilim : butun; }
};

// One line of the change list against the previous release.
struct Degisiklik {
  enum class Tur { eklenen, degisen, kalkan };
  Tur tur = Tur::eklenen;
  std::string yol;                       // the new path; for kalkan the previous one
  uint64_t boyut = 0, onceki_boyut = 0;  // 0 where there is none
  std::string ozet, onceki_ozet;         // empty where there is none
  std::string onceki_yol;  // degisen: the previous path when it differs (case), else empty
  bool ilk = false, onceki_ilk = false;
  uint64_t indirilen = 0;  // what a player on the previous release downloads for it, whole
  // With the patches and chunk indexes, for a player on each of the last two
  // releases (EskiOzet's order); empty for kalkan.
  std::vector<OyuncuMaliyeti> oyuncular;
};

// One of the last two releases, and what its players download in all.
struct EskiOzet {
  std::string surum;
  uint64_t sira = 0;
  uint64_t butun = 0;      // whole files
  uint64_t indirilen = 0;  // with the patches and chunks
};

// "eklenen", "degisen", "kalkan": the JSON names.
const char* tur_adi(Degisiklik::Tur t);

struct HazirlaOzeti {
  uint64_t sira = 0;
  std::string bildirim;  // the manifest's digest text
  uint64_t dosya = 0;    // entries
  uint64_t bayt = 0;     // their total size
  // Against the previous release: what an up-to-date player downloads.
  uint64_t yeni_dosya = 0;
  uint64_t yeni_bayt = 0;
  uint64_t kalkan_dosya = 0;  // paths of the previous release no longer listed
  // Bodies written to dosya/ by this run (the others were present and correct);
  // in a dry run, the bodies that would be written.
  uint64_t yazilan_govde = 0;
  uint64_t yazilan_bayt = 0;
  bool kuru = false;
  std::string surum, zaman;
  bool onceki_var = false;  // the tree had a pointer
  std::string onceki_surum;
  uint64_t onceki_sira = 0;
  // Most downloaded first; then by kind (added, changed, removed) and path.
  std::vector<Degisiklik> degisiklikler;
  // The hints beside the bodies: chunk indexes, patches and patch lists
  // written by this run (in a dry run: that would be written).
  uint64_t dizin = 0, dizin_bayt = 0, fark = 0, fark_bayt = 0, fark_listesi = 0;
  // The previous release, then the one before it, when the tree knows them.
  std::vector<EskiOzet> eskiler;
};

// The change list and its figures as one JSON object (UTF-8, ends with LF).
std::string degisiklik_json(const HazirlaOzeti& o);

// Prepares and signs a release of `s.oyun` into `s.yayin`: bodies first (each
// through a temporary file and a rename, skipping those present and correct),
// then the manifest, then its copy in the history (removing the entries above
// the current number, whose pointers never went live), then last the signed
// pointer. Any fault (a refused path, a link, a refused `ilk` path, a
// case-insensitive duplicate, an unreadable file, private-key material in the
// game folder, a sequence number that does not grow, a key that does not
// verify the current pointer or differs from `beklenen_anahtar`, a tree
// without a pointer unless `ilk_yayin`, a release that changes nothing or
// reuses the version unless `zorla`) is reported, and the current pointer
// stays as it was. A dry run (`kuru`) checks and computes the same and writes
// nothing into either folder.
bool hazirla(const HazirlaSecenekleri& s, HazirlaOzeti& ozet, Rapor& rapor);

// --- denetle ---

struct DenetimOzeti {
  std::string surum;
  uint64_t sira = 0;
  uint64_t dosya = 0;
  uint64_t bayt = 0;
};

// Verifies the tree as the launcher would: the pointer's signature and fields,
// the manifest's size, digest and form, its version and `ilk` entries, and
// every body's presence, size and digest. True only when all hold; otherwise
// every fault found is in `rapor.hatalar`.
bool denetle(const std::filesystem::path& yayin, const std::array<unsigned char, 64>& anahtar,
             DenetimOzeti& ozet, Rapor& rapor, Gosterge* gosterge = nullptr);

// Verifies a live server as the launcher would fetch from it (`taban`, the
// launcher's YAMA_TABAN_URL): the pointer (at most 4096 bytes, signature,
// fields), the manifest (within the pointer's size, digest, form, version,
// `ilk` entries) and a sample of the bodies (every body with `hepsi`), each
// fetched and hashed; then what the launcher relies on of the server: the
// pointer served with Cache-Control no-cache, no-store or max-age=0, a byte
// range answered with 206 and a Content-Range that starts where asked, no
// redirect, and a certificate the system trusts where the address is https.
// True only when all hold; otherwise every fault found is in `rapor.hatalar`.
struct UrlDenetimSecenekleri {
  std::string taban;  // "https://yama.example.com/" ('/' added when missing)
  std::array<unsigned char, 64> anahtar{};
  bool hepsi = false;
  unsigned ornek = 16;  // bodies fetched when not `hepsi`
  Gosterge* gosterge = nullptr;
  // A PEM file of certificates trusted in place of the system's: tests only,
  // the command line never sets it (the launcher trusts the system's store).
  std::string test_sertifikasi;
};

bool denetle_url(const UrlDenetimSecenekleri& s, DenetimOzeti& ozet, Rapor& rapor);

// --- temizle ---

struct TemizleSecenekleri {
  std::filesystem::path yayin;
  std::array<unsigned char, 64> anahtar{};  // the launcher's key
  unsigned tut = 3;                         // releases whose files stay (at least 1)
  bool kuru = false;                        // list what would go, delete nothing
};

struct TemizleOzeti {
  std::vector<uint64_t> tutulan;  // sequence numbers of the kept releases, newest first
  uint64_t silinen_bildirim = 0, silinen_govde = 0, silinen_gecmis = 0;
  // Hints: chunk indexes and patch lists of deleted bodies, and patches no
  // kept release needs.
  uint64_t silinen_ipucu = 0;
  uint64_t silinen_bayt = 0;  // bodies and manifests
  uint64_t kalan_govde = 0;   // bodies still named
  uint64_t kalan_bayt = 0;
};

// Deletes from the tree the manifests and bodies that none of the last
// `tut` releases name, and the history entries of the older releases. The
// releases are taken from the history that hazirla keeps (copies of every
// published pointer, each verified with `anahtar`). Nothing is deleted unless
// the current pointer verifies with `anahtar`, the history ends with it (no
// entry above its number, and the entry of its number names its manifest),
// and every kept manifest is present and matches its digest; when the history knows fewer releases
// than `tut`, manifests it does not know are kept too. Only names of the tree's own forms are
// deleted (<64 hex>.txt, <64 hex>); anything else is left and noted.
bool temizle(const TemizleSecenekleri& s, TemizleOzeti& ozet, Rapor& rapor);

// --- command line ---

// Runs `kv-yayin <args...>` (args without the program name); appends what goes
// to stdout and stderr. Returns the exit code: 0 success, 1 failure, 2 usage.
int calistir(const std::vector<std::string>& args, std::string& cikti, std::string& hata);

}  // namespace kv::yayin
