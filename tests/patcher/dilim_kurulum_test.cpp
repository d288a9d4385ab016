// Building a new body from an old file and fetched spans, with a fake fetcher
// over the new body in memory: every pair ends byte-identical having fetched
// only what the old file lacks, and a fetch or hint that misbehaves stops the
// build before a wrong byte is passed on.
#include "patcher/dilim_kurulum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "destek.hpp"
#include "dilim_dizini.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

using test::dizin_yap;

// How the fake server answers a span.
enum class Sunucu { dogru, kisa, uzun, ag_hatasi, bastan, durdurur };

struct Sahte {
  explicit Sahte(const std::string* g, Sunucu t = Sunucu::dogru) : govde(g), tavir(t) {}
  const std::string* govde;
  Sunucu tavir;
  std::vector<std::pair<uint64_t, uint64_t>> istekler;

  AralikAlFn al() {
    return [this](uint64_t bas, uint64_t n, const ParcaFn& parca, std::u16string& hata) {
      istekler.emplace_back(bas, n);
      if (tavir == Sunucu::ag_hatasi) {
        hata = u"baglanti koptu";
        return Ag::Sonuc::ag_hatasi;
      }
      if (tavir == Sunucu::bastan) return Ag::Sonuc::bastan_gonderildi;
      if (tavir == Sunucu::durdurur) return Ag::Sonuc::durduruldu;
      uint64_t son = bas + n;
      if (tavir == Sunucu::kisa) son -= 1;
      if (tavir == Sunucu::uzun) son = std::min<uint64_t>(son + 1, govde->size() + 1);
      const std::string ek = tavir == Sunucu::uzun && son > govde->size() ? "x" : "";
      const std::string parcalar = govde->substr(bas, son - bas) + ek;
      // Odd blocks, so that chunks end inside them and across them.
      for (size_t i = 0; i < parcalar.size(); i += 7001) {
        const size_t k = std::min<size_t>(7001, parcalar.size() - i);
        if (!parca(reinterpret_cast<const unsigned char*>(parcalar.data() + i), k)) {
          return Ag::Sonuc::durduruldu;
        }
      }
      return Ag::Sonuc::tamam;
    };
  }
};

struct Kurulum {
  std::string cikti;
  size_t yazma = 0;
  KurulumSonucu sonuc;
};

Kurulum kur(const fs::path& klasor, const std::string& eski, const DilimDizini& d, Sahte& sahte,
            size_t yazma_siniri = SIZE_MAX, const OderFn& oder = {}) {
  const fs::path yol = klasor / "eski.bin";
  test::dosya_yaz(yol, eski);
  platform::AcikDosya f = platform::ac(test::u16(yol), platform::Acilis::okuma);
  EXPECT_TRUE(f.acik());
  Kurulum k;
  k.sonuc = dilimlerle_kur(
      f, eski.size(), d, sahte.al(),
      [&](const unsigned char* v, size_t n) {
        if (k.yazma == yazma_siniri) return false;
        ++k.yazma;
        k.cikti.append(reinterpret_cast<const char*>(v), n);
        return true;
      },
      [] { return true; }, oder);
  return k;
}

// The bytes of `yeni` in chunks that `eski` lacks: what a build must fetch.
uint64_t gereken(const std::string& eski, const DilimDizini& yeni) {
  const DilimDizini e = dizin_yap(eski);
  uint64_t n = 0;
  for (const Dilim& d : yeni.dilimler) {
    bool var = false;
    for (const Dilim& o : e.dilimler) var = var || o.ozet == d.ozet;
    if (!var) n += d.boyut;
  }
  return n;
}

// Larger than the old file's read block (4 MiB), so that chunks cross it.
const std::string& taban() {
  static const std::string t = test::rastgele_baytlar(5 * 1024 * 1024 + 12345, 1);
  return t;
}

std::string degistir(std::string s, size_t konum, size_t n, uint32_t tohum) {
  s.replace(konum, n, test::rastgele_baytlar(n, tohum));
  return s;
}

TEST(DilimKurulum, EskiVeYeniCiftleri) {
  const std::string& t = taban();
  const size_t orta = t.size() / 2;
  struct Durum {
    const char* ad;
    std::string eski, yeni;
    uint64_t en_cok_indirme;  // a bound the change justifies
    size_t aralik;            // range requests expected
  };
  const uint64_t iki_dilim = 2 * DILIM_EN_COK;
  const std::vector<Durum> durumlar = {
      {"ayni", t, t, 0, 0},
      {"basta", t, degistir(t, 10, 100, 2), iki_dilim, 1},
      {"ortada", t, degistir(t, orta, 100, 3), iki_dilim, 1},
      {"sonda", t, degistir(t, t.size() - 50, 50, 4), iki_dilim, 1},
      {"uzak_iki_yer", t, degistir(degistir(t, 1000, 10, 5), orta, 10, 6), 2 * iki_dilim, 2},
      {"kaydiran_ekleme", t, t.substr(0, 200) + test::rastgele_baytlar(3000, 7) + t.substr(200),
       iki_dilim, 1},
      {"kisalma", t, t.substr(0, orta), DILIM_EN_COK, 1},
      {"buyume", t, t + test::rastgele_baytlar(300000, 8), 300000 + iki_dilim, 1},
      {"bos_eski", "", t, t.size(), 1},
      {"ilgisiz_eski", test::rastgele_baytlar(t.size(), 9), t, t.size(), 1},
      {"bos_yeni", t, "", 0, 0},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const DilimDizini di = dizin_yap(d.yeni);
    Sahte sahte{&d.yeni};
    // Asked once, before anything is fetched, with what the build then fetches.
    std::vector<std::pair<uint64_t, uint64_t>> sorular;
    const Kurulum k =
        kur(test::yeni_klasor(), d.eski, di, sahte, SIZE_MAX, [&](uint64_t bayt, uint64_t aralik) {
          EXPECT_TRUE(sahte.istekler.empty());
          sorular.emplace_back(bayt, aralik);
          return true;
        });
    ASSERT_EQ(k.sonuc.tur, KurulumSonucu::Tur::tamam) << k.sonuc.neden;
    if (!di.dilimler.empty()) {
      EXPECT_EQ(
          sorular,
          (std::vector<std::pair<uint64_t, uint64_t>>{{k.sonuc.indirilen, sahte.istekler.size()}}));
    }
    EXPECT_TRUE(k.cikti == d.yeni);
    EXPECT_EQ(k.sonuc.indirilen, gereken(d.eski, di));
    EXPECT_LE(k.sonuc.indirilen, d.en_cok_indirme);
    EXPECT_EQ(k.sonuc.kopyalanan + k.sonuc.indirilen, d.yeni.size());
    EXPECT_EQ(sahte.istekler.size(), d.aralik);
    uint64_t istenen = 0;
    for (const auto& [bas, n] : sahte.istekler) istenen += n;
    EXPECT_EQ(istenen, k.sonuc.indirilen);
  }
}

// A build that would not pay is turned down before anything is fetched or
// passed on.
TEST(DilimKurulum, OdemeyenKurulumYapilmaz) {
  const std::string& eski = taban();
  const std::string yeni = degistir(eski, eski.size() / 2, 100, 3);
  Sahte sahte{&yeni};
  const Kurulum k = kur(test::yeni_klasor(), eski, dizin_yap(yeni), sahte, SIZE_MAX,
                        [](uint64_t, uint64_t) { return false; });
  EXPECT_EQ(k.sonuc.tur, KurulumSonucu::Tur::degmez);
  EXPECT_EQ(k.sonuc.neden.rfind("dilimler tum dosyadan belirgin ucuz degil (", 0), 0u)
      << k.sonuc.neden;
  EXPECT_TRUE(k.cikti.empty());
  EXPECT_TRUE(sahte.istekler.empty());
}

// A fetch or a hint that goes wrong: the right result, and what was passed on
// is a prefix of the new body that ends before the span that failed.
TEST(DilimKurulum, YanlisIpucuVeSunucu) {
  const std::string& eski = taban();
  const std::string yeni = degistir(degistir(eski, 1000, 10, 5), eski.size() / 2, 10, 6);
  const DilimDizini dogru = dizin_yap(yeni);
  DilimDizini yalanci = dogru;
  // The chunk holding the second edit claims another digest.
  uint64_t yalan_konumu = 0;
  size_t yalan_no = 0;
  for (; yalan_no < yalanci.dilimler.size(); ++yalan_no) {
    Dilim& d = yalanci.dilimler[yalan_no];
    if (yalan_konumu + d.boyut > eski.size() / 2) {
      d.ozet[0] ^= 1;
      break;
    }
    yalan_konumu += d.boyut;
  }
  DilimDizini bozuk = dogru;
  bozuk.dilimler.back().boyut += 1;
  // The same chunk claims the digest of an old chunk of another length: the
  // old file holds no chunk of that length and digest, so it is fetched, and
  // fails its digest.
  DilimDizini baska_boy = dogru;
  {
    Dilim& yalan = baska_boy.dilimler[yalan_no];
    const DilimDizini e = dizin_yap(eski);
    yalan.ozet = std::find_if(e.dilimler.begin(), e.dilimler.end(), [&](const Dilim& d) {
                   return d.boyut != yalan.boyut;
                 })->ozet;
  }

  struct Durum {
    const char* ad;
    const DilimDizini* dizin;
    Sunucu tavir;
    KurulumSonucu::Tur tur;
    const char* neden;
  };
  using T = KurulumSonucu::Tur;
  const std::vector<Durum> durumlar = {
      {"yalanci_ozet", &yalanci, Sunucu::dogru, T::ipucu_yanlis, "dilim ozeti tutmuyor"},
      {"kisa_aralik", &dogru, Sunucu::kisa, T::ipucu_yanlis, "aralik eksik geldi"},
      {"uzun_aralik", &dogru, Sunucu::uzun, T::ipucu_yanlis, "aralik istenenden uzun geldi"},
      {"aralik_yok", &dogru, Sunucu::bastan, T::ipucu_yanlis, "sunucu araligi vermedi"},
      {"ag_hatasi", &dogru, Sunucu::ag_hatasi, T::ag_hatasi, ""},
      {"ag_durdu", &dogru, Sunucu::durdurur, T::durduruldu, ""},
      {"tutmayan_dizin", &bozuk, Sunucu::dogru, T::ipucu_yanlis, "dilim dizini gecersiz"},
      {"baska_boyda_eski_dilim", &baska_boy, Sunucu::dogru, T::ipucu_yanlis,
       "dilim ozeti tutmuyor"},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    Sahte sahte{&yeni, d.tavir};
    const Kurulum k = kur(test::yeni_klasor(), eski, *d.dizin, sahte);
    EXPECT_EQ(k.sonuc.tur, d.tur);
    EXPECT_EQ(k.sonuc.neden.rfind(d.neden, 0), 0u) << k.sonuc.neden;
    EXPECT_TRUE(yeni.compare(0, k.cikti.size(), k.cikti) == 0);
    EXPECT_EQ(k.cikti.size(), k.sonuc.kopyalanan + k.sonuc.indirilen);
    EXPECT_LT(k.cikti.size(), yeni.size());
    if (d.tur == T::ag_hatasi) {
      EXPECT_EQ(k.sonuc.ag_sonucu, Ag::Sonuc::ag_hatasi);
      EXPECT_EQ(k.sonuc.ag_metni, u"baglanti koptu");
    }
  }
  // The lying chunk's bytes never went on: the body stops where it begins.
  for (const DilimDizini* d : {&yalanci, &baska_boy}) {
    Sahte sahte{&yeni};
    EXPECT_EQ(kur(test::yeni_klasor(), eski, *d, sahte).cikti.size(), yalan_konumu);
  }
}

// The old file rewritten in place after it was chunked: the copies from it no
// longer hold the chunks found there, and none of them goes on.
TEST(DilimKurulum, KopyalanirkenDegisenEskiDosya) {
  const std::string& eski = taban();
  const std::string yeni = degistir(eski, 1000, 10, 5);
  const fs::path yol = test::yeni_klasor() / "eski.bin";
  test::dosya_yaz(yol, eski);
  platform::AcikDosya f = platform::ac(test::u16(yol), platform::Acilis::okuma);
  ASSERT_TRUE(f.acik());
  Sahte sahte{&yeni};
  std::string cikti;
  bool yazildi = false;
  const KurulumSonucu k = dilimlerle_kur(
      f, eski.size(), dizin_yap(yeni), sahte.al(),
      [&](const unsigned char* v, size_t n) {
        // After the first chunk, the rest of the old file changes under it.
        if (!yazildi) {
          std::fstream g(yol, std::ios::in | std::ios::out | std::ios::binary);
          if (g) {
            g.seekp(static_cast<std::streamoff>(eski.size() / 2));
            g.write("degisti", 7);
            yazildi = static_cast<bool>(g);
          }
          if (!yazildi) return false;
        }
        cikti.append(reinterpret_cast<const char*>(v), n);
        return true;
      },
      [] { return true; });
  // Windows opens the old file sharing reads only: nobody can write it then.
  if (!yazildi) GTEST_SKIP() << "the old file cannot be written while it is read here";
  EXPECT_EQ(k.tur, KurulumSonucu::Tur::eski_okunamadi);
  EXPECT_EQ(k.neden.rfind("eski dosya okunurken degisti", 0), 0u) << k.neden;
  EXPECT_LT(cikti.size(), yeni.size());
  EXPECT_TRUE(yeni.compare(0, cikti.size(), cikti) == 0);
}

// An index whose digests were chosen to share their first bytes (the server's
// word, not the body's): 262,144 chunks of 1 GiB are looked up in time
// proportional to their number, and the first fetched chunk then fails its
// digest. A table hashed on the leading bytes would put them all in one
// bucket and take minutes here.
TEST(DilimKurulum, AyniBaslayanOzetler) {
  DilimDizini d;
  d.govde_boyutu = 1ull << 30;
  d.govde_ozeti = std::string(64, 'a');
  d.dilimler.resize(d.govde_boyutu / DILIM_EN_AZ);
  for (size_t i = 0; i < d.dilimler.size(); ++i) {
    d.dilimler[i].boyut = DILIM_EN_AZ;
    d.dilimler[i].ozet.fill(0x5a);
    for (int b = 0; b < 8; ++b)
      d.dilimler[i].ozet[8 + b] = static_cast<unsigned char>(i >> (8 * b));
  }
  const fs::path yol = test::yeni_klasor() / "eski.bin";
  test::dosya_yaz(yol, taban());
  platform::AcikDosya f = platform::ac(test::u16(yol), platform::Acilis::okuma);
  ASSERT_TRUE(f.acik());
  const std::string sifirlar(DILIM_EN_COK, '\0');
  const AralikAlFn al = [&](uint64_t, uint64_t n, const ParcaFn& parca, std::u16string&) {
    for (uint64_t k = 0; k < n; k += sifirlar.size())
      if (!parca(reinterpret_cast<const unsigned char*>(sifirlar.data()),
                 static_cast<size_t>(std::min<uint64_t>(n - k, sifirlar.size())))) {
        return Ag::Sonuc::durduruldu;
      }
    return Ag::Sonuc::tamam;
  };
  uint64_t yazilan = 0;
  const KurulumSonucu k = dilimlerle_kur(
      f, taban().size(), d, al,
      [&](const unsigned char*, size_t n) {
        yazilan += n;
        return true;
      },
      [] { return true; });
  EXPECT_EQ(k.tur, KurulumSonucu::Tur::ipucu_yanlis);
  EXPECT_EQ(k.neden.rfind("dilim ozeti tutmuyor", 0), 0u) << k.neden;
  EXPECT_EQ(yazilan, 0u);
}

// A stop through either callback ends the build with nothing written after it.
TEST(DilimKurulum, Durdurma) {
  const std::string& eski = taban();
  const std::string yeni = degistir(eski, eski.size() / 2, 100, 3);
  const DilimDizini d = dizin_yap(yeni);
  for (size_t sinir : {size_t{0}, size_t{1}, size_t{2}}) {
    Sahte sahte{&yeni};
    const Kurulum k = kur(test::yeni_klasor(), eski, d, sahte, sinir);
    EXPECT_EQ(k.sonuc.tur, KurulumSonucu::Tur::durduruldu);
    EXPECT_EQ(k.yazma, sinir);
    EXPECT_TRUE(yeni.compare(0, k.cikti.size(), k.cikti) == 0);
  }

  // `surdur` saying stop while the old file is read: nothing is fetched or
  // written.
  const fs::path yol = test::yeni_klasor() / "eski.bin";
  test::dosya_yaz(yol, eski);
  platform::AcikDosya f = platform::ac(test::u16(yol), platform::Acilis::okuma);
  Sahte sahte{&yeni};
  int soru = 0;
  size_t yazilan = 0;
  const KurulumSonucu s = dilimlerle_kur(
      f, eski.size(), d, sahte.al(),
      [&](const unsigned char*, size_t n) {
        yazilan += n;
        return true;
      },
      [&] { return ++soru < 2; });
  EXPECT_EQ(s.tur, KurulumSonucu::Tur::durduruldu);
  EXPECT_EQ(soru, 2);
  EXPECT_EQ(yazilan, 0u);
  EXPECT_TRUE(sahte.istekler.empty());
}

TEST(DilimKurulum, OkunamayanEskiDosya) {
  const std::string yeni = test::rastgele_baytlar(100000, 4);
  Sahte sahte{&yeni};
  platform::AcikDosya kapali;
  size_t yazilan = 0;
  const KurulumSonucu s = dilimlerle_kur(
      kapali, 5000, dizin_yap(yeni), sahte.al(),
      [&](const unsigned char*, size_t n) {
        yazilan += n;
        return true;
      },
      [] { return true; });
  EXPECT_EQ(s.tur, KurulumSonucu::Tur::eski_okunamadi);
  EXPECT_FALSE(s.neden.empty());
  EXPECT_EQ(yazilan, 0u);
}

}  // namespace
}  // namespace kv
