#include "release/isaretci.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "release/base64.hpp"
#include "release/imzala.hpp"

namespace kv {
namespace {

constexpr char kCokBuyuk[] = "isaretci cok buyuk";
constexpr char kImzaSatiriYok[] = "isaretcide imza satiri yok";
constexpr char kImzaGecersiz[] = "imza gecersiz";
constexpr char kImzaTutmuyor[] =
    "IMZA TUTMUYOR: isaretci bu anahtarla imzalanmamis ya da degistirilmis";
constexpr char kAsciiDegil[] = "isaretci ASCII degil";
constexpr char kBaslikGecersiz[] = "isaretci basligi gecersiz";
constexpr char kSatirGecersiz[] = "isaretci satiri gecersiz";
constexpr char kAlanlarEksik[] = "isaretci alanlari eksik ya da fazla";
constexpr char kBaskaPlatform[] = "isaretci baska platform icin";
constexpr char kDegerlerGecersiz[] = "isaretci degerleri gecersiz";

const std::string kBildirim = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

using Alanlar = std::vector<std::pair<std::string, std::string>>;

const Imzalayici& birinci() {
  static const std::unique_ptr<Imzalayici> k = Imzalayici::yeni();
  return *k;
}
const Imzalayici& ikinci() {
  static const std::unique_ptr<Imzalayici> k = Imzalayici::yeni();
  return *k;
}

Alanlar varsayilan() {
  return {
      {"platform", "windows"}, {"surum", "1.2.3"}, {"sira", "42"},  {"zaman", "2025-03-01 10:00"},
      {"bildirim", kBildirim}, {"boyut", "1234"},  {"zorunlu", "1"}};
}

Alanlar ile(const std::string& anahtar, const std::string& deger) {
  Alanlar a = varsayilan();
  for (auto& [k, v] : a)
    if (k == anahtar) v = deger;
  return a;
}

std::string govde(const Alanlar& alanlar, const std::string& satir_sonu = "\n",
                  const std::string& baslik = "KvSON 1") {
  std::string g = baslik + satir_sonu;
  for (const auto& [k, v] : alanlar) g += k + " " + v + satir_sonu;
  return g;
}

std::string imza_satiri(std::string_view g, const Imzalayici& k = birinci()) {
  unsigned char imza[64];
  if (!k.imzala(g.data(), g.size(), imza)) return "imzalanamadi";
  return "imza " + base64_yaz(imza, sizeof imza) + "\n";
}

std::string imzali(const std::string& g, const Imzalayici& k = birinci()) {
  return g + imza_satiri(g, k);
}

struct Sonuc {
  bool tamam;
  std::string hata;
  Isaretci kayit;
};

// Starts from a filled record and error text, so that a failure that touches
// the record, or a success that touches the text, shows.
Sonuc coz(std::string_view metin, const Imzalayici& k = birinci(),
          const char* platform = "windows") {
  Sonuc s{false, "onceki", {}};
  s.kayit.surum = "onceki";
  s.kayit.sira = 7;
  s.tamam = isaretci_coz(metin, k.acik_anahtar().data(), platform, s.kayit, s.hata);
  return s;
}

void denetle(const char* ad, std::string_view metin, const std::string& beklenen,
             const Imzalayici& k = birinci()) {
  const Sonuc s = coz(metin, k);
  if (beklenen.empty()) {
    EXPECT_TRUE(s.tamam) << ad << ": " << s.hata;
    EXPECT_EQ(s.hata, "onceki") << ad;
  } else {
    EXPECT_FALSE(s.tamam) << ad;
    EXPECT_EQ(s.hata, beklenen) << ad;
    EXPECT_EQ(s.kayit.surum, "onceki") << ad;
    EXPECT_EQ(s.kayit.sira, 7u) << ad;
  }
}

TEST(IsaretciCoz, GecerliKayit) {
  const Sonuc s = coz(imzali(govde(varsayilan())));
  ASSERT_TRUE(s.tamam) << s.hata;
  EXPECT_EQ(s.hata, "onceki");
  EXPECT_EQ(s.kayit.surum, "1.2.3");
  EXPECT_EQ(s.kayit.sira, 42u);
  EXPECT_EQ(s.kayit.bildirim, kBildirim);
  EXPECT_EQ(s.kayit.boyut, 1234u);
  EXPECT_TRUE(s.kayit.zorunlu);
  EXPECT_EQ(s.kayit.zaman, "2025-03-01 10:00");
}

// Every failure text, each reached by the first check that a file breaks.
TEST(IsaretciCoz, HataMetinleri) {
  const std::string g = govde(varsayilan());
  const std::string gecerli = imzali(g);
  const std::string imza_metni = imza_satiri(g).substr(5, 88);
  auto imza_boyu = [&](size_t n) {
    std::vector<unsigned char> b(n, 0x11);
    return g + "imza " + base64_yaz(b.data(), n) + "\n";
  };
  Alanlar sekiz = varsayilan();
  sekiz.push_back({"imza", imza_metni});
  Alanlar alti = varsayilan();
  alti.pop_back();
  Alanlar tekrar = varsayilan();
  tekrar.push_back({"surum", "1.2.3"});
  Alanlar bilinmeyen = varsayilan();
  bilinmeyen[5] = {"boy", "1234"};
  Alanlar bos_anahtar = varsayilan();
  bos_anahtar[5] = {"", "1234"};

  // A blank line among the fields: written out, since govde puts a space
  // into every line.
  std::string bos_satir_govde =
      "KvSON 1\nplatform windows\nsurum 1.2.3\n\nsira 42\n"
      "zaman z\nbildirim " +
      kBildirim + "\nboyut 1234\nzorunlu 0\n";

  struct Durum {
    const char* ad;
    std::string metin;
    std::string beklenen;
  } const durumlar[] = {
      {"gecerli", gecerli, ""},
      {"4097 bayt cop", std::string(4097, 'x'), kCokBuyuk},
      {"bos", "", kImzaSatiriYok},
      {"4 bayt", "imza", kImzaSatiriYok},
      {"son LF yok", gecerli.substr(0, gecerli.size() - 1), kImzaSatiriYok},
      {"imza satiri hic yok", g, kImzaSatiriYok},
      {"imza dosyanin basinda", "imza " + imza_metni + "\n", kImzaSatiriYok},
      {"imza satir basinda degil", g + "ximza " + imza_metni + "\n", kImzaSatiriYok},
      {"imza sonda bosluk", g + "imza ", kImzaSatiriYok},
      {"imza metni bos", g + "imza \n", kImzaGecersiz},
      {"imza sonunda CR", g + "imza " + imza_metni + "\r\n", kImzaGecersiz},
      {"imzadan sonra satir", gecerli + "ek satir\n", kImzaGecersiz},
      {"imza Base64 degil", g + "imza " + std::string(88, '!') + "\n", kImzaGecersiz},
      {"imza 63 bayt", imza_boyu(63), kImzaGecersiz},
      {"imza 65 bayt", imza_boyu(65), kImzaGecersiz},
      {"imza 48 bayt", imza_boyu(48), kImzaGecersiz},
      {"imza tutmuyor", imza_boyu(64), kImzaTutmuyor},
      {"baska anahtarla imzali", imzali(g, ikinci()), kImzaTutmuyor},
      {"zamanda 0x80 ustu", imzali(govde(ile("zaman", "2025 \xc3\xa7"))), kAsciiDegil},
      {"surumda 0xff", imzali(govde(ile("surum", "1.\xff"))), kAsciiDegil},
      {"baslik KvSON 2", imzali(govde(varsayilan(), "\n", "KvSON 2")), kBaslikGecersiz},
      {"baslik kucuk harf", imzali(govde(varsayilan(), "\n", "kvson 1")), kBaslikGecersiz},
      {"baslik sonda bosluk", imzali(govde(varsayilan(), "\n", "KvSON 1 ")), kBaslikGecersiz},
      {"baslik yok", imzali(govde(varsayilan(), "\n", "")), kBaslikGecersiz},
      {"CR LF alanlar, LF imza", imzali(govde(varsayilan(), "\r\n")), kBaslikGecersiz},
      {"her yerde CR LF",
       [&] {
         const std::string crlf = govde(varsayilan(), "\r\n");
         std::string s = imzali(crlf);
         return s.substr(0, s.size() - 1) + "\r\n";
       }(),
       kImzaGecersiz},
      {"bos satir", imzali(bos_satir_govde), kSatirGecersiz},
      {"bosluksuz satir", imzali(govde(varsayilan()) + "zorunlu\n"), kSatirGecersiz},
      {"degersiz satir", imzali(govde(ile("zaman", ""))), kSatirGecersiz},
      {"tekrarlanan anahtar", imzali(govde(tekrar)), kSatirGecersiz},
      {"alti anahtar", imzali(govde(alti)), kAlanlarEksik},
      {"imza anahtarli sekizinci satir", imzali(govde(sekiz)), kAlanlarEksik},
      {"bilinmeyen anahtar", imzali(govde(bilinmeyen)), kAlanlarEksik},
      {"bos anahtar", imzali(govde(bos_anahtar)), kAlanlarEksik},
      {"hic alan yok", imzali("KvSON 1\n"), kAlanlarEksik},
      {"baska platform", imzali(govde(ile("platform", "linux"))), kBaskaPlatform},
      {"platform buyuk harf", imzali(govde(ile("platform", "Windows"))), kBaskaPlatform},
      {"platform sonda bosluk", imzali(govde(ile("platform", "windows "))), kBaskaPlatform},
      {"platform onek", imzali(govde(ile("platform", "win"))), kBaskaPlatform},
      {"surumde bosluk", imzali(govde(ile("surum", "1.2 3"))), kDegerlerGecersiz},
  };
  for (const auto& d : durumlar) denetle(d.ad, d.metin, d.beklenen);

  // The same checks, another expected platform: the signed "windows" file
  // is refused for "linux".
  const Sonuc s = coz(gecerli, birinci(), "linux");
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.hata, kBaskaPlatform);
}

TEST(IsaretciCoz, DegerSozdizimi) {
  struct Durum {
    const char* alan;
    std::string deger;
    bool gecerli;
  } const durumlar[] = {
      {"surum", "a", true},
      {"surum", "v1_2-3.X", true},
      {"surum", std::string(24, '9'), true},
      {"surum", std::string(25, '9'), false},
      {"surum", ".1", false},
      {"surum", "-1", false},
      {"surum", "_1", false},
      {"surum", "1/2", false},
      {"surum", "1+2", false},
      {"bildirim", kBildirim, true},
      {"bildirim", "0123456789ABCDEF" + kBildirim.substr(16), false},
      {"bildirim", kBildirim.substr(1), false},
      {"bildirim", kBildirim + "0", false},
      {"bildirim", "g" + kBildirim.substr(1), false},
      {"sira", "1", true},
      {"sira", "9999999999", true},
      {"sira", "0", false},
      {"sira", "01", false},
      {"sira", "10000000000", false},
      {"sira", "99999999999", false},
      {"sira", "1a", false},
      {"sira", "+1", false},
      {"sira", "-1", false},
      {"sira", "1 ", false},
      {"boyut", "1", true},
      {"boyut", "999999999", true},
      {"boyut", "0", false},
      {"boyut", "01", false},
      {"boyut", "1000000000", false},
      {"boyut", "4294967296", false},
      {"boyut", "12x", false},
      {"zorunlu", "0", true},
      {"zorunlu", "1", true},
      {"zorunlu", "2", false},
      {"zorunlu", "00", false},
      {"zorunlu", "1 ", false},
      {"zorunlu", "true", false},
      {"zaman", "x", true},
      {"zaman", "  bir zaman  ile bosluklar ", true},
  };
  for (const auto& d : durumlar) {
    const std::string ad = std::string(d.alan) + "=" + d.deger;
    denetle(ad.c_str(), imzali(govde(ile(d.alan, d.deger))), d.gecerli ? "" : kDegerlerGecersiz);
  }

  // The limits reach the record whole.
  const Sonuc sira = coz(imzali(govde(ile("sira", "9999999999"))));
  const Sonuc boyut = coz(imzali(govde(ile("boyut", "999999999"))));
  const Sonuc zorunlu = coz(imzali(govde(ile("zorunlu", "0"))));
  const Sonuc zaman = coz(imzali(govde(ile("zaman", "  bir zaman  "))));
  ASSERT_TRUE(sira.tamam && boyut.tamam && zorunlu.tamam && zaman.tamam);
  EXPECT_EQ(sira.kayit.sira, 9999999999u);
  EXPECT_EQ(boyut.kayit.boyut, 999999999u);
  EXPECT_FALSE(zorunlu.kayit.zorunlu);
  EXPECT_EQ(zaman.kayit.zaman, "  bir zaman  ");
}

TEST(IsaretciCoz, AlanSirasiOnemsiz) {
  const Sonuc ilk = coz(imzali(govde(varsayilan())));
  ASSERT_TRUE(ilk.tamam) << ilk.hata;
  Alanlar a = varsayilan();
  std::vector<Alanlar> siralar;
  for (size_t i = 1; i < a.size(); ++i) {
    std::rotate(a.begin(), a.begin() + 1, a.end());
    siralar.push_back(a);
  }
  std::reverse(a.begin(), a.end());
  siralar.push_back(a);
  for (size_t i = 0; i < siralar.size(); ++i) {
    const Sonuc s = coz(imzali(govde(siralar[i])));
    ASSERT_TRUE(s.tamam) << i << ": " << s.hata;
    EXPECT_EQ(s.kayit.surum, ilk.kayit.surum) << i;
    EXPECT_EQ(s.kayit.sira, ilk.kayit.sira) << i;
    EXPECT_EQ(s.kayit.bildirim, ilk.kayit.bildirim) << i;
    EXPECT_EQ(s.kayit.boyut, ilk.kayit.boyut) << i;
    EXPECT_EQ(s.kayit.zorunlu, ilk.kayit.zorunlu) << i;
    EXPECT_EQ(s.kayit.zaman, ilk.kayit.zaman) << i;
  }
}

// The size cap counts the whole file, signature line included.
TEST(IsaretciCoz, BoyutSiniri) {
  const size_t sabit = imzali(govde(ile("zaman", ""))).size();  // zaman value empty
  const std::string zaman(4096 - sabit, 'z');
  const std::string tam = imzali(govde(ile("zaman", zaman)));
  ASSERT_EQ(tam.size(), 4096u);
  denetle("4096 bayt", tam, "");
  const std::string fazla = imzali(govde(ile("zaman", zaman + "z")));
  ASSERT_EQ(fazla.size(), 4097u);
  denetle("4097 bayt, gecerli imza", fazla, kCokBuyuk);
}

// Every signed byte is covered, and the signature is checked before anything
// is read: even a byte turned non-ASCII fails the signature first.
TEST(IsaretciCoz, HerImzaliBaytKorunur) {
  const std::string g = govde(varsayilan());
  const std::string satir = imza_satiri(g);
  for (unsigned char x : {0x01, 0x80}) {
    for (size_t i = 0; i < g.size(); ++i) {
      std::string bozuk = g;
      bozuk[i] = static_cast<char>(bozuk[i] ^ x);
      // The LF before "imza " belongs to both: changing it loses the line.
      const std::string beklenen = i + 1 == g.size() ? kImzaSatiriYok : kImzaTutmuyor;
      const std::string ad = "byte " + std::to_string(i) + " ^ " + std::to_string(x);
      denetle(ad.c_str(), bozuk + satir, beklenen);
    }
  }
  denetle("baska anahtarla dogrulama", g + satir, kImzaTutmuyor, ikinci());
}

}  // namespace
}  // namespace kv
