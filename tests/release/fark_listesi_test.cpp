/*
 * Checks the text list that names the patches leading from older files to one body. The first test
 * compares the written list byte for byte, reads it back and checks the storage paths; the second
 * passes damaged lists to fark_listesi_coz and expects an exact error text. The reader is given
 * the body's digest and size, and a list made for a different body is refused. Patch lines are
 * then judged against that body as well as on their own form.
 */
#include "release/fark_listesi.hpp"

#include <gtest/gtest.h>

#include <string>

#include "release/fark.hpp"

namespace kv {
namespace {

const std::string kGovde(64, 'b');
// Each digest repeats a different digit, so a mixed-up field shows at once in a comparison.
const std::string kEski1(64, '1'), kEski2(64, '2'), kFark1(64, 'c'), kFark2(64, 'd');

TEST(FarkListesi, YazilanGeriOkunur) {
  // The second patch sits on two edges: an old file of 0 bytes is allowed, and so is a patch
  // exactly as large as the body. One byte more, 5001, is refused in the next test.
  const std::vector<FarkGirdisi> farklar = {{kEski1, 1000, kFark1, 10}, {kEski2, 0, kFark2, 5000}};
  const std::string metin = fark_listesi_yaz(kGovde, 5000, farklar);
  EXPECT_EQ(metin, "KvFARK 1\ngovde " + kGovde + " 5000\nfark " + kEski1 + " 1000 " + kFark1 +
                       " 10\nfark " + kEski2 + " 0 " + kFark2 + " 5000\n");
  // Starts with one blank entry, which the reader must drop for the size to come out as 2.
  std::vector<FarkGirdisi> geri{{}};
  std::string hata = "once";
  ASSERT_TRUE(fark_listesi_coz(metin, kGovde, 5000, geri, hata)) << hata;
  EXPECT_EQ(hata, "once");
  ASSERT_EQ(geri.size(), 2u);
  EXPECT_EQ(geri[1].eski_ozet, kEski2);
  EXPECT_EQ(geri[1].eski_boyut, 0u);
  EXPECT_EQ(geri[1].fark_ozet, kFark2);
  EXPECT_EQ(geri[1].fark_boyut, 5000u);
  // No patch at all is a valid list.
  EXPECT_TRUE(fark_listesi_coz(fark_listesi_yaz(kGovde, 5000, {}), kGovde, 5000, geri, hata));
  EXPECT_TRUE(geri.empty());
  EXPECT_EQ(fark_listesi_yolu(kGovde), "dosya/bb/" + kGovde + ".fark");
  EXPECT_EQ(fark_yolu(kFark1), "fark/cc/" + kFark1);
}

TEST(FarkListesi, BozukListelerMetinleriyleReddedilir) {
  const std::string bas = "KvFARK 1\ngovde " + kGovde + " 5000\n";
  // Sizes are passed as text so that forms such as "01" can be written.
  auto satir = [](const std::string& eski, const std::string& eb, const std::string& fark,
                  const std::string& fb) {
    return "fark " + eski + " " + eb + " " + fark + " " + fb + "\n";
  };
  const std::string iyi = satir(kEski1, "1000", kFark1, "10");
  std::string on_yedi;
  // Builds 17 patches whose old digests all differ: the first digit counts i % 16 and the second i
  // / 16, so i = 16 begins with "01" where i = 0 begins with "00". Without the second digit the
  // last one would repeat the first, and the duplicate error could hide the one for too many
  // lines.
  for (int i = 0; i < 17; ++i) {
    std::string e = kEski1;
    e[0] = "0123456789abcdef"[i % 16];
    e[1] = "0123456789abcdef"[i / 16];
    on_yedi += satir(e, "1", kFark1, "1");
  }
  // One byte over the patch bound, used both for an old file and for a body.
  const std::string buyuk = std::to_string(FARK_EN_BUYUK + 1);
  struct Durum {
    const char* ad;
    std::string girdi;
    const char* hata;
  } durumlar[] = {
      {"bos", "", "fark listesi basligi gecersiz"},
      {"yalniz ilk satir", "KvFARK 1\n", "fark listesi basligi gecersiz"},
      {"baska surum", "KvFARK 2\ngovde " + kGovde + " 5000\n", "fark listesi basligi gecersiz"},
      {"son LF yok", bas + iyi.substr(0, iyi.size() - 1), "fark listesi basligi gecersiz"},
      {"CR LF", "KvFARK 1\r\ngovde " + kGovde + " 5000\r\n", "fark listesi basligi gecersiz"},
      {"govde satiri bozuk", "KvFARK 1\ngovde " + kGovde + "  5000\n",
       "fark listesi basligi gecersiz"},
      {"baska govde", "KvFARK 1\ngovde " + kEski1 + " 5000\n", "fark listesi baska bir govdenin"},
      {"baska boyut", "KvFARK 1\ngovde " + kGovde + " 5001\n", "fark listesi baska bir govdenin"},
      {"buyuk harf ozet", bas + satir(std::string(64, 'A'), "1", kFark1, "1"),
       "fark listesi satiri gecersiz"},
      {"sifirla baslayan boyut", bas + satir(kEski1, "01", kFark1, "1"),
       "fark listesi satiri gecersiz"},
      {"bos fark", bas + satir(kEski1, "1", kFark1, "0"), "fark listesi satiri gecersiz"},
      {"govdeden buyuk fark", bas + satir(kEski1, "1", kFark1, "5001"),
       "fark listesi satiri gecersiz"},
      {"sinir ustu eski", bas + satir(kEski1, buyuk, kFark1, "1"), "fark listesi satiri gecersiz"},
      {"kendisinden fark", bas + satir(kGovde, "5000", kFark1, "1"),
       "fark listesi satiri gecersiz"},
      {"bos satir", bas + "\n", "fark listesi satiri gecersiz"},
      {"baska anahtar sozcuk", bas + "yama " + kEski1 + " 1 " + kFark1 + " 1\n",
       "fark listesi satiri gecersiz"},
      {"fazla alan", bas + "fark " + kEski1 + " 1 " + kFark1 + " 1 x\n",
       "fark listesi satiri gecersiz"},
      {"on yedi fark", bas + on_yedi, "fark listesi satiri gecersiz"},
      {"ayni eski iki kez", bas + iyi + satir(kEski1, "1000", kFark2, "20"),
       "fark listesinde ayni eski dosya iki kez"},
      {"sinirdan buyuk", bas + std::string(FARK_LISTESI_SINIRI, 'x'), "fark listesi cok buyuk"},
  };
  // The oversized list consists of filler that is no valid line either, so its message shows that
  // the size is checked before the lines.
  for (const Durum& c : durumlar) {
    std::vector<FarkGirdisi> cikti;
    std::string hata;
    EXPECT_FALSE(fark_listesi_coz(c.girdi, kGovde, 5000, cikti, hata)) << c.ad;
    EXPECT_EQ(hata, c.hata) << c.ad;
  }
  // A body above the patch bound gets no patch.
  std::vector<FarkGirdisi> cikti;
  std::string hata;
  const std::string b = "KvFARK 1\ngovde " + kGovde + " " + buyuk + "\n";
  // Such a body may still have a list, as long as the list is empty.
  EXPECT_TRUE(fark_listesi_coz(b, kGovde, FARK_EN_BUYUK + 1, cikti, hata)) << hata;
  // The added line is well formed and its patch of 10 bytes is smaller than the body, so only the
  // size of the body can be the reason for the refusal.
  EXPECT_FALSE(fark_listesi_coz(b + iyi, kGovde, FARK_EN_BUYUK + 1, cikti, hata));
}

}  // namespace
}  // namespace kv
