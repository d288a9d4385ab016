// Download and replacement of one entry, against the test patch server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "guncelle_ortami.hpp"
#include "patcher/yama.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::girdi;
using test::govde;

const std::string ONCEKI = "onceki metin";  // an error text that must survive

std::string ters_bayt(std::string s, size_t i) {
  s[i] = static_cast<char>(s[i] ^ 0x5a);
  return s;
}

// Writes `icerik` where the server looks for the body of `gercek`.
void sunucuya_koy(test::GuncelleOrtami& o, const std::string& gercek, const std::string& icerik) {
  fs::path yol = o.govde_yolu(gercek);
  fs::path gecici = yol;
  gecici += ".gecici";
  test::dosya_yaz(gecici, icerik);
  fs::rename(gecici, yol);
}

std::optional<std::string> varsa(const fs::path& p) {
  if (!fs::exists(p)) return std::nullopt;
  return test::dosya_icerigi(p);
}

#ifndef _WIN32
unsigned kip(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
#endif

TEST(Indirme, GeciciDosyaDevamVeSunucuHatalari) {
  const std::string C = govde(600000, 7);
  const std::string bas = C.substr(0, 300000);
  const std::string yarim_aralik = "bytes=300000-";
  struct {
    const char* ad;
    std::optional<std::string> yeni;      // x.bin.yeni before the call
    std::optional<std::string> sunucuda;  // what the server holds for C (default C)
    const char* kurallar;
    bool sonuc;
    std::string hata;  // expected text; ONCEKI: untouched; ends with '(': a prefix
    std::vector<std::string> araliklar;  // Range of each request, "" for none
    std::optional<std::string> kalan;    // x.bin.yeni afterwards
  } durumlar[] = {
      {"taze", {}, {}, "", true, ONCEKI, {""}, {}},
      {"devam", bas, {}, "", true, ONCEKI, {yarim_aralik}, {}},
      {"tam_ve_dogru_yeni", C, {}, "", true, ONCEKI, {}, {}},
      {"tam_ama_yanlis_yeni", ters_bayt(C, 9), {}, "", true, ONCEKI, {""}, {}},
      {"boyutu_asan_yeni", C + "artik", {}, "", true, ONCEKI, {""}, {}},
      {"aralik_yok_sayilir", bas, {}, "tam", true, ONCEKI, {yarim_aralik, ""}, {}},
      // Five counted attempts and two restarts that cost none.
      {"eksik_govde",
       {},
       C.substr(0, 1000),
       "tam",
       false,
       "İndirilemedi: x.bin (sunucu dosyayi eksik gonderdi)",
       {"", "bytes=1000-", "", "bytes=1000-", "", "bytes=1000-", "bytes=1000-"},
       C.substr(0, 1000)},
      {"bes_kez_kesilen",
       {},
       {},
       "kes=1000",
       false,
       "İndirilemedi: x.bin (",
       {"", "bytes=1000-", "bytes=2000-", "bytes=3000-", "bytes=4000-"},
       C.substr(0, 5000)},
      {"iki_kez_uzun",
       {},
       C + "0123456789",
       "",
       false,
       "ÖZET TUTMUYOR (beklenenden büyük): x.bin",
       {"", ""},
       {}},
      {"iki_kez_yanlis",
       {},
       ters_bayt(C, 123456),
       "",
       false,
       "ÖZET TUTMUYOR: x.bin (indirilen dosya bildirimdekiyle aynı değil; yerine konmadı)",
       {"", ""},
       {}},
      // A wrong left-over is the first mismatch of the call.
      {"yanlis_yeni_sonra_yanlis_govde",
       ters_bayt(C, 1),
       ters_bayt(C, 2),
       "",
       false,
       "ÖZET TUTMUYOR: x.bin (indirilen dosya bildirimdekiyle aynı değil; yerine konmadı)",
       {""},
       {}},
  };
  for (const auto& c : durumlar) {
    test::GuncelleOrtami o;
    o.yayin->govde_yaz(C);
    if (c.sunucuda) sunucuya_koy(o, C, *c.sunucuda);
    if (c.yeni) test::dosya_yaz(o.oyun / "x.bin.yeni", *c.yeni);
    test::dosya_yaz(o.oyun / "x.bin", "eski");
    Yama& y = o.yeni_yama(c.kurallar);
    y.biten_bayt = 50;
    std::string hata = ONCEKI;
    EXPECT_EQ(y.indir(girdi("x.bin", C), hata), c.sonuc) << c.ad;
    if (!c.hata.empty() && c.hata.back() == '(')
      EXPECT_EQ(hata.rfind(c.hata, 0), 0u) << c.ad << ": " << hata;
    else
      EXPECT_EQ(hata, c.hata) << c.ad;
    EXPECT_EQ(o.araliklar(C), c.araliklar) << c.ad;
    EXPECT_EQ(varsa(o.oyun / "x.bin.yeni"), c.kalan) << c.ad;
    EXPECT_EQ(test::dosya_icerigi(o.oyun / "x.bin"), c.sonuc ? C : "eski") << c.ad;
    if (c.sonuc) {
      EXPECT_EQ(y.biten_bayt, 50 + C.size()) << c.ad;
    }
    EXPECT_EQ(o.disarisi(), (std::map<std::string, std::string>{
                                {"disari", "<klasor>"}, {"disari/tanik.txt", "dokunulmaz"}}))
        << c.ad;
  }
}

// A server that trickles: the transfer fails as a network failure when its
// speed window ends, the partial file stays, and the next attempt asks only
// for the rest (the launcher's window is 60 s; 1.5 s here).
TEST(Indirme, DamlatanSunucudanDevam) {
  const std::string C = govde(100000, 8);
  test::GuncelleOrtami o;
  o.yayin->govde_yaz(C);
  o.secenek.ag.yavas_pencere_ms = 1500;
  Yama& y = o.yeni_yama("yavas=3000,ilk=1");
  std::string hata = ONCEKI;
  std::atomic<bool> bitti{false};
  // Without a floor the first transfer would take five minutes.
  std::thread bekci([&] {
    for (int i = 0; i < 200 && !bitti.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!bitti.load()) y.durdur.exchange(true);
  });
  const bool oldu = y.indir(girdi("x.bin", C), hata);
  bitti.exchange(true);
  bekci.join();
  EXPECT_TRUE(oldu) << hata;
  EXPECT_EQ(hata, ONCEKI);
  const std::vector<std::string> araliklar = o.araliklar(C);
  ASSERT_EQ(araliklar.size(), 2u);
  EXPECT_EQ(araliklar[0], "");
  EXPECT_TRUE(std::regex_match(araliklar[1], std::regex("bytes=[1-9][0-9]*-"))) << araliklar[1];
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "x.bin"), C);
}

// A too-long body and then a wrong one share the mismatch counter: the call
// ends with the digest text.
TEST(Indirme, UzunSonraYanlisGovde) {
  test::GuncelleOrtami o;
  const std::string C = govde(600000, 8);
  o.yayin->govde_yaz(C);
  sunucuya_koy(o, C, C + "fazla");
  bool degisti = false;
  o.ileti_kancasi = [&](const std::string&) {
    if (degisti) return;
    degisti = true;
    sunucuya_koy(o, C, ters_bayt(C, 5));  // served from the next request on
  };
  std::string hata;
  Yama& y = o.yeni_yama();
  EXPECT_FALSE(y.indir(girdi("x.bin", C), hata));
  EXPECT_EQ(hata,
            "ÖZET TUTMUYOR: x.bin (indirilen dosya bildirimdekiyle aynı değil; yerine konmadı)");
  EXPECT_EQ(o.araliklar(C).size(), 2u);
  EXPECT_FALSE(fs::exists(o.oyun / "x.bin.yeni"));
  EXPECT_FALSE(fs::exists(o.oyun / "x.bin"));
}

TEST(Indirme, BosDosyaVeKipler) {
  test::GuncelleOrtami o;
#ifndef _WIN32
  // Modes do not depend on the caller's umask.
  const mode_t eski_umask = ::umask(077);
#endif
  const std::string istemci = govde(1000, 9);
  const std::string veri = govde(1000, 10);
  o.yayin->govde_yaz(istemci);
  o.yayin->govde_yaz(veri);
  Yama& y = o.yeni_yama();
  fs::create_directories(o.oyun / "alt");  // the run makes parents before a download
  std::string hata = ONCEKI;
  ASSERT_TRUE(y.indir(girdi("bos.txt", ""), hata));
  ASSERT_TRUE(y.indir(girdi("Kovrax_Release.exe", istemci), hata));
  ASSERT_TRUE(y.indir(girdi("alt/Kovrax_Release.exe", veri), hata));
  EXPECT_EQ(hata, ONCEKI);
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "bos.txt"), "");
  EXPECT_TRUE(o.govde_istekleri("").empty()) << "an empty file needs no request";
  EXPECT_EQ(
      test::oyun_dosyalari(o.oyun),
      (std::map<std::string, std::string>{
          {"Kovrax_Release.exe", istemci}, {"alt/Kovrax_Release.exe", veri}, {"bos.txt", ""}}));
#ifndef _WIN32
  ::umask(eski_umask);
  EXPECT_EQ(kip(o.oyun / "bos.txt"), 0644u);
  EXPECT_EQ(kip(o.oyun / "Kovrax_Release.exe"), 0755u) << "the game client must be startable";
  EXPECT_EQ(kip(o.oyun / "alt/Kovrax_Release.exe"), 0644u) << "only the top-level client";
#endif
}

TEST(Indirme, AcilamayanVeYerineKonamayanDosya) {
  test::GuncelleOrtami o;
  const std::string C = govde(5000, 11);
  o.yayin->govde_yaz(C);
  Yama& y = o.yeni_yama();

  // Something that is no file where the temporary file belongs.
  fs::create_directories(o.oyun / "a.bin.yeni" / "ic");
  std::string hata = ONCEKI;
  EXPECT_FALSE(y.indir(girdi("a.bin", C), hata));
  EXPECT_EQ(hata, "Dosya yazılamıyor: a.bin (oyun açık olabilir ya da klasöre yazma izni yok)");
  EXPECT_TRUE(o.govde_istekleri(C).empty()) << "no attempt after the open failed";

  // A path outside the rule has no file path, so no temporary one either (not
  // ".yeni" in the current folder).
  hata = ONCEKI;
  EXPECT_FALSE(y.indir(girdi("../disari/c.bin", C), hata));
  EXPECT_EQ(hata,
            "Dosya yazılamıyor: ../disari/c.bin (oyun açık olabilir ya da klasöre yazma izni yok)");
  EXPECT_FALSE(fs::exists(".yeni"));
  EXPECT_TRUE(o.govde_istekleri(C).empty());

#ifndef _WIN32
  // A link planted at the temporary name is not followed out of the folder.
  // (Wine shows a host link to a file as the file itself.)
  fs::create_symlink(o.disari / "tanik.txt", o.oyun / "d.bin.yeni");
  hata = ONCEKI;
  EXPECT_FALSE(y.indir(girdi("d.bin", C), hata));
  EXPECT_EQ(hata, "Dosya yazılamıyor: d.bin (oyun açık olabilir ya da klasöre yazma izni yok)");
  EXPECT_TRUE(fs::is_symlink(o.oyun / "d.bin.yeni"));
  EXPECT_FALSE(fs::exists(o.oyun / "d.bin"));
  EXPECT_TRUE(o.govde_istekleri(C).empty());
  EXPECT_EQ(test::dosya_icerigi(o.disari / "tanik.txt"), "dokunulmaz");
  fs::remove(o.oyun / "d.bin.yeni");
#endif
  EXPECT_EQ(o.disarisi(), (std::map<std::string, std::string>{{"disari", "<klasor>"},
                                                              {"disari/tanik.txt", "dokunulmaz"}}));

  // The target cannot be replaced: the verified file stays and a later call
  // puts it in place without a request.
  fs::create_directories(o.oyun / "b.bin" / "ic");
  hata = ONCEKI;
  EXPECT_FALSE(y.indir(girdi("b.bin", C), hata));
  EXPECT_EQ(hata, "Dosya yerine konamadı: b.bin (oyun açık olabilir)");
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "b.bin.yeni"), C);
  fs::remove_all(o.oyun / "b.bin");
  hata = ONCEKI;
  EXPECT_TRUE(y.indir(girdi("b.bin", C), hata));
  EXPECT_EQ(hata, ONCEKI);
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "b.bin"), C);
  EXPECT_EQ(o.govde_istekleri(C).size(), 1u);
  EXPECT_FALSE(fs::exists(o.oyun / "b.bin.yeni"));
}

TEST(Indirme, LauncherKendiniYeniler) {
  test::GuncelleOrtami o;
  const std::string yeni = govde(300000, 12);
  o.yayin->govde_yaz(yeni);
  const fs::path launcher = o.oyun / test::LAUNCHER;
  const fs::path eski = o.oyun / (test::LAUNCHER + ".eski");

  // Neither replaceable in one rename nor movable aside (folders on both
  // names): the launcher's name keeps what it held, the verified file stays.
  test::dosya_yaz(launcher / "ic", "calisan");
  test::dosya_yaz(eski / "ic", "daha eski");
  Yama& y = o.yeni_yama();
  std::string hata = ONCEKI;
  // Matched by the folded name, as the manifest may spell it otherwise.
  EXPECT_FALSE(y.indir(girdi("kvlauncher.EXE", yeni), hata));
  EXPECT_EQ(hata, "Launcher yenilenemedi (dosya yeniden adlandırılamadı)");
  EXPECT_EQ(test::dosya_icerigi(launcher / "ic"), "calisan");
  EXPECT_EQ(test::dosya_icerigi(o.oyun / (test::LAUNCHER + ".yeni")), yeni);
  EXPECT_FALSE(y.launcher_yenilendi.load());

  // A launcher file that nothing holds open is replaced in one rename; the
  // move aside is for a running one (see guncelle_coku_test).
  fs::remove_all(launcher);
  fs::remove_all(eski);
  test::dosya_yaz(launcher, "calisan");
  hata = ONCEKI;
  EXPECT_TRUE(y.indir(girdi("kvlauncher.EXE", yeni), hata));
  EXPECT_EQ(hata, ONCEKI);
  EXPECT_TRUE(y.launcher_yenilendi.load());
  EXPECT_EQ(test::oyun_dosyalari(o.oyun),
            (std::map<std::string, std::string>{{test::LAUNCHER, yeni}}));
  EXPECT_EQ(o.govde_istekleri(yeni).size(), 1u) << "the verified left-over was reused";
#ifndef _WIN32
  EXPECT_EQ(kip(launcher), 0755u);
#endif
}

// The web view loader, which an open window holds loaded, is replaced as the
// launcher is: where the replacing rename is refused (here a folder on its
// name, on Windows a loaded library), the old one is moved aside to ".eski"
// and the new one takes the name; when it cannot be moved aside, nothing
// changes. No restart is asked for.
TEST(Indirme, YukleyiciKenaraAlinir) {
  test::GuncelleOrtami o;
  const std::string yeni = govde(200000, 7);
  o.yayin->govde_yaz(yeni);
  const fs::path dll = o.oyun / "WebView2Loader.dll";
  const fs::path eski = o.oyun / "WebView2Loader.dll.eski";
  test::dosya_yaz(dll / "ic", "yuklu");
  test::dosya_yaz(eski / "ic", "daha eski");
  Yama& y = o.yeni_yama();
  std::string hata = ONCEKI;
  EXPECT_FALSE(y.indir(girdi("WebView2Loader.dll", yeni), hata));
  EXPECT_EQ(hata, "Dosya yerine konamadı: WebView2Loader.dll (oyun açık olabilir)");
  EXPECT_EQ(test::dosya_icerigi(dll / "ic"), "yuklu");
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "WebView2Loader.dll.yeni"), yeni);

  fs::remove_all(eski);
  hata = ONCEKI;
  EXPECT_TRUE(y.indir(girdi("WebView2Loader.dll", yeni), hata));
  EXPECT_EQ(hata, ONCEKI);
  EXPECT_EQ(test::dosya_icerigi(dll), yeni);
  EXPECT_EQ(test::dosya_icerigi(eski / "ic"), "yuklu") << "moved aside, not removed";
  EXPECT_FALSE(fs::exists(o.oyun / "WebView2Loader.dll.yeni"));
  EXPECT_FALSE(y.launcher_yenilendi.load()) << "the launcher itself did not change";
  EXPECT_EQ(o.govde_istekleri(yeni).size(), 1u) << "the verified left-over was reused";
}

// The sink holds the transfer while paused and refuses the next block on stop.
TEST(Indirme, DuraklatmaVeDurdurma) {
  test::GuncelleOrtami o;
  const std::string C = govde(2000000, 13);
  o.yayin->govde_yaz(C);
  const fs::path yeni = o.oyun / "x.bin.yeni";
  auto boyut = [&] {
    std::error_code ec;
    auto n = fs::file_size(yeni, ec);
    return ec ? 0 : n;
  };

  // Pause after the first block: nothing more is written until it is lifted.
  {
    Yama& y = o.yeni_yama();
    o.ileti_kancasi = [&](const std::string&) {
      if (o.ileti_sayisi.load() == 1) y.duraklat.exchange(true);
    };
    bool sonuc = false;
    std::string hata = ONCEKI;
    std::thread isci([&] { sonuc = y.indir(girdi("x.bin", C), hata); });
    while (o.ileti_sayisi.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto duraklamada = boyut();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(boyut(), duraklamada);
    EXPECT_EQ(o.ileti_sayisi.load(), 1);
    EXPECT_LT(duraklamada, C.size());
    y.duraklat.exchange(false);
    isci.join();
    EXPECT_TRUE(sonuc);
    EXPECT_EQ(test::dosya_icerigi(o.oyun / "x.bin"), C);
    fs::remove(o.oyun / "x.bin");
  }

  // Stop after the first block: false, text untouched, the partial file kept
  // for the next run.
  {
    Yama& y = o.yeni_yama();
    o.ileti_sayisi = 0;
    o.ileti_kancasi = [&](const std::string&) { y.durdur.exchange(true); };
    std::string hata = ONCEKI;
    EXPECT_FALSE(y.indir(girdi("x.bin", C), hata));
    EXPECT_EQ(hata, ONCEKI);
    EXPECT_EQ(o.ileti_sayisi.load(), 1);
    EXPECT_GT(boyut(), 0u);
    EXPECT_LT(boyut(), C.size());
    EXPECT_EQ(C.compare(0, boyut(), test::dosya_icerigi(yeni)), 0);
    // Stopped before the call: no request at all.
    const size_t istek = o.govde_istekleri(C).size();
    EXPECT_FALSE(y.indir(girdi("x.bin", C), hata));
    EXPECT_EQ(o.govde_istekleri(C).size(), istek);
    EXPECT_EQ(hata, ONCEKI);
  }

  // Stop during the pause.
  {
    fs::remove(yeni);
    Yama& y = o.yeni_yama();
    o.ileti_sayisi = 0;
    o.ileti_kancasi = [&](const std::string&) { y.duraklat.exchange(true); };
    std::thread durduran([&] {
      while (o.ileti_sayisi.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      y.durdur.exchange(true);
    });
    std::string hata = ONCEKI;
    EXPECT_FALSE(y.indir(girdi("x.bin", C), hata));
    durduran.join();
    EXPECT_EQ(hata, ONCEKI);
    EXPECT_EQ(o.ileti_sayisi.load(), 1);
  }
}

// A stop during the wait after a failed transfer ends the call before the next
// attempt.
TEST(Indirme, BeklemedeDurdurma) {
  test::GuncelleOrtami o;
  o.secenek.bekleme_adimi_ms = 100;
  const std::string C = govde(100000, 14);
  o.yayin->govde_yaz(C);
  Yama& y = o.yeni_yama("kes=1000");
  std::thread durduran([&] {
    std::error_code ec;
    while (fs::file_size(o.oyun / "x.bin.yeni", ec) != 1000 || ec)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the wait is 1 s
    y.durdur.exchange(true);
  });
  std::string hata = ONCEKI;
  EXPECT_FALSE(y.indir(girdi("x.bin", C), hata));
  durduran.join();
  EXPECT_EQ(hata, ONCEKI);
  EXPECT_EQ(o.govde_istekleri(C).size(), 1u);
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "x.bin.yeni"), C.substr(0, 1000));
}

// A folder on the way swapped for a link while the launcher waits to retry:
// the next attempt walks again and refuses it, so nothing is written through
// the link and no file outside is replaced. The swap renames plain folders
// only (gercek/ holds the link bag -> ../hedef_klasor), as Wine moves a
// link's target when asked to rename the link.
TEST(Indirme, BeklemedeKlasorBaglantiOlur) {
  const fs::path k = test::baglanti_fiksturu();
  if (k.empty()) GTEST_SKIP() << "no symbolic link can be made here; CTest's fixture makes them";
  fs::remove_all(k / "ust");
  fs::remove_all(k / "ust_eski");
  fs::create_directories(k / "ust" / "bag");
  test::dosya_yaz(k / "hedef_klasor" / "big.pck", "dokunulmaz");
  test::GuncelleOrtami o(k);
  const std::string C = govde(100000, 16);
  o.yayin->govde_yaz(C);
  int bekleme = 0;
  o.secenek.bekleme_kancasi = [&] {
    if (++bekleme > 1) return;
    fs::rename(k / "ust", k / "ust_eski");
    fs::rename(k / "gercek", k / "ust");
  };
  Yama& y = o.yeni_yama("kes=1000");
  std::string hata = ONCEKI;
  const bool sonuc = y.indir(girdi("ust/bag/big.pck", C), hata);
  // Put the fixture back for the other cases.
  if (bekleme > 0) fs::rename(k / "ust", k / "gercek");
  EXPECT_FALSE(sonuc);
  EXPECT_EQ(bekleme, 1);
  EXPECT_EQ(hata, "Kurulum klasöründe beklenmeyen bağlantı ya da klasör: ust/bag/big.pck");
  EXPECT_EQ(test::dosya_icerigi(k / "hedef_klasor" / "big.pck"), "dokunulmaz");
  EXPECT_FALSE(fs::exists(k / "hedef_klasor" / "big.pck.yeni"));
  EXPECT_EQ(test::dosya_icerigi(k / "ust_eski" / "bag" / "big.pck.yeni"), C.substr(0, 1000));
  EXPECT_EQ(o.govde_istekleri(C).size(), 1u);
  fs::remove(k / "hedef_klasor" / "big.pck");
  fs::remove_all(k / "ust_eski");
}

// A link swapped in at the temporary name just before it is opened (by the
// preloaded sistem_arizasi) is refused by the open itself.
TEST(Indirme, AcilistaKonanBaglantiIzlenmez) {
#ifdef _WIN32
  GTEST_SKIP() << "the swap is made by a library preloaded on POSIX; Wine makes no links";
#else
  test::GuncelleOrtami o;
  const std::string C = govde(5000, 18);
  o.yayin->govde_yaz(C);
  Yama& y = o.yeni_yama();
  const fs::path yeni = o.oyun / "x.bin.yeni";
  ::setenv("KV_ACILISTA_HEDEF", (o.disari / "tanik.txt").c_str(), 1);
  ::setenv("KV_ACILISTA_BAGLA", (o.kum / "sinama").c_str(), 1);
  ::close(::open((o.kum / "sinama").c_str(), O_RDONLY));
  const bool etkin = fs::is_symlink(o.kum / "sinama");
  fs::remove(o.kum / "sinama");
  ::setenv("KV_ACILISTA_BAGLA", yeni.c_str(), 1);
  std::string hata = ONCEKI;
  const bool sonuc = etkin && y.indir(girdi("x.bin", C), hata);
  ::unsetenv("KV_ACILISTA_BAGLA");
  ::unsetenv("KV_ACILISTA_HEDEF");
  if (!etkin) GTEST_SKIP() << "sistem_arizasi is not preloaded (CTest preloads it)";
  EXPECT_FALSE(sonuc);
  EXPECT_EQ(hata, "Dosya yazılamıyor: x.bin (oyun açık olabilir ya da klasöre yazma izni yok)");
  EXPECT_TRUE(o.govde_istekleri(C).empty());
  EXPECT_FALSE(fs::exists(o.oyun / "x.bin"));
  fs::remove(yeni);
  EXPECT_EQ(o.disarisi(), (std::map<std::string, std::string>{{"disari", "<klasor>"},
                                                              {"disari/tanik.txt", "dokunulmaz"}}));
#endif
}

// On a file system whose folder fsync fails after the rename, the file is in
// place and said to be: never moved aside afterwards (which left no launcher
// at all), never reported as not put in place.
TEST(Indirme, KlasorFsyncHatasi) {
#ifdef _WIN32
  GTEST_SKIP() << "MoveFileExW has no folder flush of its own that could fail";
#else
  ::setenv("KV_KLASOR_FSYNC_HATASI", "5", 1);
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
  const bool etkin = ::fsync(fd) != 0;
  ::close(fd);
  ::unsetenv("KV_KLASOR_FSYNC_HATASI");
  if (!etkin) GTEST_SKIP() << "sistem_arizasi is not preloaded (CTest preloads it)";
  const std::string yeni = govde(300000, 17);
  struct {
    const char* ad;
    const char* hata_kodu;
    std::string yol;
    bool sonuc;
    std::string hata;
  } durumlar[] = {
      {"EINVAL, launcher", "22", "kvlauncher.EXE", true, ONCEKI},
      {"EIO, launcher", "5", "kvlauncher.EXE", false,
       "Diske yazılamadı: kvlauncher.EXE (disk dolu olabilir)"},
      {"EINVAL, file", "22", "x.bin", true, ONCEKI},
      {"EIO, file", "5", "x.bin", false, "Diske yazılamadı: x.bin (disk dolu olabilir)"},
  };
  for (const auto& c : durumlar) {
    test::GuncelleOrtami o;
    o.yayin->govde_yaz(yeni);
    const bool launcher = c.yol != "x.bin";
    const std::string ad = launcher ? test::LAUNCHER : c.yol;
    test::dosya_yaz(o.oyun / ad, "calisan");
    Yama& y = o.yeni_yama();
    std::string hata = ONCEKI;
    ::setenv("KV_KLASOR_FSYNC_HATASI", c.hata_kodu, 1);
    const bool sonuc = y.indir(girdi(c.yol, yeni), hata);
    ::unsetenv("KV_KLASOR_FSYNC_HATASI");
    EXPECT_EQ(sonuc, c.sonuc) << c.ad;
    EXPECT_EQ(hata, c.hata) << c.ad;
    EXPECT_EQ(test::oyun_dosyalari(o.oyun), (std::map<std::string, std::string>{{ad, yeni}}))
        << c.ad;
    EXPECT_EQ(y.launcher_yenilendi.load(), launcher) << c.ad;
  }
#endif
}

TEST(Indirme, DiskDolu) {
#ifdef _WIN32
  GTEST_SKIP() << "a file-size limit cannot be set from inside Wine";
#else
  test::GuncelleOrtami o;
  const std::string C = govde(600000, 15);
  o.yayin->govde_yaz(C);
  Yama& y = o.yeni_yama();
  // Writes past the limit fail with EFBIG instead of killing the process.
  std::string hata = ONCEKI;
  bool sonuc;
  {
    test::DosyaBoyutuSiniri sinir(200000);
    ASSERT_TRUE(sinir.kuruldu());
    sonuc = y.indir(girdi("x.bin", C), hata);
  }

  EXPECT_FALSE(sonuc);
  EXPECT_EQ(hata, "Diske yazılamadı: x.bin (disk dolu olabilir)");
  EXPECT_EQ(o.govde_istekleri(C).size(), 1u) << "no retry";
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "x.bin.yeni"), C.substr(0, 200000));
  // The next call resumes from what was kept.
  hata = ONCEKI;
  EXPECT_TRUE(y.indir(girdi("x.bin", C), hata));
  EXPECT_EQ(o.araliklar(C), (std::vector<std::string>{"", "bytes=200000-"}));
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "x.bin"), C);
#endif
}

}  // namespace
}  // namespace kv
