// The run's second half on an accepted manifest: verification, download
// order, deletion of the previous release's paths, the state file and
// completion.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "guncelle_ortami.hpp"
#include "patcher/yama.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::girdi;
using test::govde;

// The path as the manifest spells it follows this text directly, both in the log line and in the
// status message.
const char BEKLENMEYEN[] = "Kurulum klasöründe beklenmeyen bağlantı ya da klasör: ";

// What the first half leaves behind once it accepted a manifest.
void kabul_et(Yama& y, std::vector<Dosya> dosyalar, const std::string& surum) {
  y.surum = surum;
  y.dosyalar = std::move(dosyalar);
  // The count takes in ilk entries while the byte total leaves them out: with one plain and one
  // ilk entry, dosya_adedi is 2 and toplam_bayt is the plain entry's size.
  y.dosya_adedi = y.dosyalar.size();
  y.toplam_bayt = 0;
  for (const auto& d : y.dosyalar)
    if (!d.ilk) y.toplam_bayt += d.boyut;
}

// rfind with position 0 can match only at the start of the line, so this is a prefix test. The
// lines keep their logged order.
std::vector<std::string> baslayan(const std::vector<std::string>& satirlar, const char* onek) {
  std::vector<std::string> v;
  for (const auto& s : satirlar)
    if (s.rfind(onek, 0) == 0) v.push_back(s);
  return v;
}

// Under Wine a host link to a file (or a dangling one) looks like the file
// itself (or like nothing), and deleting it deletes its target; only links to
// folders show as reparse points. Windows proper reports every link.
#ifdef _WIN32
constexpr bool WINE_DOSYA_BAGLANTISI_GORMEZ = true;
#else
// With this false, the cases on bag_dosya and bag_kopuk run as well.
constexpr bool WINE_DOSYA_BAGLANTISI_GORMEZ = false;
#endif

// The link fixture made on the host (see baglanti_kur.sh), emptied of what an
// earlier case left in it.
fs::path baglanti_klasoru() {
  // An empty path means the fixture is not available, and callers have to check for it before
  // using the folder.
  fs::path k = test::ortam_yolu("KV_BAGLANTI_FIKSTURU");
  if (k.empty()) return k;
  // Only these top-level names survive the cleaning. A new fixture entry must be added here, or
  // the first call deletes it.
  const std::set<std::string> fikstur = {"hedef.txt",  "hedef_klasor", "bag_dosya",
                                         "bag_klasor", "bag_kopuk",    "gercek"};
  for (const auto& g : fs::directory_iterator(k))
    if (fikstur.count(g.path().filename().string()) == 0) fs::remove_all(g.path());
  // Whatever was put into the folder the links lead to is cleared as well, since the tests check
  // this place for writes made through a link.
  for (const auto& g : fs::directory_iterator(k / "hedef_klasor" / "b")) fs::remove_all(g.path());
  return k;
}

TEST(Senkron, OncekiSurumunDosyalariniSiler) {
  const fs::path k = baglanti_klasoru();
  if (k.empty()) GTEST_SKIP() << "KV_BAGLANTI_FIKSTURU is not set (run through CTest)";
  test::GuncelleOrtami o(k);
  // The witness stands beside the game folder, where "../senkron_tanik.txt" in the previous list
  // points. It must survive.
  const fs::path tanik = k.parent_path() / "senkron_tanik.txt";
  test::dosya_yaz(tanik, "dokunulmaz");
  // Each file holds its own path as content, which lets the later loop check survivors without a
  // table of contents.
  for (const char* p : {"eski.txt", "alt/dusen.txt", "KvLauncher.exe", "a/B.txt",
                        "hedef_klasor/b/x.txt", "oyuncunun.txt"})
    test::dosya_yaz(k / p, p);
  test::dosya_yaz(k / "ayar.cfg", "oyuncunun ayari");
  // The body of a/b.txt is the text "a/B.txt", the same as the old file's content. Where case is
  // ignored the file is thus already right; elsewhere it has to be downloaded.
  o.yayin->govde_yaz("a/B.txt");

  Yama& y = o.yeni_yama();
  kabul_et(y, {girdi("a/b.txt", "a/B.txt"), girdi("ayar.cfg", "varsayilan", true)}, "2.0");
  // Only eski.txt and alt/dusen.txt may be deleted everywhere. The others each have a reason to
  // stay or be passed over: absent, the launcher in two spellings, still listed, reached through a
  // link, a folder, or outside the game folder. None of them may stop the run or log a deletion.
  std::set<std::string> onceki = {"eski.txt",       "alt/dusen.txt",       "yok.txt",
                                  "KvLauncher.exe", "KVLAUNCHER.EXE",      "a/B.txt",
                                  "ayar.cfg",       "bag_klasor/b/x.txt",  "gercek/bag/b/x.txt",
                                  "hedef_klasor",   "../senkron_tanik.txt"};
  if (!WINE_DOSYA_BAGLANTISI_GORMEZ) onceki.insert("bag_dosya");
  // Finds out how the disk treats case: if "harf" is also found as "HARF", case is ignored. The
  // build platform alone does not settle this.
  test::dosya_yaz(k / "harf", "");
  const bool harf_duyarli = !fs::exists(k / "HARF");
  fs::remove(k / "harf");
  // esitle returns 0 when the run ends up to date, 1 on an error and 2 when it was stopped.
  EXPECT_EQ(y.esitle(5, onceki), 0);

  // Where names are case-sensitive the old spelling a/B.txt is a file of its
  // own and goes; elsewhere it is the new file itself.
  std::vector<std::string> silinen = {"silindi: alt/dusen.txt", "silindi: eski.txt"};
  // Inserted at the front because deletions are expected in byte order, and '/' in "a/B.txt" sorts
  // before 'l' in "alt/dusen.txt".
  if (harf_duyarli) silinen.insert(silinen.begin(), "silindi: a/B.txt");
  EXPECT_EQ(baslayan(o.satirlar(), "silindi: "), silinen);
  EXPECT_FALSE(fs::exists(k / "eski.txt"));
  EXPECT_FALSE(fs::exists(k / "alt/dusen.txt"));
  EXPECT_TRUE(fs::is_directory(k / "alt")) << "emptied folders remain";
  // Where case is ignored, this name finds the new a/b.txt, so it must still exist there.
  EXPECT_EQ(fs::exists(k / "a/B.txt"), !harf_duyarli);
  EXPECT_EQ(test::dosya_icerigi(k / "a/b.txt"), "a/B.txt");
  for (const char* p : {"KvLauncher.exe", "hedef_klasor/b/x.txt", "oyuncunun.txt"})
    EXPECT_EQ(test::dosya_icerigi(k / p), p) << p;
  if (!WINE_DOSYA_BAGLANTISI_GORMEZ) {
    EXPECT_TRUE(fs::is_symlink(k / "bag_dosya"));
  }
  EXPECT_EQ(test::dosya_icerigi(k / "hedef.txt"), "hedef");
  EXPECT_EQ(test::dosya_icerigi(tanik), "dokunulmaz");
  EXPECT_EQ(test::dosya_icerigi(k / "ayar.cfg"), "oyuncunun ayari")
      << "an ilk file is the player's";

  // ayar.cfg is ilk and is left out of the state file, so a later release that drops it does not
  // find it among the paths to delete.
  EXPECT_EQ(test::dosya_icerigi(k / ".yama_durum"), "5\na/b.txt\n");
  EXPECT_TRUE(y.guncel.load());
  const test::Durum son = o.durumlar().back();
  EXPECT_EQ(son.asama, "guncel");
  EXPECT_EQ(son.mesaj, test::GUNCEL_ILETISI);
  EXPECT_EQ(son.yuzde, 100u);
  EXPECT_EQ(son.dosya, "");
  EXPECT_EQ(son.surum, "2.0");
  EXPECT_FALSE(son.launcher);
}

TEST(Senkron, BosBildirimLauncherDisindaHepsiniSiler) {
  test::GuncelleOrtami o;
  for (const char* p : {"a.txt", "b/c.txt", "KvLauncher.exe"}) test::dosya_yaz(o.oyun / p, p);
  Yama& y = o.yeni_yama();
  kabul_et(y, {}, "0");
  EXPECT_EQ(y.esitle(7, {"a.txt", "b/c.txt", "KvLauncher.exe"}), 0);
  // The launcher stays although the previous list names it and the manifest does not. The map does
  // not include .yama_durum, which is checked separately.
  EXPECT_EQ(test::oyun_dosyalari(o.oyun),
            (std::map<std::string, std::string>{{"KvLauncher.exe", "KvLauncher.exe"}}));
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), "7\n");
  EXPECT_EQ(o.satirlar().back(), "guncel: surum 0, sira 7, indirilen 0");
}

TEST(Senkron, LauncherOnceIndirilirVeYenilendigiBildirilir) {
  test::GuncelleOrtami o;
  const std::string x = govde(300000, 1), ayar = "varsayilan=1\n", z = govde(5000, 2),
                    launcher = govde(400000, 3);
  for (const auto* s : {&x, &ayar, &z, &launcher}) o.yayin->govde_yaz(*s);
  test::dosya_yaz(o.oyun / "x.txt", "eski x");
  test::dosya_yaz(o.oyun / test::LAUNCHER, "eski launcher");
  Yama& y = o.yeni_yama();
  // The launcher is third in the manifest but must be downloaded first; the rest keep manifest
  // order. ayar.cfg is ilk and absent, so it is fetched too, making four downloads.
  kabul_et(y,
           {girdi("x.txt", x), girdi("ayar.cfg", ayar, true), girdi(test::LAUNCHER, launcher),
            girdi("y/z.txt", z)},
           "3.0");
  EXPECT_EQ(y.esitle(3, {}), 0);

  EXPECT_EQ(o.satirlar(), (std::vector<std::string>{
                              "indirildi: KvLauncher.exe", "indirildi: x.txt",
                              "indirildi: ayar.cfg", "indirildi: y/z.txt",
                              "guncel: surum 3.0, sira 3, indirilen 4, launcher yenilendi"}));
  std::vector<std::pair<uint64_t, std::string>> sira;
  uint64_t yuzde = 0;
  for (const auto& d : o.durumlar("indirme")) {
    EXPECT_EQ(d.n, 4u);
    EXPECT_GE(d.yuzde, yuzde) << "the download percentage runs across all files";
    yuzde = d.yuzde;
    // A file can send several progress messages, so a pair is added only when the index changes.
    // This leaves one pair for each file, in download order.
    if (sira.empty() || sira.back().first != d.i) sira.push_back({d.i, d.dosya});
  }
  EXPECT_EQ(sira, (std::vector<std::pair<uint64_t, std::string>>{
                      {1, "KvLauncher.exe"}, {2, "x.txt"}, {3, "ayar.cfg"}, {4, "y/z.txt"}}));
  EXPECT_EQ(yuzde, 100u);
  EXPECT_TRUE(o.durumlar().back().launcher);
  EXPECT_EQ(test::oyun_dosyalari(o.oyun),
            (std::map<std::string, std::string>{
                {"KvLauncher.exe", launcher}, {"ayar.cfg", ayar}, {"x.txt", x}, {"y/z.txt", z}}));
  // Sorted by bytes, with the upper-case K ahead of x, and without the ilk file.
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), "3\nKvLauncher.exe\nx.txt\ny/z.txt\n");

  // A later run of the same process still reports the replaced launcher.
  o.iletileri_sil();
  // The previous paths are those the first run wrote to the state file. Everything already
  // matches, so there is no download message, yet the launcher flag is still set on the same Yama
  // object.
  EXPECT_EQ(y.esitle(3, {"KvLauncher.exe", "x.txt", "y/z.txt"}), 0);
  EXPECT_EQ(o.satirlar().back(), "guncel: surum 3.0, sira 3, indirilen 0, launcher yenilendi");
  EXPECT_TRUE(o.durumlar("indirme").empty());
  EXPECT_TRUE(o.durumlar().back().launcher);
}

TEST(Senkron, DenetimdeDurdurma) {
  test::GuncelleOrtami o;
  // a.bin is missing, b.bin is right and c.bin is 2 MiB. The stop is requested from inside the
  // message that announces c.bin, the third entry, so d is never announced.
  const std::string b = govde(100, 4), c = govde(2 * 1048576, 5);
  test::dosya_yaz(o.oyun / "b.bin", b);
  test::dosya_yaz(o.oyun / "c.bin", c);
  test::dosya_yaz(o.oyun / ".yama_durum", "1\neski\n");
  Yama& y = o.yeni_yama();
  kabul_et(y, {girdi("a.bin", "eksik"), girdi("b.bin", b), girdi("c.bin", c), girdi("d", "d")},
           "2");
  o.ileti_kancasi = [&](const std::string& m) {
    if (test::durum_coz(m).i == 3) y.durdur.exchange(true);
  };
  EXPECT_EQ(y.esitle(2, {"eski"}), 2);
  const auto durumlar = o.durumlar();
  ASSERT_FALSE(durumlar.empty());
  EXPECT_EQ(durumlar.back().asama, "denetim") << "no final status after a stop";
  EXPECT_EQ(durumlar.back().i, 3u);
  EXPECT_FALSE(y.guncel.load());
  // The old state file stays, so the previous release's paths are still known to the next run.
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), "1\neski\n");
  // The missing a.bin was met first, but downloads begin only after the whole list has been
  // checked.
  EXPECT_FALSE(fs::exists(o.oyun / "a.bin")) << "nothing is downloaded before the stop";
  EXPECT_FALSE(fs::exists(o.oyun / "launcher.log"));
}

TEST(Senkron, BeklenmeyenBaglantiVeKlasor) {
  const fs::path k = baglanti_klasoru();
  if (k.empty()) GTEST_SKIP() << "KV_BAGLANTI_FIKSTURU is not set (run through CTest)";
  // In turn: a path through a linked folder, a link deeper inside a real folder, a folder where a
  // file belongs, and a file where a folder is needed. A dangling link is added where it can be
  // seen.
  std::vector<const char*> durumlar = {"bag_klasor/b/x.txt", "gercek/bag/b/x.txt", "hedef_klasor",
                                       "hedef.txt/alt"};
  if (!WINE_DOSYA_BAGLANTISI_GORMEZ) durumlar.push_back("bag_kopuk");
  for (const char* yol : durumlar) {
    // The cases share one folder, so leftovers such as the log are cleared before the next
    // environment is set up.
    baglanti_klasoru();
    test::GuncelleOrtami o(k);
    Yama& y = o.yeni_yama();
    // a.txt could be downloaded without trouble. That it is still missing afterwards shows that
    // the bad path ends the run before any download.
    o.yayin->govde_yaz("a");
    kabul_et(y, {girdi("a.txt", "a"), girdi(yol, "x")}, "1");
    EXPECT_EQ(y.esitle(1, {}), 1) << yol;
    EXPECT_EQ(o.satirlar(), std::vector<std::string>{std::string("HATA: ") + BEKLENMEYEN + yol})
        << yol;
    EXPECT_EQ(o.durumlar().back().asama, "hata") << yol;
    EXPECT_EQ(o.durumlar().back().mesaj, BEKLENMEYEN + std::string(yol)) << yol;
    EXPECT_FALSE(fs::exists(k / "a.txt")) << yol;
    EXPECT_FALSE(fs::exists(k / ".yama_durum")) << yol;
    EXPECT_TRUE(fs::is_empty(k / "hedef_klasor" / "b")) << yol;
  }
}

// What stands where a new file or folder goes is removed first when it is
// only the previous release's files that this one no longer lists; a partial
// download of a dropped file goes with it.
TEST(Senkron, OncekiSurumunEngeliKaldirilir) {
  using Agac = std::map<std::string, std::string>;
  // once and sonra are the file trees before and after the run, and surum lists the new manifest
  // as path and content. Deletions made before an error are not undone: with the player's file in
  // docs, docs/manual.txt is already gone when the run fails with 1. In the last case
  // yarim.bin.yeni is removed without a log line, because yarim.bin itself was not there.
  struct {
    const char* ad;
    std::set<std::string> onceki;
    Agac once;
    std::vector<std::pair<std::string, std::string>> surum;
    int sonuc;
    Agac sonra;
    std::vector<std::string> satirlar;
  } durumlar[] = {
      {"folder becomes a file",
       {"docs/manual.txt", "docs/alt/b.txt"},
       {{"docs/manual.txt", "m"}, {"docs/alt/b.txt", "b"}},
       {{"docs", "dosya"}},
       0,
       {{"docs", "dosya"}},
       {"silindi: docs/alt/b.txt", "silindi: docs/manual.txt", "indirildi: docs",
        "guncel: surum 2, sira 2, indirilen 1"}},
      {"file becomes a folder",
       {"x", "z.txt"},
       {{"x", "eski"}, {"z.txt", "z"}},
       {{"x/y", "yeni"}, {"z.txt", "z"}},
       0,
       {{"x/y", "yeni"}, {"z.txt", "z"}},
       {"silindi: x", "indirildi: x/y", "guncel: surum 2, sira 2, indirilen 1"}},
      {"the player's own file in the folder",
       {"docs/manual.txt"},
       {{"docs/manual.txt", "m"}, {"docs/oyuncunun.txt", "o"}},
       {{"docs", "dosya"}},
       1,
       {{"docs/oyuncunun.txt", "o"}},
       {"silindi: docs/manual.txt",
        "HATA: Kurulum klasöründe beklenmeyen bağlantı ya da klasör: docs"}},
      {"a folder no state file lists",
       {},
       {{"docs/manual.txt", "m"}},
       {{"docs", "dosya"}},
       1,
       {{"docs/manual.txt", "m"}},
       {"HATA: Kurulum klasöründe beklenmeyen bağlantı ya da klasör: docs"}},
      {"a partial download of a dropped file",
       {"dusen.bin", "yarim.bin"},
       {{"dusen.bin", "d"}, {"dusen.bin.yeni", "yar"}, {"yarim.bin.yeni", "ya"}},
       {},
       0,
       {},
       {"silindi: dusen.bin", "guncel: surum 2, sira 2, indirilen 0"}},
  };
  for (const auto& c : durumlar) {
    test::GuncelleOrtami o;
    for (const auto& [yol, icerik] : c.once) test::dosya_yaz(o.oyun / yol, icerik);
    std::vector<Dosya> dosyalar;
    for (const auto& [yol, icerik] : c.surum) {
      // Every body is published, even one already on disk such as z.txt, so "indirilen 1" shows
      // that the matching file was not fetched again.
      o.yayin->govde_yaz(icerik);
      dosyalar.push_back(girdi(yol, icerik));
    }
    Yama& y = o.yeni_yama();
    kabul_et(y, dosyalar, "2");
    EXPECT_EQ(y.esitle(2, c.onceki), c.sonuc) << c.ad;
    EXPECT_EQ(test::oyun_dosyalari(o.oyun), c.sonra) << c.ad;
    EXPECT_EQ(o.satirlar(), c.satirlar) << c.ad;
  }

  // A link that stands there is refused, and nothing is deleted through it.
  const fs::path k = baglanti_klasoru();
  // A plain return, not a skip, because the table above has already run and its result should
  // stand.
  if (k.empty()) return;
  test::dosya_yaz(k / "hedef_klasor" / "b" / "x.txt", "dokunulmaz");
  test::GuncelleOrtami o(k);
  o.yayin->govde_yaz("dosya");
  Yama& y = o.yeni_yama();
  kabul_et(y, {girdi("bag_klasor", "dosya")}, "2");
  // The previous list names a file behind the link. Clearing the way for the new bag_klasor must
  // not follow the link to delete it.
  EXPECT_EQ(y.esitle(2, {"bag_klasor/b/x.txt"}), 1);
  EXPECT_EQ(o.satirlar(),
            std::vector<std::string>{std::string("HATA: ") + BEKLENMEYEN + "bag_klasor"});
  EXPECT_EQ(test::dosya_icerigi(k / "hedef_klasor" / "b" / "x.txt"), "dokunulmaz");
  EXPECT_EQ(platform::tur(test::u16(k / "bag_klasor")), platform::Tur::baglanti);
}

TEST(Senkron, DurumDosyasiYazilamaz) {
  test::GuncelleOrtami o;
  // A folder with something in it holds the temporary's name, so the state file cannot be written.
  // The manifest is empty, which leaves that write as the step that fails, and guncel must stay
  // false.
  fs::create_directories(o.oyun / ".yama_durum.tmp" / "ic");
  Yama& y = o.yeni_yama();
  kabul_et(y, {}, "1");
  EXPECT_EQ(y.esitle(1, {}), 1);
  EXPECT_FALSE(y.guncel.load());
  EXPECT_EQ(o.satirlar(),
            std::vector<std::string>{"HATA: Durum dosyası yazılamadı (klasöre yazma izni yok)"});
  EXPECT_EQ(o.durumlar().back().asama, "hata");
}

}  // namespace
}  // namespace kv
