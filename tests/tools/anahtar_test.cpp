// kv-yayin anahtar: a usable pair, the private half kept private.
#include "release/imza.hpp"
#include "release/imzala.hpp"
#include "yayin/bicim.hpp"
#include "yayin_ortam.hpp"

namespace kv::test {
namespace {

using yayin::AnahtarSonucu;
using yayin::Rapor;

TEST(Anahtar, WritesAPairThatSignsAndVerifies) {
  const fs::path klasor = yeni_klasor() / "yeni" / "anahtar";  // made when missing
  AnahtarSonucu s;
  Rapor r;
  ASSERT_TRUE(yayin::anahtar_uret(klasor, s, r)) << satirlar(r.hatalar);

  EXPECT_EQ(s.ozel_yol, klasor / "ozel_anahtar.pem");
  EXPECT_EQ(fs::status(s.ozel_yol).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(s.acik_hex.size(), 128u);
  EXPECT_EQ(s.acik_hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(dosya_icerigi(s.acik_yol), s.acik_hex + "\n");
  EXPECT_EQ(r.bilgi.back(), s.acik_hex);  // the last line is the bare key, for scripts

  const std::string pem = dosya_icerigi(s.ozel_yol);
  EXPECT_NE(pem.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);  // PKCS#8
  for (const std::string& satir : r.bilgi) {
    EXPECT_EQ(satir.find("PRIVATE KEY"), std::string::npos) << satir;
  }

  // The file signs, and the printed key verifies what it signs.
  std::unique_ptr<Imzalayici> k = Imzalayici::pem_yukle(pem);
  ASSERT_TRUE(k);
  std::array<unsigned char, 64> yazilan{};
  ASSERT_TRUE(yayin::anahtar_hex_coz(s.acik_hex, yazilan));
  EXPECT_EQ(k->acik_anahtar(), yazilan);
  unsigned char imza[64];
  ASSERT_TRUE(k->imzala("kv", 2, imza));
  EXPECT_TRUE(imza_dogrula(yazilan.data(), "kv", 2, imza));
}

TEST(Anahtar, RefusesToOverwrite) {
  for (const char* var_olan : {"ozel_anahtar.pem", "acik_anahtar.txt"}) {
    const fs::path klasor = yeni_klasor() / var_olan;
    fs::create_directories(klasor);
    dosya_yaz(klasor / var_olan, "eski");
    AnahtarSonucu s;
    Rapor r;
    EXPECT_FALSE(yayin::anahtar_uret(klasor, s, r)) << var_olan;
    EXPECT_NE(satirlar(r.hatalar).find(var_olan), std::string::npos) << satirlar(r.hatalar);
    EXPECT_EQ(dosya_icerigi(klasor / var_olan), "eski") << var_olan;
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(klasor)) {
      (void)e;
      ++n;
    }
    EXPECT_EQ(n, 1u) << var_olan << ": nothing else is written";
  }
}

}  // namespace
}  // namespace kv::test
