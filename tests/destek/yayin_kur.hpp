// Builds signed release trees on disk, as the publisher's server holds them,
// for the tests of both builds:
//
//   <kok>/dosya/<first two hex digits>/<digest>        file bodies
//   <kok>/<platform>/bildirim/<digest>.txt             manifests
//   <kok>/<platform>/son.txt                           the signed pointer
//
// Each YayinKurucu makes a fresh key pair; `anahtar()` is what the code under
// test must be given as its public key. Failures of the key or the file system
// throw std::runtime_error (GoogleTest reports it as a failed test).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "release/bildirim.hpp"

namespace kv {
class Imzalayici;
}

namespace kv::test {

// A manifest entry for `icerik` at `yol`: its digest and size.
Dosya girdi(const std::string& yol, const std::string& icerik, bool ilk = false);

// One file of a release.
struct YayinDosyasi {
  std::string yol;     // manifest path, '/' separated
  std::string icerik;  // the body bytes
  bool ilk = false;    // an "ilk" entry (installed only when missing)
};

// One release as `yayinla` writes it.
struct Yayin {
  std::string surum = "1.0.0";
  uint64_t sira = 1;
  std::vector<YayinDosyasi> dosyalar;
  bool zorunlu = false;
  std::string zaman = "2025-01-01T12:00:00Z";
  std::string platform = "windows";
};

// A manifest as written to the tree: its digest text and its exact size.
struct BildirimBilgisi {
  std::string ozet;
  uint64_t boyut = 0;
};

class YayinKurucu {
 public:
  // `kok` is the server's root folder; it is created when missing.
  explicit YayinKurucu(std::filesystem::path kok);
  ~YayinKurucu();
  YayinKurucu(const YayinKurucu&) = delete;
  YayinKurucu& operator=(const YayinKurucu&) = delete;

  // The public key (X then Y) of this builder's signing key.
  std::array<unsigned char, 64> anahtar() const;
  // The same in 128 lowercase hex digits, as the launcher's settings take it.
  std::string anahtar_metni() const;
  const std::filesystem::path& kok() const { return kok_; }

  // Writes every body, the manifest and the signed pointer (replacing an
  // earlier son.txt). Returns the manifest's digest and size.
  BildirimBilgisi yayinla(const Yayin& yayin);

  // --- Raw pieces, for tests that tamper with one of them. ---

  // The manifest text of `yayin`: "KvYAMA 1", "platform ...", "surum ...",
  // then "dosya|ilk <digest> <size> <path>" per file, each line ending in LF.
  static std::string bildirim_metni(const Yayin& yayin);

  // Writes any text as <platform>/bildirim/<its digest>.txt.
  BildirimBilgisi bildirim_yaz(std::string_view metin, const std::string& platform = "windows");

  // Writes a body under dosya/ by its digest; returns the digest text.
  std::string govde_yaz(std::string_view icerik);

  // The signed part of a pointer: "KvSON 1" and the seven field lines for
  // `yayin` and manifest `bildirim`, in the order platform, surum, sira,
  // zaman, bildirim, boyut, zorunlu.
  static std::string isaretci_govdesi(const Yayin& yayin, const BildirimBilgisi& bildirim);

  // `govde` followed by its signature line "imza <88 Base64 characters>\n",
  // signed with this builder's key. `govde` may be any bytes.
  std::string imzala(std::string_view govde) const;

  // Writes any text as <platform>/son.txt.
  void isaretci_yaz(std::string_view metin, const std::string& platform = "windows");

  // The 64-character lowercase SHA-256 text of `veri`.
  static std::string ozet_metni(std::string_view veri);

 private:
  std::filesystem::path kok_;
  std::unique_ptr<Imzalayici> imzalayici_;
};

}  // namespace kv::test
