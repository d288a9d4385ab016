// denetle's part for the hints: each is read with the launcher's parser and
// cap, and checked against the body it claims to describe.
#include <map>
#include <mutex>
#include <system_error>

#include "release/dilim.hpp"
#include "release/fark.hpp"
#include "release/fark_listesi.hpp"
#include "release/ozet.hpp"
#include "yayin/agac.hpp"
#include "yayin/gosterge.hpp"
#include "yayin/ipucu.hpp"

namespace kv::yayin {

namespace {

// Looks at the entry itself, not at what it points to, so a dangling link counts as present and is
// left to the read that follows. The error code keeps the call from throwing; a path that is not
// there gives false.
bool var_mi(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The body's own chunks against its index.
void dizini_denetle(const fs::path& kok, const std::string& ozet, uint64_t boyut,
                    std::vector<std::string>& hatalar, std::vector<std::string>& uyarilar) {
  const std::string ad = dilim_dizini_yolu(ozet);
  const fs::path yol = agacta(kok, ad);
  if (!var_mi(yol)) {
    // Without an index the body can still be downloaded whole, so this is a warning, and only from
    // IPUCU_DILIM_ESIGI bytes up; a smaller body is passed over in silence.
    if (boyut >= IPUCU_DILIM_ESIGI) {
      uyarilar.push_back(ad +
                         ": dilim dizini yok; bu gövde değiştiğinde oyuncular bütün "
                         "dosyayı indirir (hazirla yazar)");
    }
    return;
  }
  std::string metin, hata;
  DilimDizini dz;
  if (!oku(yol, dilim_dizini_siniri(boyut), metin, hata)) {
    hatalar.push_back(hata);
    return;
  }
  if (!dilim_dizini_coz(metin, ozet, boyut, dz, hata)) {
    hatalar.push_back(ad + ": launcher reddeder (" + hata + ")");
    return;
  }
  // The chunks are cut again from the body while it is hashed: ozetle hands its blocks to t, so
  // one read serves both. bitir must come after the whole body, which the order of the || terms
  // ensures, and the chunk list is used only once the digest matches the name.
  DilimToplayici t;
  std::string o;
  uint64_t b = 0;
  const BlokFn blok = [&](const unsigned char* v, uint32_t n) { t.ekle(v, n); };
  if (!ozetle(agacta(kok, govde_adi(ozet)), o, b, hata, blok) || !t.bitir() || o != ozet) {
    return;  // the body's own check reports it
  }
  const std::vector<Dilim>& gercek = t.dilimler();
  bool ayni = gercek.size() == dz.dilimler.size();
  // ayni starts from the two counts, so the index into dz.dilimler stays in range; the loop stops
  // at the first chunk whose size or digest differs.
  for (size_t i = 0; ayni && i < gercek.size(); ++i) {
    ayni = gercek[i].boyut == dz.dilimler[i].boyut && gercek[i].ozet == dz.dilimler[i].ozet;
  }
  if (!ayni) {
    hatalar.push_back(ad +
                      ": dilimleri gövdeninkilerle tutmuyor (launcher dilimleri "
                      "kullanamaz, bütün dosyayı indirir)");
  }
}

// The list's form, each patch's bytes, and each patch whose old body is
// here applied to it.
void listeyi_denetle(const fs::path& kok, const std::string& ozet, uint64_t boyut,
                     std::vector<std::string>& hatalar, uint64_t& uygulanan) {
  const std::string ad = fark_listesi_yolu(ozet);
  const fs::path yol = agacta(kok, ad);
  if (!var_mi(yol)) return;
  std::string metin, hata;
  std::vector<FarkGirdisi> liste;
  if (!oku(yol, FARK_LISTESI_SINIRI, metin, hata)) {
    hatalar.push_back(hata);
    return;
  }
  if (!fark_listesi_coz(metin, ozet, boyut, liste, hata)) {
    hatalar.push_back(ad + ": launcher reddeder (" + hata + ")");
    return;
  }
  for (const FarkGirdisi& f : liste) {
    const std::string fad = fark_yolu(f.fark_ozet);
    std::string fark;
    if (!var_mi(agacta(kok, fad))) {
      hatalar.push_back(fad + " (" + ad + "): eksik");
      continue;
    }
    // The listed size is also the read limit. Size and digest are compared before decoding, so
    // FarkCozucu sees only the bytes the list describes.
    if (!oku(agacta(kok, fad), f.fark_boyut, fark, hata) || fark.size() != f.fark_boyut ||
        ozet_metni(fark) != f.fark_ozet) {
      hatalar.push_back(fad + " (" + ad + "): boyutu ya da özeti listedekiyle tutmuyor");
      continue;
    }
    std::string eski;
    const fs::path eski_yol = agacta(kok, govde_adi(f.eski_ozet));
    if (!var_mi(eski_yol) || !oku(eski_yol, f.eski_boyut, eski, hata) ||
        eski.size() != f.eski_boyut || ozet_metni(eski) != f.eski_ozet) {
      continue;  // nothing to apply it to here
    }
    FarkCozucu c(eski, boyut);
    Ozet h;
    // The output goes into the hash and is not stored here; the digest alone shows whether the
    // patch produces the body.
    auto yaz = [&](const unsigned char* v, size_t n) {
      h.ekle(v, n);
      return true;
    };
    FarkCozucu::Durum d =
        c.ekle(reinterpret_cast<const unsigned char*>(fark.data()), fark.size(), yaz, hata);
    // devam after the last patch byte means the decoder still has to be closed. son gets yaz too,
    // so the digest is taken only after it.
    if (d == FarkCozucu::Durum::devam) d = c.son(yaz, hata);
    unsigned char o[32];
    if (d != FarkCozucu::Durum::bitti) {
      hatalar.push_back(fad + " (" + ad + "): " + govde_adi(f.eski_ozet) +
                        " üzerine uygulanamadı (" + hata + ")");
    } else if (!h.bitir(o) || onaltilik(o) != ozet) {
      hatalar.push_back(fad + " (" + ad + "): " + govde_adi(f.eski_ozet) +
                        " üzerine uygulanınca gövde çıkmıyor");
    } else {
      ++uygulanan;
    }
  }
}

}  // namespace

void ipuclarini_denetle(const fs::path& kok, const std::vector<Dosya>& dosyalar, Gosterge* g,
                        Rapor& r) {
  // Files with equal content share one body, so there is one job per digest: three files with the
  // same ozet are checked once and add their size to toplam once. The map's order also fixes the
  // order of the report.
  std::map<std::string, uint64_t> tekil;
  for (const Dosya& d : dosyalar) tekil.emplace(d.ozet, d.boyut);
  std::vector<std::pair<std::string, uint64_t>> isler(tekil.begin(), tekil.end());
  uint64_t toplam = 0;
  for (const auto& [o, b] : isler) toplam += b;
  if (g) g->basla("ipuçları denetleniyor", isler.size(), toplam);
  std::vector<std::vector<std::string>> hatalar(isler.size()), uyarilar(isler.size());
  std::vector<uint64_t> uygulanan(isler.size());
  // Each job writes its results only to its own slot j, so they need no lock; the vectors must not
  // be resized meanwhile. The merge below relies on paralel returning only when every job has run.
  paralel(isler.size(), 0, [&](size_t j) {
    dizini_denetle(kok, isler[j].first, isler[j].second, hatalar[j], uyarilar[j]);
    if (isler[j].second <= FARK_EN_BUYUK) {
      listeyi_denetle(kok, isler[j].first, isler[j].second, hatalar[j], uygulanan[j]);
    }
    if (g) {
      g->ekle(isler[j].second);
      g->dosya_bitti();
    }
  });
  if (g) g->bitir();
  uint64_t n = 0, eksik_dizin = 0;
  for (size_t j = 0; j < isler.size(); ++j) {
    for (std::string& h : hatalar[j]) r.hatalar.push_back(std::move(h));
    eksik_dizin += uyarilar[j].size();
    n += uygulanan[j];
  }
  // One warning for a tree without hints, not one per body.
  for (size_t j = 0, yazilan = 0; j < isler.size() && yazilan < 3; ++j) {
    // yazilan runs on across the bodies: with 10 missing indexes, three warnings are copied and
    // the line after the loop speaks of the other 7.
    for (std::string& u : uyarilar[j]) {
      if (yazilan++ < 3) r.uyarilar.push_back(std::move(u));
    }
  }
  if (eksik_dizin > 3) {
    r.uyarilar.push_back("… ve dilim dizini olmayan " + std::to_string(eksik_dizin - 3) +
                         " gövde daha");
  }
  r.bilgi.push_back("  ipuçları: dilim dizinleri gövdeleriyle tutuyor; " + std::to_string(n) +
                    " fark eski gövdesine uygulanıp doğrulandı");
}

}  // namespace kv::yayin
