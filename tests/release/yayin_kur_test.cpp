// The release tree builder that the patcher's tests stand on: what it writes
// must be exactly what the launcher accepts.
#include "yayin_kur.hpp"

#include <gtest/gtest.h>

#include "destek.hpp"
#include "release/isaretci.hpp"

namespace kv {
namespace {

// The manifest is compared as one exact string, so field order, single spaces and the final
// newline are all part of the contract. The later checks follow the chain from that text: its
// digest names the manifest file, and the signed pointer repeats the digest and size.
TEST(YayinKurucu, AgaciYazar) {
  const auto kok = test::yeni_klasor() / "sunucu";
  test::YayinKurucu kurucu(kok);
  test::Yayin yayin;
  yayin.surum = "2.0.1";
  yayin.sira = 9;
  yayin.zorunlu = true;
  // The third member picks the line's first word: true gives "ilk", false gives "dosya". The path
  // with a blank shows that paths stand last on the line, unquoted.
  yayin.dosyalar = {{"Kovrax_Release.exe", "istemci", false},
                    {"ayarlar/oyun ayari.ini", "", true},
                    {"veri/a.pak", std::string(3000, '\xff'), false}};
  const test::BildirimBilgisi b = kurucu.yayinla(yayin);

  const std::string bildirim =
      test::dosya_icerigi(kok / "windows" / "bildirim" / (b.ozet + ".txt"));
  // Written out as a literal, so the line of the 0-byte file does not lean on ozet_metni.
  const std::string bos_ozet = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  EXPECT_EQ(bildirim,
            "KvYAMA 1\nplatform windows\nsurum 2.0.1\n"
            "dosya " +
                test::YayinKurucu::ozet_metni("istemci") +
                " 7 Kovrax_Release.exe\n"
                "ilk " +
                bos_ozet +
                " 0 ayarlar/oyun ayari.ini\n"
                "dosya " +
                test::YayinKurucu::ozet_metni(std::string(3000, '\xff')) + " 3000 veri/a.pak\n");
  EXPECT_EQ(b.boyut, bildirim.size());
  EXPECT_EQ(b.ozet, test::YayinKurucu::ozet_metni(bildirim));

  // Content is stored by digest, in a folder named after the digest's first two characters, so the
  // empty file lies at dosya/e3/e3b0....
  for (const auto& d : yayin.dosyalar) {
    const std::string o = test::YayinKurucu::ozet_metni(d.icerik);
    const auto yol = kok / "dosya" / o.substr(0, 2) / o;
    ASSERT_TRUE(std::filesystem::is_regular_file(yol)) << d.yol;
    EXPECT_EQ(test::dosya_icerigi(yol), d.icerik) << d.yol;
  }

  Isaretci i;
  std::string hata;
  const std::string son = test::dosya_icerigi(kok / "windows" / "son.txt");
  ASSERT_TRUE(isaretci_coz(son, kurucu.anahtar().data(), "windows", i, hata)) << hata;
  EXPECT_EQ(i.surum, "2.0.1");
  EXPECT_EQ(i.sira, 9u);
  EXPECT_EQ(i.bildirim, b.ozet);
  EXPECT_EQ(i.boyut, b.boyut);
  EXPECT_TRUE(i.zorunlu);
  EXPECT_EQ(i.zaman, yayin.zaman);

  // Another builder has another key.
  test::YayinKurucu baska(test::yeni_klasor() / "baska");
  // The bytes and platform are those accepted above; only the key differs, so the refusal comes
  // from the key.
  EXPECT_FALSE(isaretci_coz(son, baska.anahtar().data(), "windows", i, hata));
  EXPECT_NE(baska.anahtar(), kurucu.anahtar());
}

}  // namespace
}  // namespace kv
