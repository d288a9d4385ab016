// Hostile release data through whole update runs: a pointer changed at every
// signed byte, rollback and replay of an older pointer, another release's
// manifest under the right name, manifests that name places the launcher must
// not write, a manifest of 16 MiB + 1, and a previous state file whose paths
// lead through links. Each refused run leaves the folder, the state file and
// everything around the game folder as they were, and fetches nothing after
// the refused piece.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "guncelle_ortami.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::govde;
using Agac = std::map<std::string, std::string>;

const std::string kTutmuyor =
    "Sürüm bilgisi reddedildi: IMZA TUTMUYOR: isaretci bu anahtarla imzalanmamis ya da "
    "degistirilmis";

// Two releases whose manifests have the same length (same sizes, same paths).
test::Yayin surum(unsigned n) {
  test::Yayin y;
  y.surum = std::to_string(n) + ".0.0";
  y.sira = n;
  y.dosyalar = {{"veri/a.bin", govde(30000, n)}, {"b.txt", "bee" + std::to_string(n)}};
  return y;
}

// A folder holding release `y` as a finished run leaves it.
void kur(test::GuncelleOrtami& o, const test::Yayin& y) {
  for (const auto& d : y.dosyalar) test::dosya_yaz(o.oyun / d.yol, d.icerik);
  test::dosya_yaz(o.oyun / ".yama_durum", test::durum_metni(y));
}

std::string son_mesaj(test::GuncelleOrtami& o) {
  auto d = o.durumlar();
  return d.empty() ? std::string() : d.back().mesaj;
}

TEST(DusmanYayin, HerImzaliBaytDegisinceCalismaReddedilir) {
  test::GuncelleOrtami o;
  const test::Yayin r1 = surum(1), r2 = surum(2);
  kur(o, r1);
  o.yayin->yayinla(r2);
  const Agac disari = o.disarisi(), once = test::agac(o.oyun);
  const fs::path son = o.yayin->kok() / "windows" / "son.txt";
  const std::string asil = test::dosya_icerigi(son);
  const size_t imzali = asil.rfind("imza ");
  ASSERT_NE(imzali, std::string::npos);

  Yama& y = o.yeni_yama();
  size_t denenen = 0;
  for (size_t i = 0; i < imzali; ++i) {
    for (unsigned char maske : {0x01, 0x80}) {
      std::string s = asil;
      s[i] = static_cast<char>(s[i] ^ maske);
      o.yayin->isaretci_yaz(s);
      ASSERT_EQ(y.guncelle(), 1) << "byte " << i;
      // The LF before the signature line is the line's own framing.
      EXPECT_EQ(son_mesaj(o), i + 1 == imzali
                                  ? "Sürüm bilgisi reddedildi: isaretcide imza satiri yok"
                                  : kTutmuyor)
          << "byte " << i;
      ++denenen;
    }
  }
  Agac sonra = test::agac(o.oyun);
  sonra.erase("launcher.log");
  EXPECT_EQ(sonra, once);
  EXPECT_EQ(o.disarisi(), disari);
  EXPECT_TRUE(test::istekler(o.sunucu_klasoru + "/windows/bildirim/").empty())
      << "nothing is fetched after a refused pointer";
  std::printf("dusman_yayin: %zu tampered pointer bytes\n", denenen);

  // The untouched pointer goes through: the refusals were the bytes' doing.
  o.yayin->isaretci_yaz(asil);
  EXPECT_EQ(y.guncelle(), 0);
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r2));
}

TEST(DusmanYayin, GeriDonusVeEskiIsaretcininTekrari) {
  test::GuncelleOrtami o;
  const test::Yayin r1 = surum(1), r2 = surum(2);
  const fs::path son = o.yayin->kok() / "windows" / "son.txt";
  o.yayin->yayinla(r1);
  ASSERT_EQ(o.yeni_yama().guncelle(), 0);
  const std::string eski = test::dosya_icerigi(son);
  const test::BildirimBilgisi b1{
      test::YayinKurucu::ozet_metni(test::YayinKurucu::bildirim_metni(r1)),
      test::YayinKurucu::bildirim_metni(r1).size()};
  o.yayin->yayinla(r2);
  ASSERT_EQ(o.yeni_yama().guncelle(), 0);
  const std::string guncel = test::dosya_icerigi(son);
  const Agac r2_agaci = test::yayin_agaci(r2);
  const std::string r2_durumu = test::durum_metni(r2);
  const Agac disari = o.disarisi();
  const std::string geri = "GERİYE DÖNÜŞ REDDEDİLDİ: sunucudaki sıra 1, bu kurulumda uygulanan 2";

  // A mirror that replays the older pointer, byte for byte as it was signed.
  o.yayin->isaretci_yaz(eski);
  EXPECT_EQ(o.yeni_yama().guncelle(), 1);
  EXPECT_EQ(son_mesaj(o), geri);

  // An older release signed afresh: the sequence alone decides.
  test::Yayin yeniden_imzali = r1;
  yeniden_imzali.zaman = "2099-01-01T00:00:00Z";
  o.yayin->isaretci_yaz(o.yayin->imzala(test::YayinKurucu::isaretci_govdesi(yeniden_imzali, b1)));
  EXPECT_EQ(o.yeni_yama().guncelle(), 1);
  EXPECT_EQ(son_mesaj(o), geri);
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), r2_agaci);
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), r2_durumu);

  // The current pointer replayed is the current release: verified, and a
  // damaged file is put right again.
  test::dosya_yaz(o.oyun / "b.txt", "bozuk");
  o.yayin->isaretci_yaz(guncel);
  EXPECT_EQ(o.yeni_yama().guncelle(), 0);
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), r2_agaci);
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), r2_durumu);
  EXPECT_EQ(o.disarisi(), disari);
}

TEST(DusmanYayin, BaskaYayininBildirimi) {
  test::GuncelleOrtami o;
  const test::Yayin r1 = surum(1), r2 = surum(2);
  kur(o, r1);
  const Agac disari = o.disarisi(), once = test::oyun_dosyalari(o.oyun);
  const std::string m1 = test::YayinKurucu::bildirim_metni(r1);
  const std::string m2 = test::YayinKurucu::bildirim_metni(r2);
  ASSERT_EQ(m1.size(), m2.size());
  struct {
    const char* ad;
    std::function<void()> hazirla;
    std::string hata;
  } durumlar[] = {
      // The right name (release 2's digest) holding release 1's manifest.
      {"dogru_adda_eski_bildirim",
       [&] {
         const test::BildirimBilgisi b2 = o.yayin->yayinla(r2);
         test::dosya_yaz(o.yayin->kok() / "windows" / "bildirim" / (b2.ozet + ".txt"), m1);
       },
       "Bildirim özeti imzalı sürüm bilgisiyle uyuşmuyor"},
      // A pointer for version 2 that names release 1's manifest.
      {"isaretci_eski_bildirimi_gosterir",
       [&] {
         o.yayin->yayinla(r2);
         const test::BildirimBilgisi b1 = o.yayin->bildirim_yaz(m1);
         o.yayin->isaretci_yaz(o.yayin->imzala(test::YayinKurucu::isaretci_govdesi(r2, b1)));
       },
       "Bildirimdeki sürüm, imzalı sürüm bilgisindekiyle aynı değil"},
  };
  for (const auto& c : durumlar) {
    c.hazirla();
    EXPECT_EQ(o.yeni_yama().guncelle(), 1) << c.ad;
    EXPECT_EQ(son_mesaj(o), c.hata) << c.ad;
    EXPECT_EQ(test::oyun_dosyalari(o.oyun), once) << c.ad;
    EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r1)) << c.ad;
  }
  EXPECT_EQ(o.disarisi(), disari);
  EXPECT_TRUE(test::istekler(o.sunucu_klasoru + "/dosya/").empty());
}

// Signed manifests that name what no release may install. The run refuses
// each before verifying or fetching anything.
TEST(DusmanYayin, YasakYollarDuzgunImzaliBildirimde) {
  test::GuncelleOrtami o;
  const test::Yayin r1 = surum(1);
  kur(o, r1);
  const Agac disari = o.disarisi(), once = test::oyun_dosyalari(o.oyun);
  const std::string ozet = test::YayinKurucu::ozet_metni("x");
  o.yayin->govde_yaz("x");
  auto dosya = [&](const std::string& yol) { return "dosya " + ozet + " 1 " + yol + "\n"; };
  auto ilk = [&](const std::string& yol) { return "ilk " + ozet + " 1 " + yol + "\n"; };
  const std::string satir = "Bildirim reddedildi: bildirim satiri gecersiz";
  const std::string ilk_red = "Bildirim reddedildi: 'ilk' satırı yalnız ayar dosyası olabilir: ";
  struct {
    const char* ad;
    std::string satirlar;
    std::string hata;
  } durumlar[] = {
      {"ayrilmis_con", dosya("con"), satir},
      {"ayrilmis_uzantili", dosya("veri/AUX.txt"), satir},
      {"ayrilmis_com1", dosya("COM1.dat"), satir},
      {"ayrilmis_klasor", dosya("lpt9/x.txt"), satir},
      {"nokta_bileseni", dosya("a/./b.txt"), satir},
      {"nokta_ile_biten", dosya("x."), satir},
      {"bosluk_ile_biten", dosya("klasor /x"), satir},
      {"surucu_harfi", dosya("C:/Windows/x.dll"), satir},
      {"unc", dosya("//sunucu/pay/x"), satir},
      {"akis_adi", dosya("a.txt:gizli"), satir},
      {"katli_ikiz", dosya("Veri/A.txt") + dosya("veri/a.TXT"),
       "Bildirim reddedildi: ayni yol iki kez: veri/a.TXT"},
      {"turkce_katli_ikiz", dosya("Ğ.txt") + dosya("ğ.txt"),
       "Bildirim reddedildi: ayni yol iki kez: ğ.txt"},
      {"ilk_ile_dosya_ikiz", ilk("ayar.cfg") + dosya("AYAR.CFG"),
       "Bildirim reddedildi: ayni yol iki kez: AYAR.CFG"},
      {"launcher_ilk", ilk(test::LAUNCHER), ilk_red + test::LAUNCHER},
      {"launcher_ilk_buyuk_harfle", ilk("KVLAUNCHER.EXE"), ilk_red + "KVLAUNCHER.EXE"},
      {"ilk_dll", ilk("bin/oyun.DLL"), ilk_red + "bin/oyun.DLL"},
  };
  test::Yayin r = surum(2);
  r.dosyalar = {{"iyi.txt", "x"}};
  for (const auto& c : durumlar) {
    const test::BildirimBilgisi b =
        o.yayin->bildirim_yaz(test::YayinKurucu::bildirim_metni(r) + c.satirlar);
    o.yayin->isaretci_yaz(o.yayin->imzala(test::YayinKurucu::isaretci_govdesi(r, b)));
    EXPECT_EQ(o.yeni_yama().guncelle(), 1) << c.ad;
    EXPECT_EQ(son_mesaj(o), c.hata) << c.ad;
    EXPECT_EQ(test::oyun_dosyalari(o.oyun), once) << c.ad;
  }

  // 16 MiB + 1: the signed size lets it through the fetch, the parser's cap
  // refuses it.
  std::string buyuk = test::YayinKurucu::bildirim_metni(r);
  buyuk.resize(16777217, 'x');
  const test::BildirimBilgisi b = o.yayin->bildirim_yaz(buyuk);
  o.yayin->isaretci_yaz(o.yayin->imzala(test::YayinKurucu::isaretci_govdesi(r, b)));
  EXPECT_EQ(o.yeni_yama().guncelle(), 1);
  EXPECT_EQ(son_mesaj(o), "Bildirim reddedildi: bildirim cok buyuk");

  EXPECT_EQ(test::oyun_dosyalari(o.oyun), once);
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r1));
  EXPECT_EQ(o.disarisi(), disari);
  EXPECT_TRUE(test::istekler(o.sunucu_klasoru + "/dosya/").empty());
}

// Under Wine a host link to a file (or a dangling one) looks like the file
// itself (or like nothing), and deleting it deletes its target; only links to
// folders show as reparse points, and std::filesystem of this runtime does not
// report links at all. Windows proper reports every link.
#ifdef _WIN32
constexpr bool kWineAltinda = true;
#else
constexpr bool kWineAltinda = false;
#endif

// A previous state file listing paths that lead through links: the deletion
// step removes only what lies below the game folder on a plain path.
TEST(DusmanYayin, OncekiDurumBaglantilardanGecmez) {
  const fs::path fikstur = test::baglanti_fiksturu();
  if (fikstur.empty()) GTEST_SKIP() << "no link fixture on this platform";
  test::GuncelleOrtami o(fikstur);
  test::dosya_yaz(o.oyun / "hedef_klasor" / "c.txt", "hedefteki");
  test::dosya_yaz(o.oyun / "eski.txt", "silinecek");
  std::string durum = "1\nbag_klasor/c.txt\ngercek/bag/c.txt\neski.txt\n";
  if (!kWineAltinda) durum += "bag_dosya\nbag_kopuk\n";
  // A link to the folder beside the game folder, where this platform can make one.
  std::error_code ec;
  fs::create_directory_symlink(o.disari, o.oyun / "disari_bag", ec);
  const bool disari_bagli = !ec && fs::is_symlink(o.oyun / "disari_bag");
  if (disari_bagli) durum += "disari_bag/tanik.txt\n";
  test::dosya_yaz(o.oyun / ".yama_durum", durum);
  const Agac disari = o.disarisi();

  test::Yayin r = surum(2);
  r.dosyalar = {{"a.txt", "yeni"}};
  o.yayin->yayinla(r);
  ASSERT_EQ(o.yeni_yama().guncelle(), 0) << son_mesaj(o);

  EXPECT_FALSE(fs::exists(o.oyun / "eski.txt")) << "a plain listed path is deleted";
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "hedef.txt"), "hedef");
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "hedef_klasor" / "c.txt"), "hedefteki");
  if (!kWineAltinda) {
    for (const char* bag : {"bag_dosya", "bag_klasor", "bag_kopuk", "gercek/bag"})
      EXPECT_TRUE(fs::is_symlink(o.oyun / bag)) << bag;
  }
  EXPECT_EQ(o.disarisi(), disari);
  std::vector<std::string> silinen;
  for (const auto& s : o.son_calisma())
    if (s.rfind("silindi: ", 0) == 0) silinen.push_back(s);
  EXPECT_EQ(silinen, std::vector<std::string>{"silindi: eski.txt"});
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r));
}

}  // namespace
}  // namespace kv
