// Chunk indexes and patches beside the bodies. The bodies are read once for
// their chunks (new bodies from the game folder, old ones from the tree),
// then every patch is made on its own thread, as many at once as the memory
// bound allows: a long-range patch holds the match finder's tables and the
// patch it makes, and both files are mapped, so that their pages are the
// files' cache rather than the tool's own memory.
#include "yayin/ipucu.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "common/ayarlar.hpp"
#include "patcher/yollar.hpp"
#include "platform/dosya.hpp"
#include "release/dilim.hpp"
#include "release/fark.hpp"
#include "release/fark_listesi.hpp"
#include "release/isaretci.hpp"
#include "release/ozet.hpp"
#include "yayin/agac.hpp"
#include "yayin/gosterge.hpp"

namespace kv::yayin {

namespace {

// What may be taken at once; a job larger than the whole bound runs alone.
class BellekSiniri {
 public:
  // The free amount starts equal to the bound, and al and birak keep it between 0 and toplam_ as
  // long as each birak gives back exactly what its al returned.
  explicit BellekSiniri(uint64_t toplam) : toplam_(toplam), bos_(toplam) {}
  // Blocks until n bytes are free and returns the amount really taken, which may be less than
  // asked. The cut to toplam_ is what lets an oversized job run at all: with a bound of 8 GiB, a
  // request for 12 becomes 8 and waits until nothing else is held. Give birak the returned value,
  // not the requested one, or bos_ grows past the bound.
  uint64_t al(uint64_t n) {
    n = std::min(n, toplam_);
    std::unique_lock<std::mutex> k(kilit_);
    bekle_.wait(k, [&] { return bos_ >= n; });
    bos_ -= n;
    return n;
  }
  void birak(uint64_t n) {
    {
      std::lock_guard<std::mutex> k(kilit_);
      bos_ += n;
    }
    // Waiters want different amounts, so all are woken: a single wake-up could reach one whose
    // request still does not fit while another that fits sleeps on.
    bekle_.notify_all();
  }

 private:
  const uint64_t toplam_;
  uint64_t bos_;
  std::mutex kilit_;
  std::condition_variable bekle_;
};

// Reads /proc/meminfo as triples of name, number and unit, and turns the kB figure into bytes. If
// the file cannot be opened, or the triples stop parsing before the wanted name, the answer is 4
// GiB.
uint64_t bos_bellek() {
  std::ifstream f("/proc/meminfo");
  std::string ad;
  uint64_t kb = 0;
  std::string birim;
  while (f >> ad >> kb >> birim) {
    if (ad == "MemAvailable:") return kb * 1024;
  }
  return 4ull << 30;
}

// One body, kept in a map under its digest, so files with equal content share one entry however
// many paths they have.
struct Govde {
  fs::path yol;  // where its bytes are read
  uint64_t boyut = 0;
  bool eski = false;  // from the tree, not the game folder
  bool dilimlenecek = false;
  bool saglam = false;  // read, and its digest matched
  // Filled only together with saglam; check that flag before using the chunks.
  std::vector<Dilim> dilimler;
};

struct Cift {
  std::string yeni, eski;  // digests
};

// A body seen through a read-only mapping of its file, checked against its
// size and digest.
struct EslenenGovde {
  platform::AcikDosya dosya;
  platform::Eslem eslem;
  std::string_view veri() const {
    return {reinterpret_cast<const char*>(eslem.veri()), static_cast<size_t>(eslem.boyut())};
  }
};

bool govdeyi_esle(const fs::path& yol, uint64_t boyut, const std::string& ozet, EslenenGovde& g) {
  const std::u16string k = katman_yolu(yol);
  if (!k.empty()) g.dosya = platform::ac(k, platform::Acilis::okuma_sirali);
  uint64_t b = 0;
  if (!g.dosya.acik() || !g.dosya.boyut(b) || b != boyut) return false;
  g.eslem = platform::eslem_oku(g.dosya, boyut);
  return g.eslem.acik() && ozet_metni(g.veri()) == ozet;
}

// One patch to make. The worker that runs it writes only to its own element, so these fields need
// no lock.
struct FarkIsi {
  Cift cift;
  std::string hata;  // empty: done or skipped
  std::string uyari;
  // Stays empty with both strings empty too when the patch came out no smaller than the new body.
  std::optional<FarkGirdisi> sonuc;
};

// Compares type and size only, never the content. symlink_status does not follow links, so a
// symbolic link counts as absent.
bool dosya_var(const fs::path& p, uint64_t boyut) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec)) && fs::file_size(p, ec) == boyut && !ec;
}

// Writes `icerik` unless the file holds exactly it already; `yazildi` tells
// whether it had to be (in a dry run: would have had to be).
bool yaz_gerekirse(const fs::path& yol, const std::string& icerik, bool kuru, bool& yazildi,
                   std::string& hata) {
  yazildi = false;
  std::string mevcut, h;
  std::error_code ec;
  // A failed read puts its message in h and not in hata: an existing file that cannot be read is
  // simply written anew.
  if (fs::is_regular_file(fs::symlink_status(yol, ec)) && oku(yol, icerik.size(), mevcut, h) &&
      mevcut == icerik) {
    return true;
  }
  yazildi = true;
  if (kuru) return true;
  fs::create_directories(yol.parent_path(), ec);
  return atomik_yaz(yol, icerik, hata);
}

// Fills dilimler and saglam for the bodies marked dilimlenecek, either from an index already in
// the tree or by reading the body.
void dilimle_hepsi(const fs::path& kok, std::map<std::string, Govde>& govdeler, unsigned isci,
                   Gosterge* g, Rapor& r) {
  // Pointers into the map stay valid because std::map does not move its nodes; the workers change
  // the values but never insert or erase.
  std::vector<std::pair<const std::string*, Govde*>> isler;
  uint64_t toplam = 0;
  for (auto& [o, gv] : govdeler) {
    if (!gv.dilimlenecek) continue;
    isler.push_back({&o, &gv});
    toplam += gv.boyut;
  }
  // The largest bodies start first, so that a long one does not begin last and keep a single
  // thread busy while the others are idle.
  std::stable_sort(isler.begin(), isler.end(),
                   [](const auto& a, const auto& b) { return a.second->boyut > b.second->boyut; });
  if (g) g->basla("dilimleniyor", isler.size(), toplam);
  std::vector<std::string> hatalar(isler.size());
  paralel(isler.size(), isci, [&](size_t j) {
    Govde& gv = *isler[j].second;
    // An index this tool wrote earlier has the body's chunks already.
    std::string metin, hata;
    DilimDizini dz;
    const fs::path dizin = agacta(kok, dilim_dizini_yolu(*isler[j].first));
    std::error_code ec;
    // When the index parses for this digest and size, the body itself is not read, and its whole
    // size is added to the progress in one step.
    if (fs::is_regular_file(fs::symlink_status(dizin, ec)) &&
        oku(dizin, dilim_dizini_siniri(gv.boyut), metin, hata) &&
        dilim_dizini_coz(metin, *isler[j].first, gv.boyut, dz, hata)) {
      gv.dilimler = std::move(dz.dilimler);
      gv.saglam = true;
      if (g) {
        g->ekle(gv.boyut);
        g->dosya_bitti();
      }
      return;
    }
    DilimToplayici t;
    // Hashing and chunking share one pass: ozetle hands its blocks to the chunker through this
    // callback.
    const BlokFn blok = [&](const unsigned char* v, uint32_t n) {
      t.ekle(v, n);
      if (g) g->ekle(n);
    };
    std::string ozet;
    uint64_t boyut = 0;
    const bool okundu = ozetle(gv.yol, ozet, boyut, hata, blok);
    if (g) g->dosya_bitti();
    if (okundu && t.bitir() && ozet == *isler[j].first && boyut == gv.boyut) {
      gv.dilimler = t.dilimler();
      gv.saglam = true;
    } else if (!gv.eski) {
      // Only a new body that fails is an error. An old one just keeps saglam false, which later
      // leaves out the price of a chunked update from it.
      hatalar[j] = gorunur(baytlar(gv.yol)) + ": özetlendikten sonra değişti ya da okunamadı" +
                   (hata.empty() ? "" : " (" + hata + ")");
    }
  });
  if (g) g->bitir();
  // Faults are gathered per job and moved to r after the threads are done, so r needs no lock and
  // their order does not depend on timing.
  for (std::string& h : hatalar) {
    if (!h.empty()) r.hatalar.push_back(std::move(h));
  }
}

void farklari_yap(std::vector<FarkIsi>& isler, const std::map<std::string, Govde>& govdeler,
                  const fs::path& kok, const IpucuSecenekleri& s) {
  std::stable_sort(isler.begin(), isler.end(), [&](const FarkIsi& a, const FarkIsi& b) {
    return govdeler.at(a.cift.yeni).boyut > govdeler.at(b.cift.yeni).boyut;
  });
  uint64_t toplam = 0;
  for (const FarkIsi& f : isler) toplam += govdeler.at(f.cift.yeni).boyut;
  BellekSiniri sinir(s.bellek ? s.bellek : bos_bellek() / 4 * 3);
  std::mutex yazma;
  if (s.gosterge) s.gosterge->basla("farklar hazırlanıyor", isler.size(), toplam);
  paralel(isler.size(), s.isci, [&](size_t j) {
    FarkIsi& f = isler[j];
    const Govde& yeni = govdeler.at(f.cift.yeni);
    const Govde& eski = govdeler.at(f.cift.eski);
    const uint64_t pay = sinir.al(fark_yap_bellegi(eski.boyut, yeni.boyut, s.seviye, 1));
    struct Birak {
      BellekSiniri& s;
      uint64_t n;
      Gosterge* g;
      uint64_t bayt;
      ~Birak() {
        s.birak(n);
        if (g) {
          g->ekle(bayt);
          g->dosya_bitti();
        }
      }
    } birak{sinir, pay, s.gosterge, yeni.boyut};
    std::string hata;
    EslenenGovde e, y;
    if (!govdeyi_esle(eski.yol, eski.boyut, f.cift.eski, e)) {
      f.uyari = govde_adi(f.cift.eski) + ": eski gövde eksik ya da bozuk; ondan fark yapılmadı";
      return;
    }
    if (!govdeyi_esle(yeni.yol, yeni.boyut, f.cift.yeni, y)) {
      f.hata = gorunur(baytlar(yeni.yol)) + ": özetlendikten sonra değişti ya da okunamadı";
      return;
    }
    // A patch no smaller than the body saves nothing: it is given up as soon
    // as it would reach the body's size.
    std::string fark;
    bool sigmadi = false;
    if (!fark_yap(e.veri(), y.veri(), s.seviye, 0, fark, hata, yeni.boyut - 1, &sigmadi)) {
      if (sigmadi) return;
      f.hata = govde_adi(f.cift.yeni) + ": fark yapılamadı (" + hata + ")";
      return;
    }
    FarkGirdisi g{f.cift.eski, eski.boyut, ozet_metni(fark), fark.size()};
    y.eslem.kapat();
    e.eslem.kapat();
    if (!s.kuru) {
      // Two old files can give the same patch bytes, hence the same name.
      std::lock_guard<std::mutex> k(yazma);
      const fs::path yol = agacta(kok, fark_yolu(g.fark_ozet));
      if (!dosya_var(yol, fark.size())) {
        std::error_code ec;
        fs::create_directories(yol.parent_path(), ec);
        if (!atomik_yaz(yol, fark, hata)) {
          f.hata = hata;
          return;
        }
      }
    }
    f.sonuc = g;
  });
  if (s.gosterge) s.gosterge->bitir();
}

// The entries of the list already in the tree that still hold: valid, with
// their patch present.
std::vector<FarkGirdisi> mevcut_liste(const fs::path& kok, const std::string& ozet,
                                      uint64_t boyut) {
  // A list that is absent, unreadable or malformed gives an empty result and not an error; its
  // patches are then made again.
  std::string metin, hata;
  std::vector<FarkGirdisi> liste, kalan;
  const fs::path yol = agacta(kok, fark_listesi_yolu(ozet));
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(yol, ec)) ||
      !oku(yol, FARK_LISTESI_SINIRI, metin, hata) ||
      !fark_listesi_coz(metin, ozet, boyut, liste, hata)) {
    return {};
  }
  for (FarkGirdisi& f : liste) {
    if (dosya_var(agacta(kok, fark_yolu(f.fark_ozet)), f.fark_boyut)) kalan.push_back(f);
  }
  return kalan;
}

// The chunks of `yeni` that `eski` lacks, in bytes.
uint64_t eksik_dilimler(const std::vector<Dilim>& yeni, const std::vector<Dilim>& eski) {
  // With new chunks A (100 bytes), B (50) and B again, and an old file holding only A, the result
  // is 100: a missing chunk counts each time it occurs.
  std::set<OzetBaytlari> var;
  for (const Dilim& d : eski) var.insert(d.ozet);
  uint64_t n = 0;
  for (const Dilim& d : yeni) {
    if (!var.count(d.ozet)) n += d.boyut;
  }
  return n;
}

}  // namespace

// Collects the sequence numbers from the history's file names, then tries them from the highest
// down. A history folder that cannot be opened gives false.
bool eski_yayini_bul(const fs::path& kok, const std::array<unsigned char, 64>& anahtar,
                     uint64_t sira, EskiYayin& y) {
  std::error_code ec;
  std::vector<uint64_t> siralar;
  for (fs::directory_iterator it(agacta(kok, gecmis_klasoru()), ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string ad = baytlar(it->path().filename());
    // Accepts exactly ten digits and ".txt": "0000000042.txt" gives 42. Ten digits always fit in
    // 64 bits, so stoull cannot overflow.
    if (ad.size() != 14 || ad.substr(10) != ".txt" || ad.find_first_not_of("0123456789") != 10) {
      continue;
    }
    const uint64_t n = std::stoull(ad.substr(0, 10));
    if (n < sira) siralar.push_back(n);
  }
  std::sort(siralar.rbegin(), siralar.rend());
  for (uint64_t n : siralar) {
    std::string metin, hata, bildirim;
    Isaretci i;
    // A pointer that does not verify, or whose own number differs from its file name, is passed
    // over for the next older one.
    if (!oku(agacta(kok, gecmis_adi(n)), 4096, metin, hata) ||
        !isaretci_coz(metin, anahtar.data(), ayarlar::PLATFORM, i, hata) || i.sira != n) {
      continue;
    }
    // Once a pointer has verified, its manifest decides: if that is missing or damaged the search
    // ends with false, and no older release is tried.
    if (!oku(agacta(kok, bildirim_adi(i.bildirim)), i.boyut, bildirim, hata) ||
        bildirim.size() != i.boyut || ozet_metni(bildirim) != i.bildirim ||
        !bildirim_coz(bildirim, ayarlar::PLATFORM, y.bildirim, hata)) {
      return false;
    }
    y.surum = i.surum;
    y.sira = i.sira;
    return true;
  }
  return false;
}

bool ipuclarini_yaz(const fs::path& kok, const std::vector<OyunDosyasi>& dosyalar,
                    const std::vector<Dosya>& girdiler, const std::vector<EskiYayin>& eskiler,
                    const IpucuSecenekleri& s, IpucuOzeti& ozet, Rapor& r) {
  ozet = IpucuOzeti();
  const size_t onceki_hatalar = r.hatalar.size();
  std::map<std::string, Govde> govdeler;
  std::set<std::pair<std::string, std::string>> ciftler;
  std::vector<std::map<std::u16string, const Dosya*>> eski_yollar(eskiler.size());
  for (size_t k = 0; k < eskiler.size(); ++k) {
    for (const Dosya& d : eskiler[k].bildirim.dosyalar) eski_yollar[k].emplace(katli(d.yol), &d);
  }
  for (size_t i = 0; i < girdiler.size(); ++i) {
    const Dosya& d = girdiler[i];
    // An installed "ilk" file is never replaced: nothing to rebuild.
    if (d.ilk) continue;
    // A body can be both new here and old at another path (files that
    // swapped places); it is read from the game folder then.
    Govde& gv = govdeler[d.ozet];
    gv.yol = dosyalar[i].tam;
    gv.boyut = d.boyut;
    gv.eski = false;
    gv.dilimlenecek = gv.dilimlenecek || d.boyut >= IPUCU_DILIM_ESIGI;
    for (size_t k = 0; k < eskiler.size(); ++k) {
      auto it = eski_yollar[k].find(katli(d.yol));
      if (it == eski_yollar[k].end() || it->second->ozet == d.ozet) continue;
      const Dosya& e = *it->second;
      ciftler.insert({d.ozet, e.ozet});
      auto [eg, yeni] = govdeler.try_emplace(e.ozet);
      if (yeni) {
        eg->second.yol = agacta(kok, govde_adi(e.ozet));
        eg->second.boyut = e.boyut;
        eg->second.eski = true;
      }
      // The old body's chunks price a chunked update.
      if (gv.dilimlenecek) eg->second.dilimlenecek = true;
    }
  }
  for (auto& [o, gv] : govdeler) {
    if (gv.eski && !dosya_var(gv.yol, gv.boyut)) gv.dilimlenecek = false;
  }

  dilimle_hepsi(kok, govdeler, s.isci, s.gosterge, r);
  if (r.hatalar.size() != onceki_hatalar) return false;

  // Chunk indexes of the new bodies.
  std::map<std::string, uint64_t> dizin_boyu;
  for (auto& [o, gv] : govdeler) {
    if (gv.eski && !std::any_of(girdiler.begin(), girdiler.end(),
                                [&](const Dosya& d) { return d.ozet == o && !d.ilk; })) {
      continue;
    }
    if (!gv.saglam || gv.boyut < IPUCU_DILIM_ESIGI) continue;
    DilimDizini dz{gv.boyut, o, gv.dilimler};
    const std::string metin = dilim_dizini_yaz(dz);
    dizin_boyu[o] = metin.size();
    bool yazildi = false;
    std::string hata;
    if (!yaz_gerekirse(agacta(kok, dilim_dizini_yolu(o)), metin, s.kuru, yazildi, hata)) {
      r.hatalar.push_back(hata);
      continue;
    }
    if (yazildi) {
      ++ozet.dizin;
      ozet.dizin_bayt += metin.size();
    }
  }
  if (r.hatalar.size() != onceki_hatalar) return false;

  // Patches.
  // The lists already in the tree: a patch they hold is not made again.
  std::map<std::string, std::vector<FarkGirdisi>> mevcut;
  for (const auto& [o, gv] : govdeler) {
    if (!gv.eski && gv.boyut <= FARK_EN_BUYUK) mevcut[o] = mevcut_liste(kok, o, gv.boyut);
  }
  auto listede = [&](const std::string& y, const std::string& e) {
    auto it = mevcut.find(y);
    return it != mevcut.end() &&
           std::any_of(it->second.begin(), it->second.end(),
                       [&](const FarkGirdisi& f) { return f.eski_ozet == e; });
  };
  std::vector<FarkIsi> isler;
  if (s.fark) {
    for (const auto& [y, e] : ciftler) {
      if (listede(y, e)) continue;
      const Govde &gy = govdeler.at(y), &ge = govdeler.at(e);
      if (gy.boyut == 0) continue;
      if (gy.boyut > FARK_EN_BUYUK || ge.boyut > FARK_EN_BUYUK) {
        // zstd's window reaches no farther back; the chunks still serve.
        r.uyarilar.push_back(govde_adi(y) + ": fark için çok büyük (" +
                             std::to_string(FARK_EN_BUYUK >> 20) +
                             " MiB üstü); oyuncular onu dilimlerle alır");
        continue;
      }
      if (!dosya_var(ge.yol, ge.boyut)) {
        r.uyarilar.push_back(govde_adi(e) + ": eski gövde ağaçta yok; ondan fark yapılmadı");
        continue;
      }
      isler.push_back({{y, e}, "", "", std::nullopt});
    }
    farklari_yap(isler, govdeler, kok, s);
  }
  std::map<std::string, std::vector<FarkGirdisi>> yeni_farklar;
  for (const FarkIsi& f : isler) {
    if (!f.hata.empty()) r.hatalar.push_back(f.hata);
    if (!f.uyari.empty()) r.uyarilar.push_back(f.uyari);
    if (f.sonuc) {
      yeni_farklar[f.cift.yeni].push_back(*f.sonuc);
      ++ozet.fark;
      ozet.fark_bayt += f.sonuc->fark_boyut;
    }
  }
  if (r.hatalar.size() != onceki_hatalar) return false;

  // The lists: this run's patches first, then the earlier list's entries for
  // other old files, up to the limit.
  std::map<std::string, std::pair<std::vector<FarkGirdisi>, uint64_t>> listeler;
  for (const auto& [o, gv] : govdeler) {
    if (gv.eski || gv.boyut > FARK_EN_BUYUK) continue;
    std::vector<FarkGirdisi> liste = yeni_farklar[o];
    for (const FarkGirdisi& f : mevcut[o]) {
      const bool var = std::any_of(liste.begin(), liste.end(), [&](const FarkGirdisi& g) {
        return g.eski_ozet == f.eski_ozet;
      });
      if (!var && liste.size() < FARK_LISTESI_EN_COK) liste.push_back(f);
    }
    if (liste.empty()) continue;
    const std::string metin = fark_listesi_yaz(o, gv.boyut, liste);
    listeler[o] = {liste, metin.size()};
    bool yazildi = false;
    std::string hata;
    if (!yaz_gerekirse(agacta(kok, fark_listesi_yolu(o)), metin, s.kuru, yazildi, hata)) {
      r.hatalar.push_back(hata);
      continue;
    }
    if (yazildi) ++ozet.liste;
  }
  if (r.hatalar.size() != onceki_hatalar) return false;

  // What each earlier release's players download, file by file.
  ozet.toplam_butun.assign(eskiler.size(), 0);
  ozet.toplam.assign(eskiler.size(), 0);
  for (const Dosya& d : girdiler) {
    std::vector<OyuncuMaliyeti> m(eskiler.size());
    for (size_t k = 0; k < eskiler.size(); ++k) {
      auto it = eski_yollar[k].find(katli(d.yol));
      const Dosya* e = it == eski_yollar[k].end() ? nullptr : it->second;
      if (d.ilk ? e != nullptr : (e && e->ozet == d.ozet)) continue;
      m[k].degisti = true;
      m[k].butun = d.boyut;
      if (e && !d.ilk) {
        auto l = listeler.find(d.ozet);
        const uint64_t liste_boyu = l == listeler.end() ? 0 : l->second.second;
        if (l != listeler.end()) {
          for (const FarkGirdisi& f : l->second.first) {
            if (f.eski_ozet == e->ozet) m[k].fark = liste_boyu + f.fark_boyut;
          }
        }
        auto dz = dizin_boyu.find(d.ozet);
        const Govde* ge = govdeler.count(e->ozet) ? &govdeler.at(e->ozet) : nullptr;
        if (dz != dizin_boyu.end() && ge && ge->saglam) {
          m[k].dilim =
              liste_boyu + dz->second + eksik_dilimler(govdeler.at(d.ozet).dilimler, ge->dilimler);
        }
      }
      ozet.toplam_butun[k] += m[k].butun;
      ozet.toplam[k] += m[k].indirilen();
    }
    ozet.maliyet[d.yol] = std::move(m);
  }
  return true;
}

}  // namespace kv::yayin
