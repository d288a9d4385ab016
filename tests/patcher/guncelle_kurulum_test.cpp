// Whole update runs against the test patch server: a fresh install, an
// up-to-date folder, a release that changes, adds and drops files, resumed
// downloads, and hostile release data that must not reach outside the folder.
#include <gtest/gtest.h>

#include <string>

#include "guncelle_ortami.hpp"
#include "patcher/yama.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::govde;
using Agac = std::map<std::string, std::string>;

// The match is anchored at position 0, so a line that merely contains `onek` further on is left
// out. The order of the log is kept, which lets callers compare order as well as content.
std::vector<std::string> baslayan(const std::vector<std::string>& satirlar, const char* onek) {
  std::vector<std::string> v;
  for (const auto& s : satirlar)
    if (s.rfind(onek, 0) == 0) v.push_back(s);
  return v;
}

// One entry for each kind of path a run has to handle: nested, empty, non-ASCII, mixed case, one
// that the next release drops, and one marked `true` that is installed once and then left to the
// player. The launcher must stay last, since the test below reads it through `dosyalar.back()`.
test::Yayin ilk_surum() {
  test::Yayin y;
  y.surum = "1.0.0";
  y.sira = 1;
  y.dosyalar = {
      {"Kovrax_Release.exe", govde(700000, 1)},
      {"veri/ui/ana.pck", govde(1300000, 2)},
      {"veri/bos.dat", ""},
      {"Türkçe klasör/ğüşiöç.txt", "merhaba"},
      {"a/B.txt", "bee"},
      {"eski/dusen.txt", "dusecek"},
      {"ayar/oyun.cfg", "varsayilan", true},
      {test::LAUNCHER, govde(200000, 3)},
  };
  return y;
}

// Three runs on one folder, each starting from what the previous one left, so the stages can't be
// reordered or split without rebuilding that state.
TEST(GuncelleUctanUca, KurulumGuncelKlasorVeYeniSurum) {
  test::GuncelleOrtami o;
  const Agac disari = o.disarisi();
  const test::Yayin r1 = ilk_surum();
  o.yayin->yayinla(r1);
  // The running launcher, which the release replaces.
  test::dosya_yaz(o.oyun / test::LAUNCHER, "calisan launcher");

  // Fresh install: everything is downloaded, the launcher first.
  EXPECT_EQ(o.yeni_yama().guncelle(), 0);
  // oyun_dosyalari() hides only the log and the state file, so a left-over ".yeni" download would
  // show up here as an extra entry.
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r1));
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r1));
  // The launcher is listed last in the release but expected first here; the rest follow release
  // order. The comparison is exact, so a new log line in a run needs a change here too.
  EXPECT_EQ(o.son_calisma(),
            (std::vector<std::string>{
                "indirildi: KvLauncher.exe", "indirildi: Kovrax_Release.exe",
                "indirildi: veri/ui/ana.pck",
                "aktarildi: veri/ui/ana.pck (tum dosya, 1300000 / 1300000 bayt)",
                "indirildi: veri/bos.dat", "indirildi: Türkçe klasör/ğüşiöç.txt",
                "indirildi: a/B.txt", "indirildi: eski/dusen.txt", "indirildi: ayar/oyun.cfg",
                "guncel: surum 1.0.0, sira 1, indirilen 8, launcher yenilendi"}));
  for (const auto& d : o.durumlar("indirme")) EXPECT_EQ(d.n, 8u) << "the ilk file is counted";
  EXPECT_EQ(o.durumlar().back().ham,
            "{\"t\":\"durum\",\"asama\":\"guncel\",\"mesaj\":\"Oyun güncel.\",\"yuzde\":100,"
            "\"i\":8,\"n\":8,\"dosya\":\"\",\"surum\":\"1.0.0\",\"launcher\":true}");
#ifndef _WIN32
  for (const auto& [yol, icerik] : test::yayin_agaci(r1)) {
    struct stat st;
    ASSERT_EQ(::stat((o.oyun / yol).c_str(), &st), 0) << yol;
    // Only the two programs are expected to be executable. The 07777 mask drops the file type but
    // keeps setuid, setgid and sticky, so those must be clear as well.
    const bool program = yol == test::LAUNCHER || yol == "Kovrax_Release.exe";
    EXPECT_EQ(st.st_mode & 07777, program ? 0755u : 0644u) << yol;
  }
#endif

  // Up to date: verified in full, nothing downloaded. The player's own
  // settings stay as they are.
  test::dosya_yaz(o.oyun / "ayar/oyun.cfg", "oyuncunun");
  // Only the recorded messages need clearing; son_calisma() finds the last run in the log by
  // itself.
  o.iletileri_sil();
  EXPECT_EQ(o.yeni_yama().guncelle(), 0);
  EXPECT_TRUE(o.durumlar("indirme").empty());
  EXPECT_EQ(o.son_calisma(), std::vector<std::string>{"guncel: surum 1.0.0, sira 1, indirilen 0"});
  // The maximum is checked, not the last value, so it doesn't matter which verification status
  // carries the 100.
  uint64_t en_yuksek = 0;
  for (const auto& d : o.durumlar("denetim")) en_yuksek = std::max(en_yuksek, d.yuzde);
  EXPECT_EQ(en_yuksek, 100u);
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "ayar/oyun.cfg"), "oyuncunun");

  // A new release changes, adds and drops files.
  test::Yayin r2;
  r2.surum = "1.1.0";
  r2.sira = 2;
  // Against the first release, the program's body changes, yeni/eklenen.bin is new, and
  // eski/dusen.txt and the launcher are no longer listed. The checks below use positions 0 and 5
  // of this list.
  r2.dosyalar = {
      {"Kovrax_Release.exe", govde(700001, 4)},
      {"veri/ui/ana.pck", govde(1300000, 2)},
      {"veri/bos.dat", ""},
      {"Türkçe klasör/ğüşiöç.txt", "merhaba"},
      {"a/b.txt", "bee"},  // the same path folded
      {"yeni/eklenen.bin", govde(100000, 5)},
      {"ayar/oyun.cfg", "yeni varsayilan", true},
  };
  o.yayin->yayinla(r2);
  o.iletileri_sil();
  // A case-sensitive file system holds a/b.txt beside a/B.txt, and the old
  // spelling goes once the new file is in place; elsewhere they are one file,
  // already correct.
  test::dosya_yaz(o.kum / "harf", "");
  const bool harf_duyarli = !fs::exists(o.kum / "HARF");
  // The probe lies outside the game folder, so leaving it would break the final comparison with
  // `disari`.
  fs::remove(o.kum / "harf");
  EXPECT_EQ(o.yeni_yama().guncelle(), 0);
  const std::vector<std::string> satirlar = o.son_calisma();
  // The order matters: a/B.txt comes before eski/dusen.txt, as in the sorted state file.
  std::vector<std::string> silinen = {"silindi: eski/dusen.txt"};
  if (harf_duyarli) silinen.insert(silinen.begin(), "silindi: a/B.txt");
  EXPECT_EQ(baslayan(satirlar, "silindi: "), silinen);
  // Two downloads are the changed program and the added file; a/b.txt is the third where case
  // matters.
  EXPECT_EQ(satirlar.back(),
            std::string("guncel: surum 1.1.0, sira 2, indirilen ") + (harf_duyarli ? "3" : "2"));
  // Not const, because operator[] is used below: a missing file reads as an empty string and fails
  // its comparison.
  Agac simdi = test::oyun_dosyalari(o.oyun);
  EXPECT_EQ(simdi.count("eski/dusen.txt"), 0u);
  EXPECT_TRUE(fs::is_directory(o.oyun / "eski")) << "emptied folders remain";
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "a/b.txt"), "bee");
  EXPECT_EQ(fs::exists(o.oyun / "a/B.txt"), !harf_duyarli);
  EXPECT_EQ(simdi[test::LAUNCHER], r1.dosyalar.back().icerik) << "the launcher is never deleted";
  EXPECT_EQ(simdi["Kovrax_Release.exe"], r2.dosyalar[0].icerik);
  EXPECT_EQ(simdi["yeni/eklenen.bin"], r2.dosyalar[5].icerik);
  EXPECT_EQ(simdi["ayar/oyun.cfg"], "oyuncunun");
  for (const auto& d : o.durumlar("indirme")) EXPECT_NE(d.dosya, "ayar/oyun.cfg");
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r2));
  EXPECT_EQ(o.disarisi(), disari);
}

TEST(GuncelleUctanUca, YarimKalanIndirmelerSurdurulur) {
  test::GuncelleOrtami o;
  test::Yayin r;
  r.dosyalar = {{"buyuk.bin", govde(600000, 6)}, {"alt/tam.bin", govde(300000, 7)}};
  o.yayin->yayinla(r);
  // A true prefix of the body, so appending the remaining 350000 bytes gives the right file.
  test::dosya_yaz(o.oyun / "buyuk.bin.yeni", r.dosyalar[0].icerik.substr(0, 250000));
  test::dosya_yaz(o.oyun / "alt/tam.bin.yeni", r.dosyalar[1].icerik);
  EXPECT_EQ(o.yeni_yama().guncelle(), 0);
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r));
  // Exactly one request, starting at the left-over's length; a restart from zero would add an
  // entry or change this one.
  EXPECT_EQ(o.araliklar(r.dosyalar[0].icerik), std::vector<std::string>{"bytes=250000-"});
  EXPECT_TRUE(o.govde_istekleri(r.dosyalar[1].icerik).empty())
      << "a complete, correct left-over is put in place without a request";
}

// Whatever the manifest or the state file name, nothing outside the game
// folder is created, written or deleted.
TEST(GuncelleUctanUca, OyunKlasoruDisinaCikilmaz) {
  test::GuncelleOrtami o;
  const Agac disari = o.disarisi();
  const std::string tanik = (o.disari / "tanik.txt").generic_string();
  const std::string govde_metni = "x";
  struct {
    const char* ad;
    std::vector<std::string> bildirim_satirlari;  // entries as written; empty: a clean release
    // A sequence number, then one path per line. The paths in the first case aren't in the
    // release, so they look like dropped files due for deletion.
    std::string durum_dosyasi;
    int sonuc;
  } durumlar[] = {
      {"durumda_disari_yollar",
       {},
       "1\n../disari/tanik.txt\n" + tanik + "\n..\\disari\\tanik.txt\na/../../disari/tanik.txt\n",
       0},
      {"bildirimde_ust_klasor", {"../disari/yeni.txt"}, "", 1},
      {"bildirimde_mutlak_yol", {(o.disari / "yeni.txt").generic_string()}, "", 1},
      {"bildirimde_ters_bolu", {"..\\disari\\yeni.txt"}, "", 1},
  };
  for (const auto& c : durumlar) {
    test::Yayin r;
    r.dosyalar = {{"a.txt", govde_metni}};
    std::string metin = test::YayinKurucu::bildirim_metni(r);
    const std::string ozet = test::YayinKurucu::ozet_metni(govde_metni);
    // The digest and the size of 1 match the real body, which leaves the path as the only thing
    // wrong with the entry.
    for (const auto& yol : c.bildirim_satirlari) metin += "dosya " + ozet + " 1 " + yol + "\n";
    o.yayin->govde_yaz(govde_metni);
    const test::BildirimBilgisi b = o.yayin->bildirim_yaz(metin);
    // The pointer is built from the altered manifest and then signed, so the run gets as far as
    // judging the paths.
    o.yayin->isaretci_yaz(o.yayin->imzala(test::YayinKurucu::isaretci_govdesi(r, b)));
    // Written in every case, as the cases share one folder and would otherwise inherit the state
    // of the run before.
    test::dosya_yaz(o.oyun / ".yama_durum", c.durum_dosyasi);
    EXPECT_EQ(o.yeni_yama().guncelle(), c.sonuc) << c.ad;
    EXPECT_EQ(o.disarisi(), disari) << c.ad;
    if (c.sonuc == 1) {
      // Pins the failure to the manifest; exit code 1 alone could also come from a failed
      // download.
      EXPECT_EQ(o.durumlar().back().mesaj.rfind("Bildirim reddedildi: ", 0), 0u) << c.ad;
    }
  }
}

}  // namespace
}  // namespace kv
