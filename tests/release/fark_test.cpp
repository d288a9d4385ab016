#include "release/fark.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "destek.hpp"

namespace kv {
namespace {

struct Sonuc {
  FarkCozucu::Durum durum;
  std::string cikti, hata;
};

// Feeds the patch in blocks of `blok` bytes, as a download would; with
// `hedefli` the body is decoded into a target of its size, as into the
// output file's mapping.
Sonuc uygula(const std::string& eski, const std::string& fark, uint64_t boyut, size_t blok,
             bool hedefli = false) {
  std::vector<unsigned char> hedef(hedefli ? boyut : 0);
  const KorumaFn koru = [](void (*is)(void*), void* baglam) {
    is(baglam);
    return true;
  };
  FarkCozucu c = hedefli ? FarkCozucu(eski, boyut, hedef.data(), koru) : FarkCozucu(eski, boyut);
  Sonuc s{FarkCozucu::Durum::devam, {}, {}};
  auto yaz = [&](const unsigned char* v, size_t n) {
    s.cikti.append(reinterpret_cast<const char*>(v), n);
    return true;
  };
  for (size_t i = 0; i < fark.size() && s.durum == FarkCozucu::Durum::devam; i += blok) {
    const size_t n = std::min(blok, fark.size() - i);
    s.durum = c.ekle(reinterpret_cast<const unsigned char*>(fark.data() + i), n, yaz, s.hata);
  }
  if (s.durum == FarkCozucu::Durum::devam || s.durum == FarkCozucu::Durum::bitti) {
    s.durum = c.son(yaz, s.hata);
  }
  return s;
}

std::string yap(const std::string& eski, const std::string& yeni) {
  std::string fark, hata;
  EXPECT_TRUE(fark_yap(eski, yeni, 3, 0, fark, hata)) << hata;
  return fark;
}

TEST(Fark, EskiDosyadanYeniyiKurar) {
  const std::string taban = test::rastgele_baytlar(300000, 1);
  struct Durum {
    const char* ad;
    std::string eski, yeni;
  } durumlar[] = {
      {"ayni", taban, taban},
      {"ortada duzeltme", taban, taban.substr(0, 150000) + "DEGISTI" + taban.substr(150007)},
      {"basa ekleme", taban, test::rastgele_baytlar(777, 2) + taban},
      {"kisalma", taban, taban.substr(0, 1000)},
      {"buyume", taban, taban + test::rastgele_baytlar(200000, 3)},
      {"bos eski", "", test::rastgele_baytlar(5000, 4)},
      {"tek bayt", taban, "x"},
  };
  for (const Durum& d : durumlar) {
    const std::string fark = yap(d.eski, d.yeni);
    for (size_t blok : {size_t(1) << 20, size_t(7), size_t(1)}) {
      if (blok == 1 && fark.size() > 20000) continue;
      for (bool hedefli : {false, true}) {
        Sonuc s = uygula(d.eski, fark, d.yeni.size(), blok, hedefli);
        EXPECT_EQ(s.durum, FarkCozucu::Durum::bitti)
            << d.ad << " " << blok << " " << hedefli << " " << s.hata;
        EXPECT_TRUE(s.cikti == d.yeni) << d.ad << " " << blok << " " << hedefli;
      }
    }
  }
  // The edit costs little, the new file much less than its size.
  EXPECT_LT(yap(taban, taban.substr(0, 150000) + "DEGISTI" + taban.substr(150007)).size(), 2000u);
}

TEST(Fark, BozukYaDaBaskaDosyaninFarkiReddedilir) {
  const std::string eski = test::rastgele_baytlar(200000, 5);
  std::string yeni = eski;
  yeni.replace(1000, 10, "0123456789");
  const std::string fark = yap(eski, yeni);
  std::string kirpik = fark.substr(0, fark.size() - 3);
  std::string bozuk = fark;
  bozuk[bozuk.size() / 2] ^= 0x55;
  // A skippable frame (magic 0x184D2A50) holding a valid patch.
  std::string atlanan = std::string("\x50\x2A\x4D\x18", 4) + std::string(4, '\0');
  const uint32_t n = static_cast<uint32_t>(fark.size());
  std::memcpy(atlanan.data() + 4, &n, 4);
  atlanan += fark;
  struct Durum {
    const char* ad;
    std::string eski, fark;
    uint64_t boyut;
    const char* hata;  // prefix
  } durumlar[] = {
      {"baska eski dosya", test::rastgele_baytlar(200000, 6), fark, yeni.size(), "fark cozulemedi"},
      {"baska boyut", eski, fark, yeni.size() + 1, "fark baska boyutta bir dosya uretiyor"},
      {"eksik", eski, kirpik, yeni.size(), "fark eksik"},
      {"bozuk", eski, bozuk, yeni.size(), "fark cozulemedi"},
      {"arkasinda veri", eski, fark + "x", yeni.size(), "fark cerceveden sonra veri iceriyor"},
      {"ikinci cerceve", eski, fark + fark, yeni.size(), "fark cerceveden sonra veri iceriyor"},
      {"zstd degil", eski, "merhaba dunya, bu bir fark degil", yeni.size(),
       "fark zstd cercevesi degil"},
      {"bos", eski, "", yeni.size(), "fark zstd cercevesi degil"},
      {"atlanan cerceve", eski, atlanan, yeni.size(), "fark zstd cercevesi degil"},
  };
  for (const Durum& d : durumlar) {
    for (size_t blok : {size_t(1) << 20, size_t(5)}) {
      for (bool hedefli : {false, true}) {
        Sonuc s = uygula(d.eski, d.fark, d.boyut, blok, hedefli);
        EXPECT_EQ(s.durum, FarkCozucu::Durum::bozuk) << d.ad << " " << blok << " " << hedefli;
        EXPECT_EQ(s.hata.rfind(d.hata, 0), 0u)
            << d.ad << " " << blok << " " << hedefli << ": " << s.hata;
      }
    }
  }
}

// A frame made by hand: 8-byte content size `boyut`, the window descriptor
// `pencere` (none: a single segment), and one raw block of `blok_boyu` bytes.
std::string cerceve(uint64_t boyut, int pencere, uint32_t blok_boyu) {
  std::string f("\x28\xB5\x2F\xFD", 4);
  f += static_cast<char>(pencere < 0 ? 0xE0 : 0xC0);
  if (pencere >= 0) f += static_cast<char>(pencere);
  f.append(reinterpret_cast<const char*>(&boyut), 8);
  const uint32_t blok = blok_boyu << 3 | 1;  // the last block, raw
  f.append(reinterpret_cast<const char*>(&blok), 3);
  return f + test::rastgele_baytlar(blok_boyu, 9);
}

// The verdict on a frame is the same whether it arrives whole in one call
// (zstd's one-pass path) or in pieces, in both ways of decoding: a window
// beyond the bound, one beyond what the format's zstd can hold at all, and
// output longer or shorter than the header says, each in its own words.
TEST(Fark, KararBaytlarinGelisindenBagimsiz) {
  struct Durum {
    const char* ad;
    std::string fark;
    const char* hata;
  } durumlar[] = {
      // 2^31 + 2^28: one step past the bound, a valid frame otherwise.
      {"pencere siniri asiyor", cerceve(1000, (31 - 10) << 3 | 1, 1000),
       "fark cozulemedi: Frame requires too much memory for decoding"},
      {"pencere 2^41", cerceve(1000, (41 - 10) << 3, 1000),
       "fark cozulemedi: Frame requires too much memory for decoding"},
      {"uzun cikti", cerceve(1000, -1, 1001), "fark beklenenden buyuk dosya uretiyor"},
      {"kisa cikti", cerceve(1000, -1, 999), "fark eksik dosya uretiyor"},
      {"uzun cikti, pencereli", cerceve(1000, 0, 1001), "fark beklenenden buyuk dosya uretiyor"},
  };
  for (const Durum& d : durumlar) {
    for (size_t blok : {size_t(1) << 20, size_t(7)}) {
      for (bool hedefli : {false, true}) {
        Sonuc s = uygula("", d.fark, 1000, blok, hedefli);
        EXPECT_EQ(s.durum, FarkCozucu::Durum::bozuk) << d.ad << " " << blok << " " << hedefli;
        EXPECT_EQ(s.hata, d.hata) << d.ad << " " << blok << " " << hedefli;
      }
    }
  }
  // The same hand-made frame with the right length is a patch.
  const std::string iyi = cerceve(1000, (20 - 10) << 3, 1000);
  for (bool hedefli : {false, true}) {
    Sonuc s = uygula("", iyi, 1000, 1 << 20, hedefli);
    EXPECT_EQ(s.durum, FarkCozucu::Durum::bitti) << hedefli << " " << s.hata;
    EXPECT_EQ(s.cikti, iyi.substr(iyi.size() - 1000)) << hedefli;
  }
}

TEST(Fark, CiktiReddedinceDurur) {
  const std::string eski = test::rastgele_baytlar(100000, 7);
  const std::string yeni = test::rastgele_baytlar(600000, 8);
  const std::string fark = yap(eski, yeni);
  FarkCozucu c(eski, yeni.size());
  std::string hata = "once";
  int cagri = 0;
  auto red = [&](const unsigned char*, size_t) { return ++cagri < 2; };
  auto d = c.ekle(reinterpret_cast<const unsigned char*>(fark.data()), fark.size(), red, hata);
  EXPECT_EQ(d, FarkCozucu::Durum::durduruldu);
  EXPECT_EQ(cagri, 2);
  EXPECT_EQ(hata, "once");
  EXPECT_EQ(c.ekle(reinterpret_cast<const unsigned char*>(fark.data()), 1, red, hata),
            FarkCozucu::Durum::durduruldu);
}

TEST(Fark, SinirUstuDosyaIcinFarkYapilmaz) {
  std::string fark, hata;
  // A view longer than the bound; its bytes are never read.
  const char bir = 0;
  std::string_view uzun(&bir, FARK_EN_BUYUK + 1);
  EXPECT_FALSE(fark_yap(uzun, "x", 3, 0, fark, hata));
  EXPECT_EQ(hata, "fark icin dosya cok buyuk");
}

}  // namespace
}  // namespace kv
