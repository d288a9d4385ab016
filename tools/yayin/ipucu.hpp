// The hints hazirla writes beside the bodies, so that a player downloads what
// changed inside a file rather than the whole file: a chunk index for every
// body of at least IPUCU_DILIM_ESIGI bytes, and binary patches from the files
// of the last two releases at the same path. Neither is signed; the launcher
// checks what it rebuilds against the manifest and falls back to the body.
//
// The tree gains (see release/dilim.hpp, release/fark_listesi.hpp):
//   dosya/<xx>/<body digest>.dilim    the body's chunk index
//   dosya/<xx>/<body digest>.fark     the list of patches that rebuild the body
//   fark/<xx>/<patch digest>          one patch
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "release/bildirim.hpp"
#include "yayin/tara.hpp"
#include "yayin/yayin.hpp"

namespace kv::yayin {

// Bodies from this size on get a chunk index; below it the index and the
// requests cost about what the body does.
inline constexpr uint64_t IPUCU_DILIM_ESIGI = 1 << 20;

// An earlier release whose players the hints serve.
struct EskiYayin {
  std::string surum;
  uint64_t sira = 0;
  Bildirim bildirim;
};

struct IpucuSecenekleri {
  bool fark = true;     // make patches (--yama-yok turns them off)
  int seviye = 9;       // zstd level of the patches
  unsigned isci = 0;    // threads; 0: every core
  uint64_t bellek = 0;  // bytes the patch makers may take at once; 0: 3/4 of what is free
  bool kuru = false;    // compute and report, write nothing
  Gosterge* gosterge = nullptr;
};

struct IpucuOzeti {
  uint64_t dizin = 0, dizin_bayt = 0;  // chunk indexes written (in a dry run: would be)
  uint64_t fark = 0, fark_bayt = 0;    // patches written
  uint64_t liste = 0;                  // patch lists written
  // Per new manifest path (as in the manifest), for each earlier release in
  // the order given.
  std::map<std::string, std::vector<OyuncuMaliyeti>> maliyet;
  std::vector<uint64_t> toplam_butun, toplam;  // per earlier release
};

// The newest release below sequence number `sira` that the tree's history
// knows (an entry that verifies with `anahtar`), with its manifest (present,
// of the pointer's size and digest, valid). False when there is none.
bool eski_yayini_bul(const std::filesystem::path& kok, const std::array<unsigned char, 64>& anahtar,
                     uint64_t sira, EskiYayin& y);

// Writes the hints for `girdiler` (the new manifest's entries, hashed;
// `dosyalar` their files in the same order) into the tree `kok`, against
// `eskiler` (the previous release first, then the one before; their bodies
// are read from the tree). Patches are made where old and new file are each
// at most FARK_EN_BUYUK and the patch is smaller than the body. A patch list
// keeps the entries of an earlier list whose patches are still present. False
// with the faults in `r` when a hint cannot be written; a missing or damaged
// old body only means no patch from it (a warning).
bool ipuclarini_yaz(const std::filesystem::path& kok, const std::vector<OyunDosyasi>& dosyalar,
                    const std::vector<Dosya>& girdiler, const std::vector<EskiYayin>& eskiler,
                    const IpucuSecenekleri& s, IpucuOzeti& ozet, Rapor& r);

}  // namespace kv::yayin

namespace kv::yayin {

// denetle: every chunk index of the manifest's bodies against its body (the
// same chunks the chunker finds), every patch list's form, every listed
// patch's presence, size and digest, and every patch whose old body is in
// the tree applied to it, which must give the body. A body of at least
// IPUCU_DILIM_ESIGI bytes without an index is a warning (a tree prepared
// before the hints), not a fault.
void ipuclarini_denetle(const std::filesystem::path& kok, const std::vector<Dosya>& dosyalar,
                        Gosterge* g, Rapor& r);

}  // namespace kv::yayin
