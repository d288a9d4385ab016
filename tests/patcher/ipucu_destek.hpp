// Hints on the test server beside a release's bodies, made with the code the
// publisher's tool uses: a body's chunk index, and a patch from an old file
// with the body's patch list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "destek.hpp"
#include "dilim_dizini.hpp"
#include "release/dilim.hpp"
#include "release/fark.hpp"
#include "release/fark_listesi.hpp"
#include "yayin_kur.hpp"

namespace kv::test {

// The index of `yeni` as the tool writes it.
inline std::string dizin_metni(const std::string& yeni) {
  return dilim_dizini_yaz(dizin_yap(yeni));
}

// Writes `metin` as the index of the body `yeni` below the tree `kok`.
inline void dizin_yaz(const std::filesystem::path& kok, const std::string& yeni,
                      const std::string& metin) {
  dosya_yaz(kok / dilim_dizini_yolu(YayinKurucu::ozet_metni(yeni)), metin);
}

// The patch that rebuilds `yeni` from `eski`.
inline std::string fark_metni(const std::string& eski, const std::string& yeni) {
  std::string fark, hata;
  if (!fark_yap(eski, yeni, 3, 0, fark, hata)) throw std::runtime_error("fark_yap: " + hata);
  return fark;
}

// Writes the patch `fark` below `kok` and lists it for the body `yeni` as
// the patch from the old file `eski`, with `listelenen` as its size when
// that is not 0 (a list that lies about it).
inline void fark_yaz(const std::filesystem::path& kok, const std::string& eski,
                     const std::string& yeni, const std::string& fark, uint64_t listelenen = 0) {
  const std::string fark_ozeti = YayinKurucu::ozet_metni(fark);
  dosya_yaz(kok / fark_yolu(fark_ozeti), fark);
  const FarkGirdisi g{YayinKurucu::ozet_metni(eski), eski.size(), fark_ozeti,
                      listelenen != 0 ? listelenen : fark.size()};
  dosya_yaz(kok / fark_listesi_yolu(YayinKurucu::ozet_metni(yeni)),
            fark_listesi_yaz(YayinKurucu::ozet_metni(yeni), yeni.size(), {g}));
}

}  // namespace kv::test
