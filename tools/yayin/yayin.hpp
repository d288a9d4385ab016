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
inline constexpr char OZEL_ANAHTAR_ADI[] = "ozel_anahtar.pem";
inline constexpr char ACIK_ANAHTAR_ADI[] = "acik_anahtar.txt";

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

// --- hazirla ---

struct HazirlaSecenekleri {
  std::filesystem::path oyun;     // the game folder as players will have it
  std::filesystem::path yayin;    // the tree; created when missing
  std::filesystem::path anahtar;  // private key PEM
  std::string surum;
  std::optional<uint64_t> sira;  // default: current pointer's + 1, or 1
  std::vector<std::string> ilk;  // manifest paths (case aside) to mark "ilk"
  bool zorunlu = false;
  std::string zaman;  // empty: the current UTC time
  unsigned isci = 0;  // hashing threads; 0: every core
};

struct HazirlaOzeti {
  uint64_t sira = 0;
  std::string bildirim;  // the manifest's digest text
  uint64_t dosya = 0;    // entries
  uint64_t bayt = 0;     // their total size
  // Against the previous release: what an up-to-date player downloads.
  uint64_t yeni_dosya = 0;
  uint64_t yeni_bayt = 0;
  uint64_t kalkan_dosya = 0;  // paths of the previous release no longer listed
  // Bodies written to dosya/ by this run (the others were present and correct).
  uint64_t yazilan_govde = 0;
  uint64_t yazilan_bayt = 0;
};

// Prepares and signs a release of `s.oyun` into `s.yayin`: bodies first (each
// through a temporary file and a rename, skipping those present and correct),
// then the manifest, then last the signed pointer. Any fault (a refused path,
// a link, a refused `ilk` path, a case-insensitive duplicate, an unreadable
// file, a sequence number that does not grow, a key that does not verify the
// current pointer) is reported, and the current pointer stays as it was.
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
             DenetimOzeti& ozet, Rapor& rapor);

// --- command line ---

// Runs `kv-yayin <args...>` (args without the program name); appends what goes
// to stdout and stderr. Returns the exit code: 0 success, 1 failure, 2 usage.
int calistir(const std::vector<std::string>& args, std::string& cikti, std::string& hata);

}  // namespace kv::yayin
