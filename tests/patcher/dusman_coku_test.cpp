// Real update runs (kv-guncelle-surucu) killed at more than two hundred
// points: after every status line of the run (verification, each block of
// each download, completion), and at growing delays after the end of each
// download, where the file is renamed into place, the launcher replaced, the
// previous release's files deleted and the state file written. After each
// kill every file holds its old or its new complete content, the state file is
// old or new, the launcher is there, nothing but resumable ".yeni" and ".tmp"
// files is left, and one complete run brings the folder to the release. Linux
// kills with SIGKILL; the Windows build, under Wine, ends the driver with
// TerminateProcess, which Wine carries out by killing its process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "coku_destek.hpp"
#include "guncelle_ortami.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::govde;
using Agac = std::map<std::string, std::string>;

using test::calistir;
using test::degismezler;
using test::KesFn;

TEST(DusmanCoku, IkiYuzdenFazlaNoktadaOldurulenCalismalar) {
  const fs::path program = test::ortam_yolu("KV_GUNCELLE_SURUCU");
  if (program.empty()) GTEST_SKIP() << "KV_GUNCELLE_SURUCU is not set (run through CTest)";
  test::GuncelleOrtami o;
  const fs::path launcher = o.oyun / test::LAUNCHER;
  test::Yayin r1, r2;
  r1.surum = "1";
  r1.sira = 1;
  r1.dosyalar = {{test::LAUNCHER, govde(100000, 1)},
                 {"buyuk.pck", govde(1 << 20, 2)},
                 {"veri/a.bin", govde(80000, 3)},
                 {"veri/b.bin", govde(30000, 4)},
                 {"dusen/x.txt", "dusecek"},
                 {"ayni.txt", "ayni"},
                 {"ayar.cfg", "v1", true}};
  r2.surum = "2";
  r2.sira = 2;
  r2.dosyalar = {{test::LAUNCHER, govde(100000, 11)},
                 {"buyuk.pck", govde(1 << 20, 2)},
                 {"veri/a.bin", govde(80000, 13)},
                 {"veri/b.bin", govde(30000, 4)},
                 {"yeni/c.bin", govde(120000, 15)},
                 {"ayni.txt", "ayni"},
                 {"ayar.cfg", "v2", true}};
  Agac son = test::yayin_agaci(r2);
  son["ayar.cfg"] = "v1";  // the player's, installed once

  auto argumanlar = [&](std::string_view kurallar = {}) {
    return test::surucu_argumanlari(o, launcher, kurallar);
  };
  // The folder at release 1, kept aside as the start of every case.
  test::dosya_yaz(launcher, r1.dosyalar[0].icerik);
  o.yayin->yayinla(r1);
  ASSERT_EQ(calistir(program, argumanlar()), 0);
  const fs::path baslangic = o.kum / "baslangic";
  fs::copy(o.oyun, baslangic, fs::copy_options::recursive);
  auto sifirla = [&] {
    fs::remove_all(o.oyun);
    fs::copy(baslangic, o.oyun, fs::copy_options::recursive);
  };
  o.yayin->yayinla(r2);
  // Bodies in 1 KiB pieces a millisecond apart: one status line per piece.
  const std::string kurallar = "yavas=1";
  std::vector<std::string> satirlar;
  ASSERT_EQ(calistir(program, argumanlar(kurallar), {}, 0, &satirlar), 0);
  Agac ilk_sonuc = test::oyun_dosyalari(o.oyun);
  if (test::eski_launcher_kalir()) ilk_sonuc.erase(test::LAUNCHER + ".eski");
  ASSERT_EQ(ilk_sonuc, son);

  struct Nokta {
    std::string ad;
    KesFn kes;
    unsigned gecikme_us;
  };
  std::vector<Nokta> noktalar;
  // Verification: after each of its status lines.
  size_t denetim = 0;
  for (const auto& m : satirlar)
    if (test::durum_coz(m).asama == "denetim") ++denetim;
  for (size_t k = 1; k <= denetim; ++k)
    noktalar.push_back({"denetim " + std::to_string(k),
                        [k, n = size_t{0}](const std::string& m) mutable {
                          return test::durum_coz(m).asama == "denetim" && ++n == k;
                        },
                        0});
  // Downloads: at every percent of the stage, at once and a little later.
  // Progress, unlike the number of lines, does not depend on how the pieces
  // happen to arrive.
  for (uint64_t yuzde = 1; yuzde <= 99; ++yuzde)
    for (unsigned us : {0u, 600u})
      noktalar.push_back({"indirme %" + std::to_string(yuzde),
                          [yuzde](const std::string& m) {
                            const test::Durum d = test::durum_coz(m);
                            return d.asama == "indirme" && d.yuzde >= yuzde;
                          },
                          us});
  // At growing delays after the last piece of each download: its rename, the
  // launcher's replacement, and after the last one the deletions and the
  // state file.
  const std::pair<const char*, uint64_t> indirilenler[] = {
      {"KvLauncher.exe", 100000}, {"veri/a.bin", 80000}, {"yeni/c.bin", 120000}};
  uint64_t biten = 0;
  for (const auto& [yol, boyut] : indirilenler) {
    biten += boyut;
    const bool son_dosya = biten == 300000;
    const uint64_t yuzde = biten * 100 / 300000;
    std::vector<unsigned> gecikmeler = {0, 100, 250, 500, 1000, 2000, 3500, 5000};
    if (son_dosya) gecikmeler.insert(gecikmeler.end(), {7500, 10000, 15000, 20000, 30000, 50000});
    for (unsigned us : gecikmeler)
      noktalar.push_back({std::string(yol) + " sonu",
                          [yol = std::string(yol), yuzde](const std::string& m) {
                            const test::Durum d = test::durum_coz(m);
                            return d.asama == "indirme" && d.dosya == yol && d.yuzde >= yuzde;
                          },
                          us});
  }
  ASSERT_GE(noktalar.size(), 200u);
  ASSERT_GT(denetim, 0u);

  size_t olduruldu = 0;
  for (size_t n = 0; n < noktalar.size(); ++n) {
    const Nokta& p = noktalar[n];
    const std::string ad = p.ad + " +" + std::to_string(p.gecikme_us) + "us";
    sifirla();
    if (calistir(program, argumanlar(kurallar), p.kes, p.gecikme_us) == -1) ++olduruldu;
    degismezler(o.oyun, r1, r2, ad);
    if (n % 5 == 4) {  // killed again, on top of what the first kill left
      if (calistir(program, argumanlar(kurallar), p.kes, p.gecikme_us) == -1) ++olduruldu;
      degismezler(o.oyun, r1, r2, ad + ", ikinci");
    }
    test::onarir(program, argumanlar(), o.oyun, r2, son, ad);
    if (::testing::Test::HasFatalFailure()) break;
  }
  EXPECT_EQ(o.disarisi().count("disari/tanik.txt"), 1u);
  EXPECT_EQ(test::dosya_icerigi(o.disari / "tanik.txt"), "dokunulmaz");
  // Nearly every point kills a run; a second run on top of a kill may finish
  // before its point comes.
  EXPECT_GE(olduruldu, 200u);
  std::printf("dusman_coku: %zu kill points, %zu runs killed\n", noktalar.size(), olduruldu);
}

// Many small files come in faster than each can be flushed and renamed, so
// that several wait in the commit stage when the run is killed: at the start
// of every download (the files before it handed over, the file itself not yet
// asked for), a little later, and after the last one, where the gathered
// folder flushes and the state file follow.
TEST(DusmanCoku, BekleyenYerlestirmelerdeOldurulenCalismalar) {
  const fs::path program = test::ortam_yolu("KV_GUNCELLE_SURUCU");
  if (program.empty()) GTEST_SKIP() << "KV_GUNCELLE_SURUCU is not set (run through CTest)";
  test::GuncelleOrtami o;
  const fs::path launcher = o.oyun / test::LAUNCHER;
  test::Yayin r1, r2;
  r1.surum = "1";
  r1.sira = 1;
  r2.surum = "2";
  r2.sira = 2;
  r1.dosyalar = {{test::LAUNCHER, govde(50000, 1)}};
  r2.dosyalar = {{test::LAUNCHER, govde(50000, 2)}};
  constexpr size_t ADET = 48;
  for (size_t i = 0; i < ADET; ++i) {
    const std::string yol = "k" + std::to_string(i % 4) + "/a" + std::to_string(i / 16) + "/d" +
                            std::to_string(i) + ".bin";
    const size_t boyut = 2000 + (i * 7919) % 30000;
    r1.dosyalar.push_back({yol, govde(boyut, static_cast<unsigned>(100 + i))});
    // Every third file unchanged, one dropped, one new.
    if (i == 7) continue;
    r2.dosyalar.push_back({yol, i % 3 == 0 ? r1.dosyalar.back().icerik
                                           : govde(boyut, static_cast<unsigned>(500 + i))});
  }
  r2.dosyalar.push_back({"k9/yeni.bin", govde(40000, 999)});
  const Agac son = test::yayin_agaci(r2);

  auto argumanlar = [&] { return test::surucu_argumanlari(o, launcher); };
  test::dosya_yaz(launcher, r1.dosyalar[0].icerik);
  o.yayin->yayinla(r1);
  ASSERT_EQ(calistir(program, argumanlar()), 0);
  const fs::path baslangic = o.kum / "baslangic";
  fs::copy(o.oyun, baslangic, fs::copy_options::recursive);
  o.yayin->yayinla(r2);

  // The files the run downloads, in its order, from a run left whole.
  std::vector<std::string> satirlar;
  ASSERT_EQ(calistir(program, argumanlar(), {}, 0, &satirlar), 0);
  Agac ilk_sonuc = test::oyun_dosyalari(o.oyun);
  if (test::eski_launcher_kalir()) ilk_sonuc.erase(test::LAUNCHER + ".eski");
  ASSERT_EQ(ilk_sonuc, son);
  std::vector<std::string> indirilen;
  for (const auto& m : satirlar) {
    const test::Durum d = test::durum_coz(m);
    if (d.asama == "indirme" && (indirilen.empty() || indirilen.back() != d.dosya))
      indirilen.push_back(d.dosya);
  }
  ASSERT_GE(indirilen.size(), 30u);

  struct Nokta {
    std::string ad;
    KesFn kes;
    unsigned gecikme_us;
  };
  std::vector<Nokta> noktalar;
  for (size_t k = 1; k < indirilen.size(); ++k)
    for (unsigned us : {0u, 300u, 1500u})
      noktalar.push_back({"basinda " + indirilen[k],
                          [yol = indirilen[k]](const std::string& m) {
                            const test::Durum d = test::durum_coz(m);
                            return d.asama == "indirme" && d.dosya == yol;
                          },
                          us});
  for (unsigned us : {0u, 200u, 500u, 1000u, 2000u, 3500u, 5000u, 8000u, 12000u, 20000u})
    noktalar.push_back({"son dosyanin sonu",
                        [](const std::string& m) {
                          const test::Durum d = test::durum_coz(m);
                          return d.asama == "indirme" && d.yuzde >= 100;
                        },
                        us});

  size_t olduruldu = 0;
  for (const Nokta& p : noktalar) {
    const std::string ad = p.ad + " +" + std::to_string(p.gecikme_us) + "us";
    fs::remove_all(o.oyun);
    fs::copy(baslangic, o.oyun, fs::copy_options::recursive);
    if (calistir(program, argumanlar(), p.kes, p.gecikme_us) == -1) ++olduruldu;
    degismezler(o.oyun, r1, r2, ad);
    test::onarir(program, argumanlar(), o.oyun, r2, son, ad);
    if (::testing::Test::HasFatalFailure()) break;
  }
  EXPECT_EQ(test::dosya_icerigi(o.disari / "tanik.txt"), "dokunulmaz");
  // A kill after the end may come after the run ended.
  EXPECT_GE(olduruldu, noktalar.size() * 3 / 4);
  std::printf("dusman_coku, commit stage: %zu kill points, %zu runs killed\n", noktalar.size(),
              olduruldu);
}

}  // namespace
}  // namespace kv
