/*
 * Checks how data is cut into chunks by its content and how the list of chunks is stored as a
 * binary index. The chunking tests compare dilimle with the incremental DilimToplayici and measure
 * how many boundaries survive an insertion. The index tests write with dilim_dizini_yaz, read back
 * with dilim_dizini_coz, and damage a good index in one place per case to pin the error text. Test
 * data comes from seeded generators in the test namespace.
 */
#include "release/dilim.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>

#include "destek.hpp"
#include "dilim_dizini.hpp"

namespace kv {
namespace {

// The offsets where chunks end.
std::set<uint64_t> sinirlar(const std::string& s) {
  // Adds up the chunk lengths: lengths 5, 7, 4 give the offsets 5, 12, 16. The last offset is the
  // length of the input.
  std::set<uint64_t> k;
  uint64_t t = 0;
  for (uint32_t n : dilimle(s)) k.insert(t += n);
  return k;
}

TEST(Dilimleyici, SinirlarIcindeVeOrtalamayaYakin) {
  const std::string s = test::rastgele_baytlar(8 << 20, 1);
  const std::vector<uint32_t> d = dilimle(s);
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(std::accumulate(d.begin(), d.end(), uint64_t(0)), s.size());
  // The last chunk is left out, since it holds whatever remains and may be shorter than the
  // minimum.
  for (size_t i = 0; i + 1 < d.size(); ++i) {
    EXPECT_GE(d[i], DILIM_EN_AZ) << i;
    EXPECT_LE(d[i], DILIM_EN_COK) << i;
  }
  // The bounds are loose because the average depends on where the content happens to place
  // boundaries.
  const double ortalama = double(s.size()) / d.size();
  EXPECT_GT(ortalama, 12000) << ortalama;
  EXPECT_LT(ortalama, 22000) << ortalama;

  // Bytes that never give a boundary end chunks at the maximum.
  const std::vector<uint32_t> sifir = dilimle(std::string(300000, '\0'));
  for (size_t i = 0; i + 1 < sifir.size(); ++i) EXPECT_EQ(sifir[i], DILIM_EN_COK);
  EXPECT_TRUE(dilimle("").empty());
  // Input shorter than the minimum still forms one chunk, so no byte is lost.
  EXPECT_EQ(dilimle("abc"), std::vector<uint32_t>{3});
}

TEST(Dilimleyici, ParcaParcaBeslemekAyniSinirlariVerir) {
  const std::string s = test::rastgele_baytlar(1 << 20, 2);
  // One byte at a time, just under 4 KiB and just over 64 KiB: the boundaries must depend on the
  // bytes alone, not on how they arrive.
  for (size_t blok : {size_t(1), size_t(4095), size_t(65537)}) {
    DilimToplayici t;
    for (size_t i = 0; i < s.size(); i += blok) {
      // The last block is usually shorter, and min keeps the read inside the string.
      t.ekle(reinterpret_cast<const unsigned char*>(s.data() + i), std::min(blok, s.size() - i));
    }
    ASSERT_TRUE(t.bitir());
    std::vector<uint32_t> boylar;
    uint64_t bas = 0;
    for (const Dilim& d : t.dilimler()) {
      boylar.push_back(d.boyut);
      unsigned char ozet[32];
      // Hashes the same range of the source again, so a digest that covers bytes of a neighbouring
      // chunk is noticed.
      ASSERT_TRUE(ozet_hesapla(s.data() + bas, d.boyut, ozet));
      EXPECT_TRUE(std::equal(ozet, ozet + 32, d.ozet.begin())) << blok << " " << bas;
      bas += d.boyut;
    }
    EXPECT_EQ(boylar, dilimle(s)) << blok;
  }
}

TEST(Dilimleyici, EklemeYalnizYakinindakiSinirlariOynatir) {
  const std::string s = test::rastgele_baytlar(4 << 20, 3);
  // Boundaries of the unchanged data, the reference for all three insertions.
  const std::set<uint64_t> once = sinirlar(s);
  struct Durum {
    const char* ad;
    size_t konum;
    std::string eklenen;
  } durumlar[] = {{"basa", 0, test::rastgele_baytlar(1000, 4)},
                  {"ortaya", 2 << 20, test::rastgele_baytlar(12345, 5)},
                  {"sona yakin", (4 << 20) - 5000, "x"}};
  for (const Durum& d : durumlar) {
    const std::string yeni = s.substr(0, d.konum) + d.eklenen + s.substr(d.konum);
    size_t ortak = 0;
    for (uint64_t k : sinirlar(yeni)) {
      // Boundaries up to the insertion point keep their offset, later ones are moved by the
      // inserted length. With 1000 bytes inserted at the start, a new boundary at 21000 is looked
      // up at 20000.
      if (k <= d.konum) {
        ortak += once.count(k);
      } else {
        ortak += once.count(k - d.eklenen.size());
      }
    }
    // All but the boundaries within a chunk or two of the insertion survive.
    EXPECT_GE(ortak + 3, once.size()) << d.ad << " " << ortak << "/" << once.size();
  }
}

TEST(DilimDizini, YazilanGeriOkunur) {
  const std::string s = test::rastgele_baytlar(300000, 6);
  const DilimDizini d = test::dizin_yap(s);
  const std::string metin = dilim_dizini_yaz(d);
  // A fixed header of 68 bytes, then 36 bytes per chunk: 20 chunks would take 788 bytes.
  EXPECT_EQ(metin.size(), 68 + 36 * d.dilimler.size());
  EXPECT_LE(metin.size(), dilim_dizini_siniri(s.size()));
  DilimDizini geri;
  std::string hata = "once";
  // The decoder is told which body digest and size to expect, so an index that belongs to another
  // body can be refused.
  ASSERT_TRUE(dilim_dizini_coz(metin, d.govde_ozeti, s.size(), geri, hata)) << hata;
  EXPECT_EQ(hata, "once");
  ASSERT_EQ(geri.dilimler.size(), d.dilimler.size());
  for (size_t i = 0; i < d.dilimler.size(); ++i) {
    EXPECT_EQ(geri.dilimler[i].boyut, d.dilimler[i].boyut);
    EXPECT_EQ(geri.dilimler[i].ozet, d.dilimler[i].ozet);
  }
  // The first two digits of the digest name the folder.
  EXPECT_EQ(dilim_dizini_yolu(d.govde_ozeti),
            "dosya/" + d.govde_ozeti.substr(0, 2) + "/" + d.govde_ozeti + ".dilim");
}

TEST(DilimDizini, BozukDizinlerMetinleriyleReddedilir) {
  const std::string s = test::rastgele_baytlar(200000, 7);
  const DilimDizini d = test::dizin_yap(s);
  const std::string iyi = dilim_dizini_yaz(d);
  // The cases below change the first, second and last chunk separately, which takes three
  // different chunks.
  ASSERT_GE(d.dilimler.size(), 3u);
  // Returns a copy of the good index with one 32-bit field replaced, lowest byte first: 2048
  // becomes 00 08 00 00. The cases use it on header fields, the last being the chunk count at
  // offset 64.
  auto degistir = [&](size_t konum, uint32_t deger) {
    std::string m = iyi;
    for (int i = 0; i < 4; ++i) m[konum + i] = static_cast<char>((deger >> (8 * i)) & 0xFF);
    return m;
  };
  DilimDizini kisa = d;
  kisa.dilimler[0].boyut = DILIM_EN_AZ - 1;
  kisa.dilimler[1].boyut += 1;
  DilimDizini uzun = d;
  uzun.dilimler[0].boyut = DILIM_EN_COK + 1;
  // Encoded from a shortened list, so the count and the length of the index agree and only the sum
  // of the chunk sizes falls short of the body.
  DilimDizini eksik = d;
  eksik.dilimler.pop_back();
  DilimDizini sifir = d;
  // The first chunk takes over the bytes of the emptied last one, so the total still matches the
  // body and the sum alone cannot reveal the empty chunk.
  sifir.dilimler.back().boyut = 0;
  sifir.dilimler[0].boyut += d.dilimler.back().boyut;
  struct Durum {
    const char* ad;
    std::string girdi;
    std::string ozet;
    uint64_t boyut;
    const char* hata;
  } durumlar[] = {
      {"bos", "", d.govde_ozeti, s.size(), "dilim dizini basligi gecersiz"},
      {"baska sihir", "KvDILIM2" + iyi.substr(8), d.govde_ozeti, s.size(),
       "dilim dizini basligi gecersiz"},
      {"yarim baslik", iyi.substr(0, 67), d.govde_ozeti, s.size(), "dilim dizini basligi gecersiz"},
      {"baska algoritma", degistir(8, 2), d.govde_ozeti, s.size(),
       "dilim dizini parametreleri desteklenmiyor"},
      {"baska en az", degistir(12, 2048), d.govde_ozeti, s.size(),
       "dilim dizini parametreleri desteklenmiyor"},
      {"baska en cok", degistir(20, 1 << 20), d.govde_ozeti, s.size(),
       "dilim dizini parametreleri desteklenmiyor"},
      {"baska govde ozeti", iyi, std::string(64, 'a'), s.size(), "dilim dizini baska bir govdenin"},
      {"baska govde boyutu", iyi, d.govde_ozeti, s.size() + 1, "dilim dizini baska bir govdenin"},
      {"fazla sayi", degistir(64, uint32_t(d.dilimler.size() + 1)), d.govde_ozeti, s.size(),
       "dilim dizini uzunlugu tutmuyor"},
      {"arkasinda bayt", iyi + "x", d.govde_ozeti, s.size(), "dilim dizini uzunlugu tutmuyor"},
      {"en azdan kisa", dilim_dizini_yaz(kisa), d.govde_ozeti, s.size(),
       "dilim dizini dilimleri govdeyi tutmuyor"},
      {"en coktan uzun", dilim_dizini_yaz(uzun), d.govde_ozeti, s.size(),
       "dilim dizini dilimleri govdeyi tutmuyor"},
      {"toplam tutmuyor", dilim_dizini_yaz(eksik), d.govde_ozeti, s.size(),
       "dilim dizini dilimleri govdeyi tutmuyor"},
      {"bos dilim", dilim_dizini_yaz(sifir), d.govde_ozeti, s.size(),
       "dilim dizini dilimleri govdeyi tutmuyor"},
      {"sinirdan buyuk", iyi + std::string(dilim_dizini_siniri(s.size()), '\0'), d.govde_ozeti,
       s.size(), "dilim dizini cok buyuk"},
  };
  // The exact text matters, because several damaged inputs break more than one rule. The oversized
  // index also has a wrong length, yet it must be reported as too large.
  for (const Durum& c : durumlar) {
    DilimDizini cikti;
    std::string hata;
    EXPECT_FALSE(dilim_dizini_coz(c.girdi, c.ozet, c.boyut, cikti, hata)) << c.ad;
    EXPECT_EQ(hata, c.hata) << c.ad;
  }
}

// The limit allows one chunk for each full 4096 bytes and one more, except that an empty body gets
// none: 4096 bytes give 4096 / 4096 + 1 = 2 chunks.
TEST(DilimDizini, SinirGovdeBoyutundanGelir) {
  EXPECT_EQ(dilim_dizini_siniri(0), 68u);
  EXPECT_EQ(dilim_dizini_siniri(1), 68u + 36);
  EXPECT_EQ(dilim_dizini_siniri(4096), 68u + 36 * 2);
  // The largest body a manifest can name: a little over 36 MiB of index.
  EXPECT_EQ(dilim_dizini_siniri(4294967296ull), 68u + 36 * (1048576 + 1));
  // An empty body's index has no chunks.
  DilimDizini bos;
  bos.govde_ozeti = ozet_metni("");
  DilimDizini cikti;
  std::string hata;
  // With empty chunks refused, a list without chunks is the only one that can add up to a body of
  // 0 bytes.
  EXPECT_TRUE(dilim_dizini_coz(dilim_dizini_yaz(bos), bos.govde_ozeti, 0, cikti, hata)) << hata;
}

}  // namespace
}  // namespace kv
