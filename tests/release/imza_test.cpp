#include "release/imza.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "destek.hpp"
#include "release/base64.hpp"
#include "release/imzala.hpp"
#include "release/isaretci.hpp"
#include "release/ozet.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kv {
namespace {

// Wine's bcrypt verifies ECDSA through GnuTLS and nettle; nettle 3.8's
// ecdsa_verify rejects the valid case where u1*G equals u2*Q (the sum needs a
// point doubling). Real CNG and OpenSSL accept it. Seen with Wine 8.0 and
// nettle 3.8.1; only this case and only under Wine is exempt.
bool wine_altinda() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}
constexpr const char* kWineNettleHatasi = "204";

using Baytlar = std::vector<unsigned char>;

bool onaltilik_coz(std::string_view s, Baytlar& b) {
  b.assign(s.size() / 2, 0);
  return kv::onaltilik_coz(s, b.data(), b.size());
}

// One Wycheproof verification case with the key of its group.
struct Vektor {
  std::string tc_id;
  std::string anahtar;  // "04" X Y in hex
  std::string mesaj, imza, sonuc;
};

// Just enough JSON for the Wycheproof file: walks objects and records, per
// object, its string and number members. A test object is one with "sig" and
// "result"; the key is the last "uncompressed" seen, which the file puts in
// each group before that group's tests.
class KucukJson {
 public:
  explicit KucukJson(std::string metin) : m_(std::move(metin)) {}

  bool coz(std::vector<Vektor>& vektorler, std::string& toplam) {
    std::vector<std::map<std::string, std::string>> yigin;
    std::string son_anahtar, uye;
    bool uye_bekleniyor = false;
    while (i_ < m_.size()) {
      char c = m_[i_];
      if (c == '{') {
        yigin.emplace_back();
        ++i_;
      } else if (c == '}') {
        if (yigin.empty()) return false;
        auto& o = yigin.back();
        if (o.count("uncompressed")) son_anahtar = o["uncompressed"];
        if (o.count("numberOfTests")) toplam = o["numberOfTests"];
        if (o.count("sig") && o.count("result"))
          vektorler.push_back({o["tcId"], son_anahtar, o["msg"], o["sig"], o["result"]});
        yigin.pop_back();
        ++i_;
      } else if (c == '"') {
        std::string s;
        if (!dize(s)) return false;
        bosluk_gec();
        if (i_ < m_.size() && m_[i_] == ':') {
          uye = s;
          uye_bekleniyor = true;
          ++i_;
        } else if (uye_bekleniyor && !yigin.empty()) {
          yigin.back()[uye] = s;
          uye_bekleniyor = false;
        }
      } else if ((c >= '0' && c <= '9') || c == '-') {
        size_t bas = i_;
        while (i_ < m_.size() &&
               (std::isdigit(static_cast<unsigned char>(m_[i_])) || m_[i_] == '-'))
          ++i_;
        if (uye_bekleniyor && !yigin.empty()) yigin.back()[uye] = m_.substr(bas, i_ - bas);
        uye_bekleniyor = false;
      } else {
        if (c == ',') uye_bekleniyor = false;
        ++i_;
      }
    }
    return yigin.empty();
  }

 private:
  bool dize(std::string& s) {
    ++i_;
    while (i_ < m_.size() && m_[i_] != '"') {
      if (m_[i_] == '\\') ++i_;  // escapes occur only in prose members
      if (i_ < m_.size()) s += m_[i_++];
    }
    if (i_ >= m_.size()) return false;
    ++i_;
    return true;
  }
  void bosluk_gec() {
    while (i_ < m_.size() && std::isspace(static_cast<unsigned char>(m_[i_]))) ++i_;
  }

  std::string m_;
  size_t i_ = 0;
};

TEST(ImzaDogrula, Wycheproof) {
  const auto klasor = test::ortak_testveri();
  if (klasor.empty()) GTEST_SKIP() << "shared test data folder (KV_ORTAK_TESTVERI) is absent";
  const auto yol = klasor / "wycheproof_ecdsa_secp256r1_sha256_p1363_test.json";
  const std::string metin = test::dosya_icerigi(yol);
  if (metin.empty()) GTEST_SKIP() << "no Wycheproof file in " << klasor.string();

  std::vector<Vektor> vektorler;
  std::string toplam;
  ASSERT_TRUE(KucukJson(metin).coz(vektorler, toplam));
  ASSERT_EQ(std::to_string(vektorler.size()), toplam) << "extractor missed cases";

  size_t gecerli = 0, gecersiz = 0, boy_disi = 0;
  for (const Vektor& v : vektorler) {
    Baytlar anahtar, mesaj, imza;
    ASSERT_TRUE(onaltilik_coz(v.anahtar, anahtar) && onaltilik_coz(v.mesaj, mesaj) &&
                onaltilik_coz(v.imza, imza))
        << v.tc_id;
    ASSERT_EQ(anahtar.size(), 65u) << v.tc_id;
    ASSERT_EQ(anahtar[0], 0x04) << v.tc_id;
    ASSERT_TRUE(v.sonuc == "valid" || v.sonuc == "invalid") << v.tc_id << " " << v.sonuc;

    if (imza.size() != 64) {
      // Only the 64-byte form reaches verification; the pointer parser
      // refuses every other size while decoding the signature line.
      EXPECT_EQ(v.sonuc, "invalid") << v.tc_id;
      const std::string isaretci = "KvSON 1\nimza " + base64_yaz(imza.data(), imza.size()) + "\n";
      Isaretci kayit;
      std::string hata;
      EXPECT_FALSE(isaretci_coz(isaretci, anahtar.data() + 1, "windows", kayit, hata)) << v.tc_id;
      EXPECT_EQ(hata, "imza gecersiz") << v.tc_id;
      ++boy_disi;
      continue;
    }
    const bool sonuc = imza_dogrula(anahtar.data() + 1, mesaj.data(), mesaj.size(), imza.data());
    if (v.tc_id == kWineNettleHatasi && wine_altinda()) {
      std::cout << "tcId " << v.tc_id << " not checked under Wine (nettle rejects this valid "
                << "point-doubling case); result: " << sonuc << "\n";
      continue;
    }
    EXPECT_EQ(sonuc, v.sonuc == "valid") << "tcId " << v.tc_id;
    ++(sonuc ? gecerli : gecersiz);
  }
  EXPECT_GT(gecerli, 100u);
  EXPECT_GT(gecersiz, 50u);
  EXPECT_GT(boy_disi, 10u);
}

const Imzalayici& birinci() {
  static const std::unique_ptr<Imzalayici> k = Imzalayici::yeni();
  return *k;
}

TEST(ImzaDogrula, UretilenAnahtarla) {
  auto ikinci = Imzalayici::yeni();
  ASSERT_TRUE(ikinci);
  const std::string mesaj = "KvSON 1\nsurum 1.0.0\n";
  unsigned char imza[64];
  ASSERT_TRUE(birinci().imzala(mesaj.data(), mesaj.size(), imza));
  const auto anahtar = birinci().acik_anahtar();

  auto degismis = [](std::array<unsigned char, 64> a, size_t i, unsigned char x) {
    a[i] ^= x;
    return a;
  };
  std::string bir_bayt = mesaj;
  bir_bayt[3] ^= 0x20;
  unsigned char bos_imza[64];
  ASSERT_TRUE(birinci().imzala(nullptr, 0, bos_imza));

  struct Durum {
    const char* ad;
    std::array<unsigned char, 64> anahtar;
    std::string mesaj;
    const unsigned char* imza;
    bool beklenen;
  } const durumlar[] = {
      {"gecerli", anahtar, mesaj, imza, true},
      {"bos mesaj", anahtar, "", bos_imza, true},
      {"baska anahtar", ikinci->acik_anahtar(), mesaj, imza, false},
      {"mesajda bir bayt", anahtar, bir_bayt, imza, false},
      {"bir bayt eksik mesaj", anahtar, mesaj.substr(0, mesaj.size() - 1), imza, false},
      {"egri disinda anahtar", degismis(anahtar, 63, 0x01), mesaj, imza, false},
      {"X ve Y yer degistirmis",
       [&] {
         std::array<unsigned char, 64> a;
         std::copy(anahtar.begin() + 32, anahtar.end(), a.begin());
         std::copy(anahtar.begin(), anahtar.begin() + 32, a.begin() + 32);
         return a;
       }(),
       mesaj, imza, false},
      {"sifir anahtar", {}, mesaj, imza, false},
  };
  for (const auto& d : durumlar)
    EXPECT_EQ(imza_dogrula(d.anahtar.data(), d.mesaj.data(), d.mesaj.size(), d.imza), d.beklenen)
        << d.ad;

  for (size_t i = 0; i < 64; ++i) {
    unsigned char bozuk[64];
    std::copy(imza, imza + 64, bozuk);
    bozuk[i] ^= 0x01;
    EXPECT_FALSE(imza_dogrula(anahtar.data(), mesaj.data(), mesaj.size(), bozuk)) << "byte " << i;
  }
}

// About one r or s in 128 starts with a zero byte, which the signer must keep
// as left padding; 512 signatures meet that case with near certainty.
TEST(Imzalayici, HerImzaDogrulanir) {
  const auto anahtar = birinci().acik_anahtar();
  for (int i = 0; i < 512; ++i) {
    const std::string mesaj = "ileti " + std::to_string(i);
    unsigned char imza[64];
    ASSERT_TRUE(birinci().imzala(mesaj.data(), mesaj.size(), imza)) << i;
    ASSERT_TRUE(imza_dogrula(anahtar.data(), mesaj.data(), mesaj.size(), imza)) << i;
  }
}

TEST(Imzalayici, PemGidipGelir) {
  const std::string pem = birinci().ozel_pem();
  if (pem.empty()) GTEST_SKIP() << "this backend keeps its keys in memory only";
  EXPECT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);

  auto yuklenen = Imzalayici::pem_yukle(pem);
  ASSERT_TRUE(yuklenen);
  EXPECT_EQ(yuklenen->acik_anahtar(), birinci().acik_anahtar());
  unsigned char imza[64];
  ASSERT_TRUE(yuklenen->imzala("x", 1, imza));
  EXPECT_TRUE(imza_dogrula(birinci().acik_anahtar().data(), "x", 1, imza));

  struct Durum {
    const char* ad;
    std::string pem;
  } const reddedilenler[] = {
      {"bos", ""},
      {"cop", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"},
      {"kesik", pem.substr(0, pem.size() / 2)},
      {"P-384",
       "-----BEGIN PRIVATE KEY-----\n"
       "MIG2AgEAMBAGByqGSM49AgEGBSuBBAAiBIGeMIGbAgEBBDBf0EbTZ2vPgDf1LcNn\n"
       "Cw0l7XX1RkWGfu0tImRVP98CY5HxqrFCy2l/MUGkoZnp2B+hZANiAATaVc+EOPz/\n"
       "tpwHSfwHPxvILVRd+cfxDGg5Hii4utZRL4iIrStcZfc/JHg9DJhbYyJ12mR4YByQ\n"
       "jjJYGJU+UdRz1NSkcg7xZ6fGerUtw+jWkgrtFdth6vdpXk1yNgStfuM=\n"
       "-----END PRIVATE KEY-----\n"},
      {"Ed25519",
       "-----BEGIN PRIVATE KEY-----\n"
       "MC4CAQAwBQYDK2VwBCIEIIKF4BFcuqTGhv0arMBoBnjo1RnxVGwfm0IaUySVAoNF\n"
       "-----END PRIVATE KEY-----\n"},
  };
  for (const auto& d : reddedilenler) EXPECT_FALSE(Imzalayici::pem_yukle(d.pem)) << d.ad;
}

}  // namespace
}  // namespace kv
