// Every request of an update run against every fault of the test patch
// server: the pointer, the manifest, a body fetched whole and a body resumed
// from a partial ".yeni". Each cell runs a whole update from release 1 to
// release 2 with one request faulted and checks the result, the exact error
// text, the folder (unchanged, or advanced exactly as far as the run got),
// the state file, that a ".yeni" left behind only ever holds a prefix of the
// right bytes, and that nothing beside or above the game folder changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "guncelle_ortami.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::govde;
using Agac = std::map<std::string, std::string>;

constexpr char kB1[] = "veri/b1.bin";
constexpr char kB2[] = "veri/b2.bin";
constexpr size_t kB1Boyu = 40000;
constexpr size_t kB2Boyu = 300000;
constexpr size_t kB2Yarisi = kB2Boyu / 2;

test::Yayin surum1() {
  test::Yayin y;
  y.surum = "1.0.0";
  y.sira = 1;
  y.dosyalar = {{kB1, govde(kB1Boyu, 1)},
                {kB2, govde(kB2Boyu, 2)},
                {"sabit.txt", "aynen"},
                {"eski.txt", "dusecek"},
                {"ayar/oyun.cfg", "varsayilan", true}};
  return y;
}

test::Yayin surum2() {
  test::Yayin y;
  y.surum = "2.0.0";
  y.sira = 2;
  y.dosyalar = {{kB1, govde(kB1Boyu, 11)},
                {kB2, govde(kB2Boyu, 12)},
                {"sabit.txt", "aynen"},
                {"yeni/c.txt", "eklenen"},
                {"ayar/oyun.cfg", "varsayilan", true}};
  return y;
}

// The requests of a run, in the order the run makes them.
enum class Istek { isaretci, bildirim, govde, devam };
const Istek kIstekler[] = {Istek::isaretci, Istek::bildirim, Istek::govde, Istek::devam};
const char* ad(Istek i) {
  switch (i) {
    case Istek::isaretci:
      return "isaretci";
    case Istek::bildirim:
      return "bildirim";
    case Istek::govde:
      return "govde";
    case Istek::devam:
      return "devam";
  }
  return "";
}

// How the served file is changed, for the faults that are the file's own.
enum class Kurcala { yok, bir_bayt_fazla, bir_bayt_eksik, bayt_degisik };

// One fault and what each request makes of it. A text: the run fails with
// exactly it ("(kod #)" stands for any platform code); "": the run succeeds.
struct Ariza {
  const char* ad;
  std::string kural;  // fault rules for that request alone; empty: none
  Kurcala kurcala;
  std::string beklenen[4];
};

const std::string kUlasilamadi = "Yama sunucusuna ulaşılamadı: ";
const std::string kBildirimYok = "Sürüm bildirimi indirilemedi: ";
const std::string kIsaretciRed = "Sürüm bilgisi reddedildi: ";
std::string indirilemedi(const char* yol, const std::string& neden) {
  return std::string("İndirilemedi: ") + yol + " (" + neden + ")";
}
std::string devam_yok(int durum) {
  return "sunucu devam istegini karsilamadi (HTTP " + std::to_string(durum) + ")";
}
// The same reason for all four requests (the resumed one with its own status rule).
Ariza her_istekte(const char* ad, std::string kural, const std::string& neden,
                  const std::string& devam_nedeni) {
  return {ad,
          std::move(kural),
          Kurcala::yok,
          {kUlasilamadi + neden, kBildirimYok + neden, indirilemedi(kB1, neden),
           indirilemedi(kB2, devam_nedeni)}};
}
Ariza yalniz_ilk_ikisinde(const char* ad, std::string kural, const std::string& neden) {
  return {ad, std::move(kural), Kurcala::yok, {kUlasilamadi + neden, kBildirimYok + neden, "", ""}};
}
Ariza zararsiz(const char* ad, std::string kural) {
  return {ad, std::move(kural), Kurcala::yok, {"", "", "", ""}};
}

std::vector<Ariza> arizalar() {
  const std::string kesildi = "indirme kesildi (kod #)";
  const std::string tutmuyor =
      "IMZA TUTMUYOR: isaretci bu anahtarla imzalanmamis ya da degistirilmis";
  return {
      her_istekte("durum_404", "durum=404", "HTTP 404", devam_yok(404)),
      her_istekte("durum_500", "durum=500", "HTTP 500", devam_yok(500)),
      her_istekte("durum_416", "durum=416", "HTTP 416", devam_yok(416)),
      // Redirects are never followed, not even to the right file.
      her_istekte("yonlendirme_301", "durum=301", "HTTP 301", devam_yok(301)),
      her_istekte("yonlendirme_302", "yonlendir", "HTTP 302", devam_yok(302)),
      her_istekte("sifirlama", "sifirla=100", kesildi, kesildi),
      her_istekte("erken_kapanma", "kes=100", kesildi, kesildi),
      her_istekte("basliktan_sonra_kapanma", "kes=0", kesildi, kesildi),
      // A body is retried, the pointer and the manifest are not.
      yalniz_ilk_ikisinde("bir_kez_503", "durum=503,ilk=1", "HTTP 503"),
      yalniz_ilk_ikisinde("iki_kez_sifirlama", "sifirla=100,ilk=2", kesildi),
      yalniz_ilk_ikisinde("iki_kez_erken_kapanma", "kes=100,ilk=2", kesildi),
      zararsiz("yanit_oncesi_bekleme", "bekle=1500"),
      zararsiz("govde_ortasinda_bekleme", "bekle=1500,bekle_bayt=50"),
      zararsiz("yavas", "yavas=2"),
      zararsiz("duyurulandan_fazla_bayt", "fazla=100"),
      // Range ignored: the resumed body starts again from byte 0.
      zararsiz("aralik_yok_sayilir", "tam"),
      {"content_range_yok",
       "araliksiz",
       Kurcala::yok,
       {"", "", "", indirilemedi(kB2, devam_yok(206))}},
      {"content_range_kaymis",
       "aralik_kay=1",
       Kurcala::yok,
       {"", "", "", indirilemedi(kB2, devam_yok(206))}},
      {"dosya_bir_bayt_uzun",
       "",
       Kurcala::bir_bayt_fazla,
       {kIsaretciRed + "isaretcide imza satiri yok", kBildirimYok + "yanit beklenenden buyuk",
        std::string("ÖZET TUTMUYOR (beklenenden büyük): ") + kB1,
        std::string("ÖZET TUTMUYOR (beklenenden büyük): ") + kB2}},
      {"dosya_bir_bayt_kisa",
       "",
       Kurcala::bir_bayt_eksik,
       {kIsaretciRed + "isaretcide imza satiri yok",
        "Bildirim özeti imzalı sürüm bilgisiyle uyuşmuyor", indirilemedi(kB1, devam_yok(416)),
        indirilemedi(kB2, devam_yok(416))}},
      {"dosya_ayni_boy_baska_bayt",
       "",
       Kurcala::bayt_degisik,
       {kIsaretciRed + tutmuyor, "Bildirim özeti imzalı sürüm bilgisiyle uyuşmuyor",
        std::string("ÖZET TUTMUYOR: ") + kB1 +
            " (indirilen dosya bildirimdekiyle aynı değil; yerine konmadı)",
        std::string("ÖZET TUTMUYOR: ") + kB2 +
            " (indirilen dosya bildirimdekiyle aynı değil; yerine konmadı)"}},
  };
}

// The folder of release 1 as the run finds it: its files, the player's own
// settings, a running launcher that no release lists, the state file, and
// the first half of release 2's b2 left by an earlier run.
void surum1_kur(test::GuncelleOrtami& o, const test::Yayin& r1, const test::Yayin& r2) {
  for (const auto& d : r1.dosyalar) test::dosya_yaz(o.oyun / d.yol, d.icerik);
  test::dosya_yaz(o.oyun / "ayar/oyun.cfg", "oyuncunun");
  test::dosya_yaz(o.oyun / test::LAUNCHER, "calisan launcher");
  test::dosya_yaz(o.oyun / ".yama_durum", test::durum_metni(r1));
  test::dosya_yaz(o.oyun / (std::string(kB2) + ".yeni"),
                  r2.dosyalar[1].icerik.substr(0, kB2Yarisi));
}

// The files once a run got this far: release 1, with release 2's bodies in
// place up to (not including) the failing one, or all of release 2 when the
// run succeeded. ".yeni" files are left out (checked apart).
Agac beklenen_agac(const test::Yayin& r1, const test::Yayin& r2, int yerinde, bool bitti) {
  Agac a;
  const test::Yayin& taban = bitti ? r2 : r1;
  for (const auto& d : taban.dosyalar) a[d.yol] = d.icerik;
  for (int i = 0; i < yerinde && !bitti; ++i) a[r2.dosyalar[i].yol] = r2.dosyalar[i].icerik;
  a["ayar/oyun.cfg"] = "oyuncunun";
  a[test::LAUNCHER] = "calisan launcher";
  return a;
}

std::string kodsuz(const std::string& s) {
  static const std::regex kod("\\(kod [0-9]+\\)");
  return std::regex_replace(s, kod, "(kod #)");
}

TEST(DusmanSunucu, HerIstekHerAriza) {
  const test::Yayin r1 = surum1(), r2 = surum2();
  size_t hucre = 0;
  for (const Ariza& a : arizalar()) {
    for (int sutun = 0; sutun < 4; ++sutun) {
      const Istek istek = kIstekler[sutun];
      const std::string ad_ = std::string(a.ad) + "/" + ad(istek);
      SCOPED_TRACE(ad_);
      test::GuncelleOrtami o;
      const Agac disari = o.disarisi();
      surum1_kur(o, r1, r2);
      const test::BildirimBilgisi b = o.yayin->yayinla(r2);

      std::string yalniz;
      fs::path sunulan;
      switch (istek) {
        case Istek::isaretci:
          yalniz = "son.txt";
          sunulan = o.yayin->kok() / "windows" / "son.txt";
          break;
        case Istek::bildirim:
          yalniz = "bildirim";
          sunulan = o.yayin->kok() / "windows" / "bildirim" / (b.ozet + ".txt");
          break;
        case Istek::govde:
        case Istek::devam: {
          const std::string& icerik = r2.dosyalar[istek == Istek::govde ? 0 : 1].icerik;
          yalniz = test::YayinKurucu::ozet_metni(icerik);
          sunulan = o.govde_yolu(icerik);
          break;
        }
      }
      if (a.kurcala != Kurcala::yok) {
        std::string s = test::dosya_icerigi(sunulan);
        if (a.kurcala == Kurcala::bir_bayt_fazla) s += "x";
        if (a.kurcala == Kurcala::bir_bayt_eksik) s.pop_back();
        if (a.kurcala == Kurcala::bayt_degisik) {
          // A signed byte of the pointer; a byte of the resumed body's second
          // half, which is the part the server sends.
          const size_t i = istek == Istek::isaretci ? 20 : s.size() * 2 / 3;
          s[i] = static_cast<char>(s[i] ^ 1);
        }
        test::dosya_yaz(sunulan, s);
      }

      const std::string kurallar = a.kural.empty() ? "" : a.kural + ",yalniz=" + yalniz;
      const int sonuc = o.yeni_yama(kurallar).guncelle();
      const std::string& beklenen = a.beklenen[sutun];
      ++hucre;
      EXPECT_EQ(sonuc, beklenen.empty() ? 0 : 1);
      if (!beklenen.empty()) {
        ASSERT_FALSE(o.durumlar().empty());
        EXPECT_EQ(o.durumlar().back().asama, "hata");
        EXPECT_EQ(kodsuz(o.durumlar().back().mesaj), beklenen);
        ASSERT_FALSE(o.son_calisma().empty());
        EXPECT_EQ(kodsuz(o.son_calisma().back()), "HATA: " + beklenen);
      }

      // The folder: release 2's bodies in place up to the failing request.
      const bool bitti = sonuc == 0;
      const int yerinde = istek == Istek::devam ? 1 : 0;
      Agac dosyalar = test::oyun_dosyalari(o.oyun);
      Agac yeniler;
      for (auto g = dosyalar.begin(); g != dosyalar.end();) {
        if (g->first.size() > 5 && g->first.ends_with(".yeni")) {
          yeniler.insert(*g);
          g = dosyalar.erase(g);
        } else {
          ++g;
        }
      }
      EXPECT_EQ(dosyalar, beklenen_agac(r1, r2, yerinde, bitti));
      const Agac r2_agaci = test::yayin_agaci(r2);
      for (const auto& [yol, icerik] : yeniler) {
        const std::string hedef = yol.substr(0, yol.size() - 5);
        ASSERT_TRUE(r2_agaci.count(hedef)) << yol;
        EXPECT_EQ(r2_agaci.at(hedef).compare(0, icerik.size(), icerik), 0)
            << yol << " holds other bytes than the start of the release's file";
        EXPECT_FALSE(bitti) << yol << " left after a successful run";
      }
      EXPECT_FALSE(fs::exists(o.oyun / ".yama_durum.tmp"));
      EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(bitti ? r2 : r1));
      EXPECT_EQ(o.disarisi(), disari);

      // A server that ignores Range: the resumed body is fetched again from 0.
      if (a.kural == "tam" && istek == Istek::devam) {
        EXPECT_EQ(o.araliklar(r2.dosyalar[1].icerik),
                  (std::vector<std::string>{"bytes=" + std::to_string(kB2Yarisi) + "-", ""}));
      }
    }
  }
  std::printf("dusman_sunucu: %zu cells\n", hucre);
}

}  // namespace
}  // namespace kv
