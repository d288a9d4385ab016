#include "patcher/dilim_kurulum.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "patcher/is_baslat.hpp"

namespace kv {

namespace {

// Reads of the old file, and the most copied from it at once.
constexpr size_t kBlok = 4u << 20;
constexpr uint64_t kYok = std::numeric_limits<uint64_t>::max();

// The chunks the new body wants, by length and digest, with where the old
// file first holds each: an old chunk of another length is another chunk,
// whatever digest the index gives. A sorted table, not a hash table keyed by
// the digest's bytes: the index's digests are the server's word, and digests
// chosen to share their first bytes would make every lookup of a hash table
// walk them all.
class Arananlar {
 public:
  explicit Arananlar(const std::vector<Dilim>& dl) {
    v_.reserve(dl.size());
    for (const Dilim& d : dl) v_.push_back({d.ozet, d.boyut, kYok});
    std::sort(v_.begin(), v_.end(),
              [](const Yer& a, const Yer& b) { return once(a, b.ozet, b.boyut); });
    v_.erase(std::unique(
                 v_.begin(), v_.end(),
                 [](const Yer& a, const Yer& b) { return a.ozet == b.ozet && a.boyut == b.boyut; }),
             v_.end());
    eksik_ = v_.size();
  }
  // Where the old file holds the chunk; kYok when it does not (or not yet).
  uint64_t konum(const OzetBaytlari& o, uint32_t boyut) {
    const Yer* y = bul(o, boyut);
    return y != nullptr ? y->konum : kYok;
  }
  // Notes the first place the old file holds a wanted chunk.
  void gor(const OzetBaytlari& o, uint32_t boyut, uint64_t konum) {
    Yer* y = bul(o, boyut);
    if (y != nullptr && y->konum == kYok) {
      y->konum = konum;
      --eksik_;
    }
  }
  size_t eksik() const { return eksik_; }

 private:
  struct Yer {
    OzetBaytlari ozet;
    uint32_t boyut;
    uint64_t konum;
  };
  static bool once(const Yer& a, const OzetBaytlari& o, uint32_t boyut) {
    return a.ozet != o ? a.ozet < o : a.boyut < boyut;
  }
  Yer* bul(const OzetBaytlari& o, uint32_t boyut) {
    auto it = std::lower_bound(
        v_.begin(), v_.end(), o,
        [boyut](const Yer& a, const OzetBaytlari& b) { return once(a, b, boyut); });
    return it != v_.end() && it->ozet == o && it->boyut == boyut ? &*it : nullptr;
  }
  std::vector<Yer> v_;
  size_t eksik_ = 0;
};

KurulumSonucu& basarisiz(KurulumSonucu& s, KurulumSonucu::Tur tur, std::string neden) {
  s.tur = tur;
  s.neden = std::move(neden);
  return s;
}

std::string okuma_nedeni(const char* ne) {
  return std::string(ne) + " (kod " + std::to_string(platform::son_hata()) + ")";
}

// Reads exactly n bytes at `konum`.
bool tam_oku(platform::AcikDosya& f, uint64_t konum, unsigned char* hedef, size_t n,
             std::string& neden) {
  if (!f.konum(konum)) {
    neden = okuma_nedeni("eski dosyada konum alinamadi");
    return false;
  }
  while (n > 0) {
    uint32_t okunan = 0;
    if (!f.oku(hedef, static_cast<uint32_t>(std::min<size_t>(n, kBlok)), okunan)) {
      neden = okuma_nedeni("eski dosya okunamadi");
      return false;
    }
    if (okunan == 0) {
      neden = "eski dosya kisaldi";
      return false;
    }
    hedef += okunan;
    n -= okunan;
  }
  return true;
}

// The chunks of one block of the old file that are to be hashed, and their
// digests once hashed.
struct Blok {
  struct Dilim_ {
    size_t bas;
    size_t n;
    uint64_t konum;  // in the old file
  };
  std::vector<unsigned char> tampon;
  std::vector<Dilim_> dilimler;
  std::vector<OzetBaytlari> ozetler;
  bool ozet_hatasi = false;

  void ozetle() {
    ozetler.resize(dilimler.size());
    for (size_t i = 0; i < dilimler.size(); ++i) {
      if (!ozet_hesapla(tampon.data() + dilimler[i].bas, dilimler[i].n, ozetler[i].data())) {
        ozet_hatasi = true;
      }
    }
  }
};

// Hashes one block on a thread of its own while the next is read and
// chunked; inline where no thread can be made.
class Ozetci {
 public:
  ~Ozetci() { bekle(); }
  void baslat(Blok& b) {
    if (!is_baslat(t_, [&b] { b.ozetle(); })) b.ozetle();
  }
  void bekle() {
    if (t_.joinable()) t_.join();
  }

 private:
  std::thread t_;
};

// Chunks the old file and notes, for every chunk the new body wants, where
// the old file first holds it. Only chunks of a length the new body has are
// hashed: no other can match. The chunking of one block and the hashing of
// the block before it run side by side.
bool eski_dilimleri_bul(platform::AcikDosya& eski, uint64_t eski_boyut, Arananlar& yer,
                        const std::vector<bool>& boy_var, Blok (&bloklar)[2],
                        const SurdurFn& surdur, KurulumSonucu& s) {
  // Takes in a hashed block's digests; false when one could not be made.
  auto isle = [&](const Blok& b) {
    if (b.ozet_hatasi) {
      basarisiz(s, KurulumSonucu::Tur::eski_okunamadi, "ozet hesaplanamadi");
      return false;
    }
    for (size_t i = 0; i < b.dilimler.size(); ++i) {
      yer.gor(b.ozetler[i], static_cast<uint32_t>(b.dilimler[i].n), b.dilimler[i].konum);
    }
    return true;
  };

  if (!eski.konum(0)) {
    basarisiz(s, KurulumSonucu::Tur::eski_okunamadi, okuma_nedeni("eski dosyada konum alinamadi"));
    return false;
  }
  Ozetci ozetci;
  Dilimleyici d;
  int su = 0;                  // the block being read
  uint64_t tampon_konumu = 0;  // the old file's offset of its first byte
  size_t son = 0;              // the end of what it holds
  uint64_t kalan = eski_boyut;
  bool sonda = false;
  while (!sonda && yer.eksik() > 0) {
    if (!surdur()) {
      s.tur = KurulumSonucu::Tur::durduruldu;
      return false;
    }
    Blok& b = bloklar[su];
    // It begins with the chunk the last block left open (under DILIM_EN_COK
    // bytes), leaving a whole block of room behind it.
    const size_t iste = static_cast<size_t>(std::min<uint64_t>(b.tampon.size() - son, kalan));
    uint32_t okunan = 0;
    if (iste > 0 && !eski.oku(b.tampon.data() + son, static_cast<uint32_t>(iste), okunan)) {
      basarisiz(s, KurulumSonucu::Tur::eski_okunamadi, okuma_nedeni("eski dosya okunamadi"));
      return false;
    }
    if (okunan == 0) sonda = true;
    size_t bas = 0;  // where the chunk not yet ended begins
    size_t tara = son;
    son += okunan;
    kalan -= okunan;
    b.dilimler.clear();
    while (tara < son) {
      bool sinir = false;
      tara += d.ilerle(b.tampon.data() + tara, son - tara, sinir);
      if (sinir) {
        if (boy_var[tara - bas]) b.dilimler.push_back({bas, tara - bas, tampon_konumu + bas});
        bas = tara;
      }
    }
    if (sonda && son > bas && boy_var[son - bas]) {
      b.dilimler.push_back({bas, son - bas, tampon_konumu + bas});
    }
    ozetci.bekle();
    if (!isle(bloklar[1 - su])) return false;
    bloklar[1 - su].dilimler.clear();
    std::memcpy(bloklar[1 - su].tampon.data(), b.tampon.data() + bas, son - bas);
    tampon_konumu += bas;
    son -= bas;
    ozetci.baslat(b);
    su = 1 - su;
  }
  ozetci.bekle();
  return isle(bloklar[1 - su]);
}

// Checks chunks [i, j) of `dl`, read one after the other into `veri`,
// against their digests: the first that does not match, or j. The second
// half is hashed on a thread of its own (inline where none can be made), so
// that the check costs about half a digest of what is copied.
size_t kopyayi_denetle(const std::vector<Dilim>& dl, size_t i, size_t j,
                       const unsigned char* veri) {
  auto denetle = [&dl](size_t bas, size_t son, const unsigned char* v) {
    for (size_t k = bas; k < son; v += dl[k].boyut, ++k) {
      OzetBaytlari o;
      if (!ozet_hesapla(v, dl[k].boyut, o.data()) || o != dl[k].ozet) return k;
    }
    return son;
  };
  const size_t orta = i + (j - i) / 2;
  const unsigned char* orta_veri = veri;
  for (size_t k = i; k < orta; ++k) orta_veri += dl[k].boyut;
  size_t ikinci = j;
  std::thread t;
  if (orta > i) {
    try {
      t = std::thread([&] { ikinci = denetle(orta, j, orta_veri); });
    } catch (...) {
      ikinci = denetle(orta, j, orta_veri);
    }
  } else {
    ikinci = denetle(orta, j, orta_veri);
  }
  const size_t birinci = denetle(i, orta, veri);
  if (t.joinable()) t.join();
  return birinci != orta ? birinci : ikinci;
}

}  // namespace

KurulumSonucu dilimlerle_kur(platform::AcikDosya& eski, uint64_t eski_boyut,
                             const DilimDizini& yeni, const AralikAlFn& al, const GovdeYazFn& yaz,
                             const SurdurFn& surdur, const OderFn& oder) {
  KurulumSonucu s;
  const std::vector<Dilim>& dl = yeni.dilimler;
  // The parser guarantees this; an index made elsewhere is held to it too,
  // since the buffers below are sized by it.
  uint64_t toplam = 0;
  for (const Dilim& d : dl) {
    if (d.boyut == 0 || d.boyut > DILIM_EN_COK) {
      return basarisiz(s, KurulumSonucu::Tur::ipucu_yanlis, "dilim dizini gecersiz");
    }
    toplam += d.boyut;
  }
  if (toplam != yeni.govde_boyutu) {
    return basarisiz(s, KurulumSonucu::Tur::ipucu_yanlis, "dilim dizini gecersiz");
  }

  Arananlar yer(dl);
  std::vector<bool> boy_var(DILIM_EN_COK + 1, false);
  for (const Dilim& d : dl) boy_var[d.boyut] = true;
  Blok bloklar[2];
  for (Blok& b : bloklar) b.tampon.resize(kBlok + DILIM_EN_COK);
  if (eski_boyut > 0 && !dl.empty() &&
      !eski_dilimleri_bul(eski, eski_boyut, yer, boy_var, bloklar, surdur, s)) {
    return s;
  }
  std::vector<unsigned char>& tampon = bloklar[0].tampon;
  std::vector<uint64_t> eski_yeri(dl.size());
  for (size_t i = 0; i < dl.size(); ++i) eski_yeri[i] = yer.konum(dl[i].ozet, dl[i].boyut);
  yer = Arananlar({});
  if (oder) {
    uint64_t bayt = 0, aralik = 0;
    for (size_t i = 0; i < dl.size(); ++i) {
      if (eski_yeri[i] != kYok) continue;
      bayt += dl[i].boyut;
      if (i == 0 || eski_yeri[i - 1] != kYok) ++aralik;
    }
    if (!oder(bayt, aralik)) {
      return basarisiz(s, KurulumSonucu::Tur::degmez,
                       "dilimler tum dosyadan belirgin ucuz degil (" + std::to_string(bayt) +
                           " bayt, " + std::to_string(aralik) + " aralik)");
    }
  }

  // Every chunk is checked against the index before a byte of it goes on:
  // fetched ones because the index is a hint the manifest does not sign,
  // copied ones because the old file may have changed since it was chunked
  // (another process writing it), which would otherwise surface only as a
  // wrong whole body and cost the whole download on top of the chunks.
  std::vector<unsigned char> dilim(DILIM_EN_COK);
  uint64_t yeni_konum = 0;
  size_t i = 0;
  while (i < dl.size()) {
    size_t j = i + 1;
    uint64_t n = dl[i].boyut;
    if (eski_yeri[i] != kYok) {
      // Chunks that lie one after the other in the old file are read at once.
      while (j < dl.size() && eski_yeri[j] == eski_yeri[i] + n &&
             n + dl[j].boyut <= tampon.size()) {
        n += dl[j].boyut;
        ++j;
      }
      if (!surdur()) {
        s.tur = KurulumSonucu::Tur::durduruldu;
        return s;
      }
      std::string neden;
      if (!tam_oku(eski, eski_yeri[i], tampon.data(), static_cast<size_t>(n), neden)) {
        return basarisiz(s, KurulumSonucu::Tur::eski_okunamadi, std::move(neden));
      }
      const size_t degisen = kopyayi_denetle(dl, i, j, tampon.data());
      if (degisen != j) {
        return basarisiz(
            s, KurulumSonucu::Tur::eski_okunamadi,
            "eski dosya okunurken degisti (bayt " + std::to_string(eski_yeri[degisen]) + ")");
      }
      if (!yaz(tampon.data(), static_cast<size_t>(n))) {
        s.tur = KurulumSonucu::Tur::durduruldu;
        return s;
      }
      s.kopyalanan += n;
    } else {
      while (j < dl.size() && eski_yeri[j] == kYok) {
        n += dl[j].boyut;
        ++j;
      }
      // The span's bytes gather one chunk at a time; a chunk goes on only
      // once its digest holds.
      enum class Ariza { yok, uzun, ozet, ozet_yapilamadi, durdu } ariza = Ariza::yok;
      size_t sira = i;
      size_t dolu = 0;
      uint64_t sira_konumu = yeni_konum;
      const ParcaFn parca = [&](const unsigned char* v, size_t k) {
        while (k > 0) {
          if (sira == j) {
            ariza = Ariza::uzun;
            return false;
          }
          const size_t boy = dl[sira].boyut;
          const size_t al_ = std::min(k, boy - dolu);
          std::memcpy(dilim.data() + dolu, v, al_);
          dolu += al_;
          v += al_;
          k -= al_;
          if (dolu < boy) continue;
          OzetBaytlari o;
          if (!ozet_hesapla(dilim.data(), boy, o.data())) {
            ariza = Ariza::ozet_yapilamadi;
            return false;
          }
          if (o != dl[sira].ozet) {
            ariza = Ariza::ozet;
            return false;
          }
          if (!yaz(dilim.data(), boy)) {
            ariza = Ariza::durdu;
            return false;
          }
          s.indirilen += boy;
          sira_konumu += boy;
          dolu = 0;
          ++sira;
        }
        return true;
      };
      std::u16string hata;
      const Ag::Sonuc r = al(yeni_konum, n, parca, hata);
      switch (ariza) {
        case Ariza::uzun:
          return basarisiz(s, KurulumSonucu::Tur::ipucu_yanlis, "aralik istenenden uzun geldi");
        case Ariza::ozet:
          return basarisiz(s, KurulumSonucu::Tur::ipucu_yanlis,
                           "dilim ozeti tutmuyor (bayt " + std::to_string(sira_konumu) + ")");
        case Ariza::ozet_yapilamadi:
          return basarisiz(s, KurulumSonucu::Tur::ipucu_yanlis, "ozet hesaplanamadi");
        case Ariza::durdu:
          s.tur = KurulumSonucu::Tur::durduruldu;
          return s;
        case Ariza::yok:
          break;
      }
      if (r == Ag::Sonuc::bastan_gonderildi) {
        return basarisiz(s, KurulumSonucu::Tur::ipucu_yanlis, "sunucu araligi vermedi");
      }
      if (r == Ag::Sonuc::durduruldu) {
        s.tur = KurulumSonucu::Tur::durduruldu;
        return s;
      }
      if (r != Ag::Sonuc::tamam) {
        s.tur = KurulumSonucu::Tur::ag_hatasi;
        s.ag_sonucu = r;
        s.ag_metni = std::move(hata);
        return s;
      }
      if (sira != j) {
        return basarisiz(s, KurulumSonucu::Tur::ipucu_yanlis, "aralik eksik geldi");
      }
    }
    yeni_konum += n;
    i = j;
  }
  return s;
}

}  // namespace kv
