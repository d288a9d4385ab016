// Real update runs in processes of their own (kv-guncelle-surucu): a run that
// replaces its own running executable, and runs killed with SIGKILL at many
// points, after which every file must be whole and the next run must finish
// the job.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "coku_destek.hpp"
#include "guncelle_ortami.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::govde;
using Agac = std::map<std::string, std::string>;

fs::path surucu() { return test::ortam_yolu("KV_GUNCELLE_SURUCU"); }

using test::calistir;
using test::degismezler;
using test::KesFn;

// The launcher replaces the executable it is running from, keeps running to
// the end of the run, and the new one starts again.
TEST(GuncelleSurec, CalisanLauncherKendiniYeniler) {
  const fs::path program = surucu();
  if (program.empty()) GTEST_SKIP() << "KV_GUNCELLE_SURUCU is not set (run through CTest)";
  test::GuncelleOrtami o;
  const fs::path launcher = o.oyun / test::LAUNCHER;
  fs::copy_file(program, launcher);
  fs::permissions(launcher, fs::perms::owner_all);
  const std::string eski = test::dosya_icerigi(launcher);
  // Still a runnable program: loaders ignore bytes after the image.
  const std::string yeni = eski + std::string("\0kv-yeni-launcher", 17) + govde(1000, 1);
  test::Yayin r;
  r.dosyalar = {{"veri.bin", govde(5000, 2)}, {test::LAUNCHER, yeni}};
  o.yayin->yayinla(r);

  ASSERT_EQ(calistir(launcher, test::surucu_argumanlari(o, launcher)), 0);
  EXPECT_EQ(test::dosya_icerigi(launcher), yeni);
  // Windows moves the running file aside; POSIX replaces it in one rename,
  // and the process runs on from the file that no name points to any more.
  if (test::eski_launcher_kalir()) {
    EXPECT_EQ(test::dosya_icerigi(o.oyun / (test::LAUNCHER + ".eski")), eski);
  } else {
    EXPECT_FALSE(fs::exists(o.oyun / (test::LAUNCHER + ".eski")));
  }
  EXPECT_EQ(o.satirlar().back(), "guncel: surum 1.0.0, sira 1, indirilen 2, launcher yenilendi");

  ASSERT_EQ(calistir(launcher, test::surucu_argumanlari(o, launcher)), 0)
      << "the new launcher starts";
  EXPECT_EQ(o.satirlar().back(), "guncel: surum 1.0.0, sira 1, indirilen 0");
}

TEST(GuncelleSurec, OldurulenCalismalar) {
#ifdef _WIN32
  GTEST_SKIP() << "processes are killed with SIGKILL on the Linux build";
#else
  const fs::path program = surucu();
  if (program.empty()) GTEST_SKIP() << "KV_GUNCELLE_SURUCU is not set (run through CTest)";
  test::GuncelleOrtami o;
  const fs::path launcher = o.oyun / test::LAUNCHER;
  test::Yayin r1, r2;
  r1.surum = "1";
  r1.sira = 1;
  r1.dosyalar = {{test::LAUNCHER, govde(60000, 1)}, {"buyuk.pck", govde(3 << 20, 2)},
                 {"veri/a.bin", govde(40000, 3)},   {"veri/b.bin", govde(40000, 4)},
                 {"dusen/x.txt", "dusecek"},        {"ayni.txt", "ayni"},
                 {"ayar.cfg", "v1", true}};
  r2.surum = "2";
  r2.sira = 2;
  r2.dosyalar = {{test::LAUNCHER, govde(60000, 11)},
                 {"buyuk.pck", govde(3 << 20, 2)},
                 {"veri/a.bin", govde(40000, 13)},
                 {"veri/b.bin", govde(40000, 4)},
                 {"yeni/c.bin", govde(80000, 15)},
                 {"ayni.txt", "ayni"},
                 {"ayar.cfg", "v2", true}};
  Agac son = test::yayin_agaci(r2);
  son["ayar.cfg"] = "v1";  // the player's once installed

  // The folder at release 1, kept aside as the start of every case.
  test::dosya_yaz(launcher, r1.dosyalar[0].icerik);
  o.yayin->yayinla(r1);
  ASSERT_EQ(calistir(program, test::surucu_argumanlari(o, launcher)), 0);
  const fs::path baslangic = o.kum / "baslangic";
  fs::copy(o.oyun, baslangic, fs::copy_options::recursive);
  o.yayin->yayinla(r2);
  // Bodies arrive in 1 KiB pieces a millisecond apart, one status line each.
  const std::string kurallar = "yavas=1";

  auto sifirla = [&] {
    fs::remove_all(o.oyun);
    fs::copy(baslangic, o.oyun, fs::copy_options::recursive);
  };
  std::vector<std::string> satirlar;
  sifirla();
  ASSERT_EQ(calistir(program, test::surucu_argumanlari(o, launcher, kurallar), {}, 0, &satirlar),
            0);
  ASSERT_EQ(test::oyun_dosyalari(o.oyun), son);

  // Kill points: spread over the whole run by line, and just before and after
  // the end of each download, where the file is renamed into place (after the
  // last one: the deletions and the state file).
  struct Nokta {
    std::string ad;
    KesFn kes;
    unsigned gecikme_us;
  };
  std::vector<Nokta> noktalar;
  const size_t toplam = satirlar.size();
  for (size_t i = 1; i <= 12; ++i) {
    const size_t k = toplam * i / 13;
    noktalar.push_back({"satir " + std::to_string(k),
                        [k, n = size_t{0}](const std::string&) mutable { return ++n == k; }, 0});
  }
  const std::pair<const char*, uint64_t> indirilenler[] = {
      {"KvLauncher.exe", 60000}, {"veri/a.bin", 40000}, {"yeni/c.bin", 80000}};
  uint64_t biten = 0;
  for (const auto& [yol, boyut] : indirilenler) {
    biten += boyut;
    const uint64_t yuzde = biten * 100 / 180000;
    for (unsigned us : {0u, 300u, 1000u, 2000u, 4000u})
      noktalar.push_back({std::string(yol) + " sonu",
                          [yol = std::string(yol), yuzde](const std::string& m) {
                            const test::Durum d = test::durum_coz(m);
                            return d.asama == "indirme" && d.dosya == yol && d.yuzde >= yuzde;
                          },
                          us});
  }

  for (size_t n = 0; n < noktalar.size(); ++n) {
    const Nokta& p = noktalar[n];
    const std::string ad = p.ad + " +" + std::to_string(p.gecikme_us) + "us";
    sifirla();
    // Each run gets a fresh copy, so that line counters start again.
    calistir(program, test::surucu_argumanlari(o, launcher, kurallar), KesFn(p.kes), p.gecikme_us);
    degismezler(o.oyun, r1, r2, ad);
    if (n % 2 == 1) {  // killed again, on top of what the first run left
      calistir(program, test::surucu_argumanlari(o, launcher, kurallar), KesFn(p.kes),
               p.gecikme_us);
      degismezler(o.oyun, r1, r2, ad + ", ikinci");
    }
    EXPECT_EQ(calistir(program, test::surucu_argumanlari(o, launcher)), 0) << ad;
    EXPECT_EQ(test::oyun_dosyalari(o.oyun), son) << ad;
    EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r2)) << ad;
  }
  EXPECT_EQ(test::dosya_icerigi(o.disari / "tanik.txt"), "dokunulmaz");
#endif
}

}  // namespace
}  // namespace kv
