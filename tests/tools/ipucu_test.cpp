// hazirla's hints: chunk indexes beside the large bodies, patches from the
// last two releases' files that rebuild the new ones, the change list's
// figures for players of both releases; denetle finds a hint that lies;
// temizle keeps the patches kept releases need and nothing else.
#include <random>
#include <set>

#include "release/dilim.hpp"
#include "release/fark.hpp"
#include "release/fark_listesi.hpp"
#include "yayin_ortam.hpp"

namespace kv::test {
namespace {

using yayin::HazirlaOzeti;
using yayin::Rapor;

std::vector<FarkGirdisi> liste_oku(const YayinOrtami& o, const std::string& ozet, uint64_t boyut) {
  std::vector<FarkGirdisi> l;
  std::string hata;
  EXPECT_TRUE(fark_listesi_coz(dosya_icerigi(o.yayin / fs::path(fark_listesi_yolu(ozet))), ozet,
                               boyut, l, hata))
      << hata;
  return l;
}

// Three releases of a pack (edited, then grown by an insertion), a small
// file that changes, and a file that stays.
struct UcYayin : YayinOrtami {
  std::string paket[3], kucuk[3];
  HazirlaOzeti ozet[3];

  yayin::HazirlaSecenekleri hizli(const std::string& surum) const {
    yayin::HazirlaSecenekleri s = secenekler(surum);
    s.fark_seviyesi = 3;
    return s;
  }

  UcYayin() {
    paket[0] = rastgele_baytlar(1500000, 1);
    paket[1] = paket[0];
    paket[1].replace(700000, 5, "DUZEL");
    paket[2] = paket[1].substr(0, 300000) + rastgele_baytlar(20000, 2) + paket[1].substr(300000);
    for (int i = 0; i < 3; ++i) kucuk[i] = std::string(5000, 'k') + std::to_string(i);
    yaz("sabit.dat", rastgele_baytlar(1200000, 3));
    for (int i = 0; i < 3; ++i) {
      yaz("veri/paket.pck", paket[i]);
      yaz("kucuk.txt", kucuk[i]);
      ozet[i] = hazirla_tamam(hizli("1." + std::to_string(i)));
    }
  }
};

TEST(Ipucu, DizinlerVeSonIkiYayindanFarklar) {
  UcYayin y;
  const std::string p2 = sha256(y.paket[2]);
  // An index beside every body of at least 1 MiB, none beside the small one.
  for (const std::string& p : {y.paket[0], y.paket[1], y.paket[2]}) {
    DilimDizini dz;
    std::string hata;
    const std::string o = sha256(p);
    ASSERT_TRUE(dilim_dizini_coz(dosya_icerigi(y.yayin / fs::path(dilim_dizini_yolu(o))), o,
                                 p.size(), dz, hata))
        << hata;
    EXPECT_EQ(dz.dilimler.size(), dilimle(p).size());
  }
  EXPECT_FALSE(fs::exists(y.yayin / fs::path(dilim_dizini_yolu(sha256(y.kucuk[2])))));

  // The third release's pack is rebuilt from either earlier one.
  const std::vector<FarkGirdisi> l = liste_oku(y, p2, y.paket[2].size());
  ASSERT_EQ(l.size(), 2u);
  std::set<std::string> eskiler;
  for (const FarkGirdisi& f : l) {
    eskiler.insert(f.eski_ozet);
    const std::string fark = dosya_icerigi(y.yayin / fs::path(fark_yolu(f.fark_ozet)));
    EXPECT_EQ(fark.size(), f.fark_boyut);
    EXPECT_EQ(sha256(fark), f.fark_ozet);
    EXPECT_LT(f.fark_boyut, 30000u);
    const std::string& eski = f.eski_ozet == sha256(y.paket[0]) ? y.paket[0] : y.paket[1];
    FarkCozucu c(eski, y.paket[2].size());
    std::string cikti, hata;
    auto yaz = [&](const unsigned char* v, size_t n) {
      cikti.append(reinterpret_cast<const char*>(v), n);
      return true;
    };
    EXPECT_EQ(c.ekle(reinterpret_cast<const unsigned char*>(fark.data()), fark.size(), yaz, hata),
              FarkCozucu::Durum::bitti)
        << hata;
    EXPECT_TRUE(cikti == y.paket[2]);
  }
  EXPECT_EQ(eskiler, (std::set<std::string>{sha256(y.paket[0]), sha256(y.paket[1])}));

  // The change list prices both players' updates, far below the whole pack.
  const HazirlaOzeti& o = y.ozet[2];
  ASSERT_EQ(o.eskiler.size(), 2u);
  EXPECT_EQ(o.eskiler[0].sira, 2u);
  EXPECT_EQ(o.eskiler[1].sira, 1u);
  const yayin::Degisiklik* pck = nullptr;
  for (const yayin::Degisiklik& c : o.degisiklikler) {
    if (c.yol == "veri/paket.pck") pck = &c;
  }
  ASSERT_NE(pck, nullptr);
  EXPECT_EQ(pck->indirilen, y.paket[2].size());
  ASSERT_EQ(pck->oyuncular.size(), 2u);
  for (const yayin::OyuncuMaliyeti& m : pck->oyuncular) {
    EXPECT_TRUE(m.degisti);
    ASSERT_TRUE(m.fark && m.dilim);
    EXPECT_LT(*m.fark, 31000u);
    // The inserted 20000 bytes and the chunks around the edits, with the index.
    EXPECT_GT(*m.dilim, 20000u);
    EXPECT_LT(*m.dilim, 150000u);
    EXPECT_EQ(m.indirilen(), *m.fark);
  }
  EXPECT_LT(o.eskiler[0].indirilen, o.eskiler[0].butun / 10);
  EXPECT_EQ(o.eskiler[1].butun, y.paket[2].size() + y.kucuk[2].size());

  Rapor r;
  EXPECT_TRUE(y.denetle(r)) << satirlar(r.hatalar);
  // The pack's two patches and the small file's two (from either release).
  EXPECT_NE(satirlar(r.bilgi).find("4 fark eski gövdesine uygulanıp doğrulandı"), std::string::npos)
      << satirlar(r.bilgi);
}

TEST(Ipucu, YamaYokVeKuruCalisma) {
  YayinOrtami y;
  const std::string a = rastgele_baytlar(1100000, 4);
  std::string b = a;
  b[500000] ^= 1;
  y.yaz("p.pck", a);
  y.hazirla_tamam(y.secenekler("1"));
  y.yaz("p.pck", b);
  // A dry run finds the same patch and index, and writes neither.
  yayin::HazirlaSecenekleri s = y.secenekler("2");
  s.fark_seviyesi = 3;
  s.kuru = true;
  const HazirlaOzeti kuru = y.hazirla_tamam(s);
  EXPECT_EQ(kuru.fark, 1u);
  EXPECT_EQ(kuru.dizin, 1u);
  EXPECT_EQ(kuru.fark_listesi, 1u);
  EXPECT_FALSE(fs::exists(y.yayin / "fark"));
  EXPECT_FALSE(fs::exists(y.yayin / fs::path(dilim_dizini_yolu(sha256(b)))));
  // --yama-yok: the index still, no patch.
  s.kuru = false;
  s.fark = false;
  const HazirlaOzeti o = y.hazirla_tamam(s);
  EXPECT_EQ(o.fark, 0u);
  EXPECT_EQ(o.dizin, 1u);
  EXPECT_FALSE(fs::exists(y.yayin / "fark"));
  EXPECT_FALSE(fs::exists(y.yayin / fs::path(fark_listesi_yolu(sha256(b)))));
  ASSERT_EQ(o.degisiklikler.size(), 1u);
  ASSERT_EQ(o.degisiklikler[0].oyuncular.size(), 1u);
  EXPECT_FALSE(o.degisiklikler[0].oyuncular[0].fark);
  ASSERT_TRUE(o.degisiklikler[0].oyuncular[0].dilim);
  EXPECT_LT(*o.degisiklikler[0].oyuncular[0].dilim, 100000u);
}

TEST(Ipucu, BaskaYoldaEskiOlanYeniGovdeninDeFarkiVar) {
  // Release 1: a.pck = x, b.pck = w; release 2: a.pck = z (x edited),
  // b.pck = x (w edited into x). x is old at a.pck and new at b.pck.
  YayinOrtami y;
  const std::string w = rastgele_baytlar(200000, 5);
  std::string x = w, z;
  x[100] ^= 1;
  z = x;
  z[150000] ^= 1;
  y.yaz("a.pck", x);
  y.yaz("b.pck", w);
  y.hazirla_tamam(y.secenekler("1"));
  y.yaz("a.pck", z);
  y.yaz("b.pck", x);
  yayin::HazirlaSecenekleri s = y.secenekler("2");
  s.fark_seviyesi = 3;
  y.hazirla_tamam(s);
  const std::vector<FarkGirdisi> lz = liste_oku(y, sha256(z), z.size());
  const std::vector<FarkGirdisi> lx = liste_oku(y, sha256(x), x.size());
  ASSERT_EQ(lz.size(), 1u);
  ASSERT_EQ(lx.size(), 1u);
  EXPECT_EQ(lz[0].eski_ozet, sha256(x));
  EXPECT_EQ(lx[0].eski_ozet, sha256(w));
  Rapor r;
  EXPECT_TRUE(y.denetle(r)) << satirlar(r.hatalar);
}

TEST(Ipucu, DenetleYalanSoyleyenIpucunuBulur) {
  UcYayin y;
  const std::string p2 = sha256(y.paket[2]);
  const std::vector<FarkGirdisi> l = liste_oku(y, p2, y.paket[2].size());
  ASSERT_EQ(l.size(), 2u);
  const fs::path dizin = y.yayin / fs::path(dilim_dizini_yolu(p2));
  const fs::path liste = y.yayin / fs::path(fark_listesi_yolu(p2));
  const fs::path fark0 = y.yayin / fs::path(fark_yolu(l[0].fark_ozet));
  const fs::path fark1 = y.yayin / fs::path(fark_yolu(l[1].fark_ozet));
  // The patch of the second release's pack (from the first), a valid patch
  // for another body.
  const std::string p1 = sha256(y.paket[1]);
  const FarkGirdisi baska = liste_oku(y, p1, y.paket[1].size()).at(0);
  struct Durum {
    const char* ad;
    std::function<void()> boz;
    const char* hata;
  } durumlar[] = {
      {"dilim ozeti yalan",
       [&] {
         std::string d = dosya_icerigi(dizin);
         d[68 + 4] ^= 1;
         dosya_yaz(dizin, d);
       },
       "dilimleri gövdeninkilerle tutmuyor"},
      {"dizin basligi bozuk",
       [&] {
         std::string d = dosya_icerigi(dizin);
         d[0] = 'X';
         dosya_yaz(dizin, d);
       },
       "launcher reddeder (dilim dizini basligi gecersiz)"},
      {"liste bozuk", [&] { dosya_yaz(liste, "KvFARK 1\n"); },
       "launcher reddeder (fark listesi basligi gecersiz)"},
      {"fark eksik", [&] { fs::remove(fark0); }, ": eksik"},
      {"fark bozuk",
       [&] {
         std::string d = dosya_icerigi(fark1);
         d[d.size() / 2] ^= 1;
         dosya_yaz(fark1, d);
       },
       "boyutu ya da özeti listedekiyle tutmuyor"},
      {"baska govdenin farki",
       [&] {
         std::vector<FarkGirdisi> yanlis = l;
         yanlis[0].fark_ozet = baska.fark_ozet;
         yanlis[0].fark_boyut = baska.fark_boyut;
         dosya_yaz(liste, fark_listesi_yaz(p2, y.paket[2].size(), yanlis));
       },
       "üzerine uygulan"},
  };
  for (const Durum& c : durumlar) {
    const std::string d = dosya_icerigi(dizin), li = dosya_icerigi(liste);
    const std::string f0 = dosya_icerigi(fark0), f1 = dosya_icerigi(fark1);
    c.boz();
    Rapor r;
    EXPECT_FALSE(y.denetle(r)) << c.ad;
    EXPECT_NE(satirlar(r.hatalar).find(c.hata), std::string::npos) << c.ad << "\n"
                                                                   << satirlar(r.hatalar);
    dosya_yaz(dizin, d);
    dosya_yaz(liste, li);
    dosya_yaz(fark0, f0);
    dosya_yaz(fark1, f1);
  }
  Rapor r;
  EXPECT_TRUE(y.denetle(r)) << satirlar(r.hatalar);
}

TEST(Ipucu, TemizleTutulanYayinlarinFarklariniBirakir) {
  UcYayin y;
  // A fourth release: only the last two (3 and 4) are kept.
  std::string p3 = y.paket[2];
  p3.replace(100, 4, "SON!");
  y.yaz("veri/paket.pck", p3);
  y.hazirla_tamam(y.hizli("1.3"));
  const std::string o0 = sha256(y.paket[0]), o1 = sha256(y.paket[1]), o2 = sha256(y.paket[2]),
                    o3 = sha256(p3);
  ASSERT_EQ(liste_oku(y, o3, p3.size()).size(), 2u);  // from releases 2 and 3

  yayin::TemizleSecenekleri s;
  s.yayin = y.yayin;
  s.anahtar = y.acik;
  s.tut = 2;
  yayin::TemizleOzeti oz;
  Rapor r;
  ASSERT_TRUE(yayin::temizle(s, oz, r)) << satirlar(r.hatalar);
  EXPECT_GT(oz.silinen_ipucu, 0u);
  // Bodies of releases 1 and 2 and their hints are gone.
  for (const std::string& o : {o0, o1}) {
    EXPECT_FALSE(fs::exists(y.govde_yolu(o)));
    EXPECT_FALSE(fs::exists(y.yayin / fs::path(dilim_dizini_yolu(o))));
    EXPECT_FALSE(fs::exists(y.yayin / fs::path(fark_listesi_yolu(o))));
  }
  // Release 4's pack keeps only its patch from release 3; release 3's pack
  // loses both of its (from bodies no kept release has).
  const std::vector<FarkGirdisi> l = liste_oku(y, o3, p3.size());
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].eski_ozet, o2);
  EXPECT_FALSE(fs::exists(y.yayin / fs::path(fark_listesi_yolu(o2))));
  size_t farklar = 0;
  for (const auto& e : fs::recursive_directory_iterator(y.yayin / "fark")) {
    farklar += e.is_regular_file();
  }
  EXPECT_EQ(farklar, 1u);
  EXPECT_TRUE(fs::exists(y.yayin / fs::path(fark_yolu(l[0].fark_ozet))));
  Rapor d;
  EXPECT_TRUE(y.denetle(d)) << satirlar(d.hatalar);
}

}  // namespace
}  // namespace kv::test
