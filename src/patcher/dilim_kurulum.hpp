// Rebuilding a new file body from the chunks an old file shares with it: the
// old file is chunked as the server chunked the new body, the chunks it holds
// are copied from it and only the others are fetched, by byte range, each
// checked against its digest before a byte of it is passed on.
//
// The result is a body for the caller to hash and judge against the
// manifest; nothing here decides that a file is right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "net/ag.hpp"
#include "platform/dosya.hpp"
#include "release/dilim.hpp"

namespace kv {

// Fetches bytes [bas, bas + n) of the new body, in order, into `parca`: what
// Ag::al with a range returns (anything but tamam is a failure; `hata` set
// then).
using AralikAlFn =
    std::function<Ag::Sonuc(uint64_t bas, uint64_t n, const ParcaFn& parca, std::u16string& hata)>;
// Receives the new body in order, block by block; false stops the build (a
// stop, or a write failure the caller knows about).
using GovdeYazFn = std::function<bool(const unsigned char* veri, size_t n)>;
// Called between blocks of reading the old file; blocks while paused; false:
// stop.
using SurdurFn = std::function<bool()>;

struct KurulumSonucu {
  enum class Tur {
    tamam,
    // The hint (index, patch) or the server's answer to it is wrong: a digest
    // that does not match, a span or patch of another length, a range the
    // server did not honour, a malformed patch. The whole download is the
    // way on.
    ipucu_yanlis,
    // The fetch failed: `ag_sonucu` and `ag_metni` as Ag gave them.
    ag_hatasi,
    // `surdur` or `yaz` said stop.
    durduruldu,
    // The old file could not be read (or ended early, or changed while it
    // was read): `neden` says how.
    eski_okunamadi,
    // What the hint would fetch is not clearly less than the whole body:
    // nothing was fetched or passed on; `neden` gives the figure.
    degmez,
    // What building needs could not be had (memory, a mapping) or a mapped
    // file was cut short meanwhile: `neden` says which.
    kaynak_yetmedi,
  } tur = Tur::tamam;
  // ipucu_yanlis, eski_okunamadi, degmez, kaynak_yetmedi: why (ASCII, for the log)
  std::string neden;
  std::u16string ag_metni;  // ag_hatasi: Ag's text
  Ag::Sonuc ag_sonucu = Ag::Sonuc::tamam;
  // Bytes passed to `yaz` and accepted, on every outcome. Chunks: taken from
  // the old file / fetched. A patch: the new body it rebuilt / the patch's
  // own bytes fetched.
  uint64_t kopyalanan = 0;
  uint64_t indirilen = 0;
};

// Whether fetching `bayt` in `aralik` spans pays, asked once the old file is
// chunked and before anything is fetched or written.
using OderFn = std::function<bool(uint64_t bayt, uint64_t aralik)>;

// Writes the body that `yeni` describes through `yaz`. `eski` is read from
// its start, `eski_boyut` bytes at most, in large blocks; memory stays within
// a few MiB plus what the new index takes, whatever the old file's size.
// Adjacent chunks the old file lacks are fetched as one span. On anything
// but tamam nothing more was passed to `yaz` after the failing point, and no
// chunk that failed its digest (fetched, or copied from an old file that
// changed meanwhile) was passed at all. `oder`, when given, may turn the
// build down (degmez) once the spans to fetch are known.
KurulumSonucu dilimlerle_kur(platform::AcikDosya& eski, uint64_t eski_boyut,
                             const DilimDizini& yeni, const AralikAlFn& al, const GovdeYazFn& yaz,
                             const SurdurFn& surdur, const OderFn& oder = {});

}  // namespace kv
