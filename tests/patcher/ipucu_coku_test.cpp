// Real update runs (kv-guncelle-surucu) killed while a large file's ".yeni"
// is being built from another version of it: by a patch, and from chunks
// with the missing spans fetched. After each kill every file holds one
// release's content and a ".yeni" holds the beginning of the new body; the
// next run resumes it as the body it begins and ends byte-identical. A
// patch builds its body apart (".yeni.yeni", full-size with holes) and
// leaves the ".yeni" empty until that is whole, so the run after a kill
// applies the patch again instead of fetching the body's rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "coku_destek.hpp"
#include "guncelle_ortami.hpp"
#include "ipucu_destek.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::calistir;
using test::degismezler;
using test::govde;
using test::KesFn;
using Agac = std::map<std::string, std::string>;

const std::string PAKET = "veri/paket.pck";

struct Senaryo {
  const char* ad;
  bool fark;  // a patch is listed (else the chunk index alone)
};

class IpucuCoku : public ::testing::TestWithParam<Senaryo> {};

TEST_P(IpucuCoku, InsaSirasindaOldurulenCalismalar) {
  const Senaryo sen = GetParam();
  const fs::path program = test::ortam_yolu("KV_GUNCELLE_SURUCU");
  if (program.empty()) GTEST_SKIP() << "KV_GUNCELLE_SURUCU is not set (run through CTest)";
  test::GuncelleOrtami o;
  const fs::path launcher = o.oyun / test::LAUNCHER;
  const std::string eski = govde(3 << 20, 1);
  std::string yeni = eski;
  for (size_t i = 1; i < 12; ++i) yeni.replace(i * 250000, 300, govde(300, 100 + i));
  yeni.insert(1 << 20, govde(100000, 7));
  test::Yayin r1, r2;
  r1.surum = "1";
  r1.sira = 1;
  r1.dosyalar = {{test::LAUNCHER, govde(50000, 2)}, {PAKET, eski}};
  r2.surum = "2";
  r2.sira = 2;
  r2.dosyalar = {{test::LAUNCHER, govde(50000, 2)}, {PAKET, yeni}};
  const Agac son = test::yayin_agaci(r2);

  auto argumanlar = [&](std::string_view kurallar = {}) {
    return test::surucu_argumanlari(o, launcher, kurallar);
  };
  test::dosya_yaz(launcher, r1.dosyalar[0].icerik);
  o.yayin->yayinla(r1);
  ASSERT_EQ(calistir(program, argumanlar()), 0);
  const fs::path baslangic = o.kum / "baslangic";
  fs::copy(o.oyun, baslangic, fs::copy_options::recursive);
  o.yayin->yayinla(r2);
  if (sen.fark) test::fark_yaz(o.yayin->kok(), eski, yeni, test::fark_metni(eski, yeni));
  test::dizin_yaz(o.yayin->kok(), yeni, test::dizin_metni(yeni));

  // Slow bodies: one status line per KiB that arrives.
  const std::string kurallar = "yavas=1";
  std::vector<std::string> satirlar;
  ASSERT_EQ(calistir(program, argumanlar(kurallar), {}, 0, &satirlar), 0);
  ASSERT_EQ(test::oyun_dosyalari(o.oyun), son);
  const std::string beklenen = sen.fark ? "(yama, " : "(dilimler, ";
  ASSERT_NE(test::dosya_icerigi(o.oyun / "launcher.log").find(beklenen), std::string::npos);

  struct Nokta {
    std::string ad;
    KesFn kes;
    unsigned gecikme_us;
  };
  std::vector<Nokta> noktalar;
  // At each of the file's status lines while it is built, and a little later.
  size_t insa = 0;
  for (const auto& m : satirlar) {
    const test::Durum d = test::durum_coz(m);
    if (d.asama == "indirme" && d.dosya == PAKET) ++insa;
  }
  ASSERT_GT(insa, 0u);
  const size_t adim = std::max<size_t>(1, insa / 30);
  for (size_t k = 1; k <= insa; k += adim)
    for (unsigned us : {0u, 700u})
      noktalar.push_back({"satir " + std::to_string(k),
                          [k, n = size_t{0}](const std::string& m) mutable {
                            const test::Durum d = test::durum_coz(m);
                            return d.asama == "indirme" && d.dosya == PAKET && ++n == k;
                          },
                          us});
  // Statuses are throttled: a patch that builds fast shows few lines, so
  // also at growing delays after the file's first one.
  for (unsigned us = 0; us <= 150000; us += us < 4000 ? 500 : 8000)
    noktalar.push_back({"ilk satir",
                        [](const std::string& m) {
                          const test::Durum d = test::durum_coz(m);
                          return d.asama == "indirme" && d.dosya == PAKET;
                        },
                        us});

  size_t olduruldu = 0, yarim = 0;
  for (const Nokta& p : noktalar) {
    const std::string ad = std::string(sen.ad) + " " + p.ad + " +" + std::to_string(p.gecikme_us);
    fs::remove_all(o.oyun);
    fs::copy(baslangic, o.oyun, fs::copy_options::recursive);
    if (calistir(program, argumanlar(kurallar), p.kes, p.gecikme_us) == -1) ++olduruldu;
    degismezler(o.oyun, r1, r2, ad);
    const fs::path gecici = o.oyun / (PAKET + ".yeni");
    const fs::path fark_gecici = o.oyun / (PAKET + ".yeni.yeni");
    const uint64_t gecici_boyu = fs::exists(gecici) ? fs::file_size(gecici) : 0;
    if (sen.fark) {
      if (fs::exists(fark_gecici)) ++yarim;
      // Nothing the next run would take for the body's beginning: the
      // .yeni is empty, or whole once the patch's body was renamed to it.
      EXPECT_TRUE(gecici_boyu == 0 || gecici_boyu == yeni.size()) << ad << ": " << gecici_boyu;
    } else if (gecici_boyu > 0) {
      ++yarim;
    }
    const size_t log_sonu = test::dosya_icerigi(o.oyun / "launcher.log").size();
    test::onarir(program, argumanlar(), o.oyun, r2, son, ad);
    if (sen.fark) {
      // The repair costs the patch again at most, never the body's rest.
      const std::string log = test::dosya_icerigi(o.oyun / "launcher.log").substr(log_sonu);
      const std::string satir = "aktarildi: " + PAKET + " (";
      const size_t yer = log.find(satir);
      if (yer != std::string::npos) {
        const size_t virgul = log.find(", ", yer) + 2;
        const uint64_t alinan = std::stoull(log.substr(virgul, log.find(" / ", virgul) - virgul));
        EXPECT_LT(alinan, yeni.size() / 4) << ad << ": " << log.substr(yer, 120);
      }
    }
    if (::testing::Test::HasFatalFailure()) break;
  }
  EXPECT_EQ(test::dosya_icerigi(o.disari / "tanik.txt"), "dokunulmaz");
  EXPECT_GE(olduruldu, noktalar.size() * 3 / 4);
  // Kills caught the body half built (how many depends on the machine's pace).
  EXPECT_GE(yarim, 5u);
  std::printf("ipucu_coku %s: %zu kill points, %zu runs killed, %zu with a partial .yeni\n", sen.ad,
              noktalar.size(), olduruldu, yarim);
}

INSTANTIATE_TEST_SUITE_P(Yollar, IpucuCoku,
                         ::testing::Values(Senaryo{"yama", true}, Senaryo{"dilimler", false}),
                         [](const auto& i) { return std::string(i.param.ad); });

}  // namespace
}  // namespace kv
