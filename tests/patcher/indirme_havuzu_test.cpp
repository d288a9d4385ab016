// Update runs with several downloads in flight: files that finish out of
// order are put in place and logged in list order, the first failure in list
// order is the run's, a pause holds and a stop ends every transfer, a kill
// leaves only resumable or complete temporary files, connections are kept
// from file to file, and a release of many tiny files runs in bounded
// descriptors, threads and memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "coku_destek.hpp"
#include "guncelle_ortami.hpp"
#include "patcher/is_baslat.hpp"
#include "patcher/yama.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::govde;
using namespace std::chrono_literals;

constexpr unsigned HAVUZ = 8;

// "indirildi: " lines of the last run, in order.
std::vector<std::string> indirilenler(const test::GuncelleOrtami& o) {
  std::vector<std::string> v;
  for (const std::string& s : o.son_calisma())
    if (s.rfind("indirildi: ", 0) == 0) v.push_back(s.substr(11));
  return v;
}

std::vector<std::string> yollar(const test::Yayin& r) {
  std::vector<std::string> v;
  for (const auto& d : r.dosyalar) v.push_back(d.yol);
  return v;
}

// The files (not ".yeni") whose name ends as given, with their sizes.
size_t boyut(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : static_cast<size_t>(n);
}

// The first file stalls before its answer while the others arrive: they wait,
// complete under their temporary names, and go in place and into the log
// after it, in list order; the statuses name the files in that order too.
TEST(IndirmeHavuzu, SirasizBitenlerSirayla) {
  test::GuncelleOrtami o;
  o.secenek.eszamanli_indirme = HAVUZ;
  test::Yayin r;
  r.dosyalar = {{"a/ilk.bin", govde(20000, 1)}};
  for (int i = 0; i < 12; ++i)
    r.dosyalar.push_back({"b/" + std::to_string(i) + ".bin", govde(1000 + 37 * i, 10 + i)});
  o.yayin->yayinla(r);
  const std::string ilk_ozet = test::YayinKurucu::ozet_metni(r.dosyalar[0].icerik);
  Yama& y = o.yeni_yama("bekle=700,yalniz=" + ilk_ozet);

  std::atomic<bool> bitti{false};
  bool erken_bitti = false;  // a later file complete while the first is not in place
  std::thread izleyici([&] {
    while (!bitti.load() && !erken_bitti) {
      // By size: Windows will not share a temporary file that is still open.
      if (!fs::exists(o.oyun / "a" / "ilk.bin") &&
          boyut(o.oyun / "b" / "5.bin.yeni") == r.dosyalar[6].icerik.size() &&
          !fs::exists(o.oyun / "b" / "5.bin"))
        erken_bitti = true;
      std::this_thread::sleep_for(5ms);
    }
  });
  EXPECT_EQ(y.guncelle(), 0);
  bitti.exchange(true);
  izleyici.join();
  EXPECT_TRUE(erken_bitti) << "the later files waited for the first to finish";
  EXPECT_EQ(indirilenler(o), yollar(r));
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r));

  // One forced status per file as it becomes the first not in place, in list
  // order; progress only grows and ends at the whole.
  std::vector<std::string> sira;
  uint64_t onceki = 0;
  for (const auto& d : o.durumlar("indirme")) {
    if (sira.empty() || sira.back() != d.dosya) sira.push_back(d.dosya);
    EXPECT_GE(d.yuzde, onceki);
    onceki = d.yuzde;
    EXPECT_EQ(d.n, r.dosyalar.size());
    EXPECT_EQ(r.dosyalar[d.i - 1].yol, d.dosya);
  }
  EXPECT_EQ(sira, yollar(r));
}

// The second file fails late (it stalls, then 404 on every attempt); the
// fourth fails at once (its body on the server is not the manifest's). The
// second's text is the run's error; the third finished but is not put in
// place, and nothing after the second is logged.
TEST(IndirmeHavuzu, SiradakiIlkHataKazanir) {
  test::GuncelleOrtami o;
  o.secenek.eszamanli_indirme = HAVUZ;
  test::Yayin r;
  r.dosyalar = {{"a.bin", govde(5000, 1)},
                {"b.bin", govde(6000, 2)},
                {"c.bin", govde(7000, 3)},
                {"d.bin", govde(8000, 4)},
                {"e.bin", govde(9000, 5)}};
  o.yayin->yayinla(r);
  test::dosya_yaz(o.govde_yolu(r.dosyalar[3].icerik), govde(8000, 99));
  const std::string b_ozet = test::YayinKurucu::ozet_metni(r.dosyalar[1].icerik);
  Yama& y = o.yeni_yama("bekle=150,durum=404,yalniz=" + b_ozet);
  EXPECT_EQ(y.guncelle(), 1);

  EXPECT_EQ(o.durumlar().back().asama, "hata");
  EXPECT_EQ(o.durumlar().back().mesaj, "İndirilemedi: b.bin (HTTP 404)");
  const auto satirlar = o.son_calisma();
  EXPECT_EQ(std::count_if(satirlar.begin(), satirlar.end(),
                          [](const std::string& s) { return s.rfind("HATA: ", 0) == 0; }),
            1);
  EXPECT_EQ(indirilenler(o), (std::vector<std::string>{"a.bin"}));
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "a.bin"), r.dosyalar[0].icerik);
  EXPECT_FALSE(fs::exists(o.oyun / "b.bin"));
  EXPECT_FALSE(fs::exists(o.oyun / "c.bin"));
  EXPECT_EQ(test::dosya_icerigi(o.oyun / "c.bin.yeni"), r.dosyalar[2].icerik);
  EXPECT_FALSE(fs::exists(o.oyun / "d.bin"));
  EXPECT_FALSE(fs::exists(o.oyun / ".yama_durum"));
  // d.bin was tried and refused twice before b.bin gave up.
  EXPECT_EQ(o.govde_istekleri(r.dosyalar[3].icerik).size(), 2u);

  // Fixed on the server: the next run puts c.bin in place without asking.
  const size_t c_istekleri = o.govde_istekleri(r.dosyalar[2].icerik).size();
  test::dosya_yaz(o.govde_yolu(r.dosyalar[3].icerik), r.dosyalar[3].icerik);
  EXPECT_EQ(o.yeni_yama().guncelle(), 0);
  EXPECT_EQ(o.govde_istekleri(r.dosyalar[2].icerik).size(), c_istekleri);
  EXPECT_EQ(indirilenler(o), (std::vector<std::string>{"b.bin", "c.bin", "d.bin", "e.bin"}));
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r));
}

// A release whose bodies trickle in, so that many are in flight at once;
// each longer than one read of the WinHTTP backend (256 KiB), which Wine
// fills before it returns.
test::Yayin yavas_yayin() {
  test::Yayin r;
  for (int i = 0; i < 12; ++i)
    r.dosyalar.push_back({"v/" + std::to_string(i) + ".bin", govde(600000 + 1000 * i, 30 + i)});
  return r;
}

// Waits until at least `n` downloads are partial; false after 60 s.
bool yarim_bekle(const test::GuncelleOrtami& o, const test::Yayin& r, size_t n);

// The partial downloads in the folder and their sizes.
std::map<std::string, size_t> yarimlar(const test::GuncelleOrtami& o, const test::Yayin& r) {
  std::map<std::string, size_t> v;
  for (const auto& d : r.dosyalar) {
    const size_t n = boyut(o.oyun / (d.yol + ".yeni"));
    if (n > 0 && n < d.icerik.size()) v[d.yol] = n;
  }
  return v;
}

bool yarim_bekle(const test::GuncelleOrtami& o, const test::Yayin& r, size_t n) {
  const auto son = std::chrono::steady_clock::now() + 60s;
  while (yarimlar(o, r).size() < n) {
    if (std::chrono::steady_clock::now() > son) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// An update run of the slow release with HAVUZ in flight, on a thread of its
// own from construction; a test that ends early stops it.
struct YavasCalisma {
  test::GuncelleOrtami o;
  const test::Yayin r = yavas_yayin();
  Yama* y = nullptr;
  int sonuc = -1;
  std::chrono::steady_clock::time_point bitis;
  std::thread isci;

  YavasCalisma() {
    o.secenek.eszamanli_indirme = HAVUZ;
    o.yayin->yayinla(r);
    y = &o.yeni_yama("yavas=2");
    isci = std::thread([this] {
      sonuc = y->guncelle();
      bitis = std::chrono::steady_clock::now();
    });
  }
  ~YavasCalisma() {
    if (!isci.joinable()) return;
    y->durdur.exchange(true);
    isci.join();
  }
};

TEST(IndirmeHavuzu, DuraklatmaHepsiniTutar) {
  YavasCalisma c;
  auto& o = c.o;
  auto& r = c.r;
  Yama& y = *c.y;
  const bool yarim = yarim_bekle(o, r, 3);
  y.duraklat.exchange(true);
  // What was already read when the pause came may still be written and
  // reported; a slow machine (Wine under load, where a thread past the
  // pause check can wait long for the processor) takes a while for that.
  // Then nothing may move: files and statuses hold still for good.
  auto tutulan = yarimlar(o, r);
  int iletiler = o.ileti_sayisi.load();
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(1s);
    const auto simdi = yarimlar(o, r);
    const int ileti = o.ileti_sayisi.load();
    if (simdi == tutulan && ileti == iletiler) break;
    tutulan = simdi;
    iletiler = ileti;
  }
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(yarim) << "fewer than 3 downloads at once";
  EXPECT_GE(tutulan.size(), 3u);
  EXPECT_EQ(yarimlar(o, r), tutulan) << "a transfer went on while paused";
  EXPECT_EQ(o.ileti_sayisi.load(), iletiler) << "progress moved while paused";
  y.duraklat.exchange(false);
  c.isci.join();
  EXPECT_EQ(c.sonuc, 0);
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r));
}

// A stop with several transfers under way ends the run soon, with every
// partial download kept; the next run resumes each from where it stood.
TEST(IndirmeHavuzu, DurdurmaHepsiniKeser) {
  YavasCalisma c;
  auto& o = c.o;
  auto& r = c.r;
  Yama& y = *c.y;
  EXPECT_TRUE(yarim_bekle(o, r, 3)) << "fewer than 3 downloads at once";
  const auto baslangic = std::chrono::steady_clock::now();
  y.durdur.exchange(true);
  c.isci.join();
  EXPECT_EQ(c.sonuc, 2);
  // Seen between blocks: a block here is at most 256 KiB, which Wine's
  // WinHTTP fills before it returns (half a second at this server's pace).
  EXPECT_LT(c.bitis - baslangic, 2s);
  for (const auto& d : o.durumlar()) EXPECT_NE(d.asama, "hata") << d.ham;
  const auto kalan = yarimlar(o, r);
  EXPECT_GE(kalan.size(), 3u);

  EXPECT_EQ(o.yeni_yama().guncelle(), 0);
  for (const auto& [yol, n] : kalan) {
    const auto& icerik = std::find_if(r.dosyalar.begin(), r.dosyalar.end(), [&](const auto& d) {
                           return d.yol == yol;
                         })->icerik;
    EXPECT_EQ(o.araliklar(icerik).back(), "bytes=" + std::to_string(n) + "-") << yol;
  }
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r));
}

// A stop while every transfer waits on a stalled server ends the run at once
// (not when the server goes on), one at a time and with a pool, and the
// next run resumes what the stopped one had.
TEST(IndirmeHavuzu, DurdurmaDuranAktarimiBeklemez) {
  for (unsigned adet : {1u, HAVUZ}) {
    test::GuncelleOrtami o;
    o.secenek.eszamanli_indirme = adet;
    test::Yayin r;
    for (int i = 0; i < 4; ++i)
      r.dosyalar.push_back({"d/" + std::to_string(i) + ".bin", govde(600000, 70 + i)});
    o.yayin->yayinla(r);
    // More than one read of the WinHTTP backend arrives before the stall.
    Yama& y = o.yeni_yama(test::wine_altinda() ? "bekle=3000,bekle_bayt=300000"
                                               : "bekle=10000,bekle_bayt=300000");
    int sonuc = -1;
    std::chrono::steady_clock::time_point bitis;
    std::thread isci([&] {
      sonuc = y.guncelle();
      bitis = std::chrono::steady_clock::now();
    });
    const size_t beklenen = adet == 1 ? 1 : 3;
    const bool yarim = yarim_bekle(o, r, beklenen);
    const auto durduruldu = std::chrono::steady_clock::now();
    y.durdur.exchange(true);
    isci.join();
    EXPECT_TRUE(yarim) << adet << ": fewer partial downloads than " << beklenen;
    EXPECT_EQ(sonuc, 2) << adet;
    // Each stall lasts 10 s. Wine's WinHTTP does not wake a waiting call
    // when its request is closed (Windows cancels it): there the (shorter)
    // stalls run out first.
    if (!test::wine_altinda()) {
      EXPECT_LT(bitis - durduruldu, 3s) << adet;
    }
    EXPECT_GE(yarimlar(o, r).size(), beklenen) << adet;
    EXPECT_EQ(o.yeni_yama().guncelle(), 0) << adet;
    EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r)) << adet;
  }
}

// A pause holds a release of empty files, which have no body block to hold
// them: paused as the downloads begin, or once the first file went to the
// commit stage with more finished behind it, no further file is put in place
// and no state file is written, one at a time and with a pool; a stop then
// ends the run at once, and the next run installs everything.
TEST(IndirmeHavuzu, DuraklatmaBosDosyalariTutar) {
  struct Durum {
    unsigned adet;
    uint64_t dosya_no;  // paused at the status that names this file
    size_t en_cok;      // files in place by then (the one handed over may go)
  };
  for (const Durum c : {Durum{1, 1, 0}, Durum{HAVUZ, 1, 0}, Durum{1, 2, 1}, Durum{HAVUZ, 2, 1}}) {
    const std::string ad = std::to_string(c.adet) + " " + std::to_string(c.dosya_no);
    test::GuncelleOrtami o;
    o.secenek.eszamanli_indirme = c.adet;
    test::Yayin r;
    for (int i = 0; i < 400; ++i) r.dosyalar.push_back({"e/" + std::to_string(i), ""});
    o.yayin->yayinla(r);
    Yama& y = o.yeni_yama();
    o.ileti_kancasi = [&](const std::string& m) {
      const test::Durum d = test::durum_coz(m);
      if (d.asama == "indirme" && d.i == c.dosya_no) y.duraklat.exchange(true);
    };
    int sonuc = -1;
    std::chrono::steady_clock::time_point bitis;
    std::thread isci([&] {
      sonuc = y.guncelle();
      bitis = std::chrono::steady_clock::now();
    });
    auto yerinde = [&] {
      size_t n = 0;
      for (const auto& d : r.dosyalar) n += fs::exists(o.oyun / d.yol) ? 1 : 0;
      return n;
    };
    const auto son = std::chrono::steady_clock::now() + 30s;
    while (!y.duraklat.load() && std::chrono::steady_clock::now() < son)
      std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(1500ms);
    EXPECT_LE(yerinde(), c.en_cok) << ad;
    EXPECT_FALSE(fs::exists(o.oyun / ".yama_durum")) << ad;
    const auto durduruldu = std::chrono::steady_clock::now();
    y.durdur.exchange(true);
    isci.join();
    EXPECT_EQ(sonuc, 2) << ad;
    EXPECT_LT(bitis - durduruldu, 2s) << ad;
    EXPECT_FALSE(fs::exists(o.oyun / ".yama_durum")) << ad;
    o.ileti_kancasi = nullptr;
    EXPECT_EQ(o.yeni_yama().guncelle(), 0) << ad;
    EXPECT_EQ(yerinde(), r.dosyalar.size()) << ad;
    EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r)) << ad;
  }
}

// A system that gives the run fewer threads than it asks for, or none: the
// pools, the hashing and the commit stage carry on with what they get (on
// the run's own thread at worst), and the install and the update after it
// end as with every thread, in list order.
TEST(IndirmeHavuzu, IsParcacigiVerilmezse) {
  for (int izin : {0, 1, 2, 5}) {
    test::GuncelleOrtami o;
    o.secenek.eszamanli_indirme = HAVUZ;
    test::Yayin r1;
    r1.surum = "1";
    for (int i = 0; i < 10; ++i)
      r1.dosyalar.push_back({"t/" + std::to_string(i) + ".bin", govde(i == 3 ? 0 : 70000 * i, i)});
    test::Yayin r2 = r1;
    r2.surum = "2";
    r2.sira = 2;
    for (int i : {1, 4, 8}) r2.dosyalar[i].icerik = govde(50000 + i, 100 + i);
    for (const test::Yayin* r : {&r1, &r2}) {
      o.yayin->yayinla(*r);
      Yama& y = o.yeni_yama();
      is_baslatma_siniri(izin);
      const int sonuc = y.guncelle();
      is_baslatma_siniri(-1);
      EXPECT_EQ(sonuc, 0) << izin << " " << r->surum;
      EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(*r)) << izin << " " << r->surum;
      EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(*r)) << izin;
      std::vector<std::string> beklenen;
      for (const auto& d : r->dosyalar)
        if (r == &r1 || d.icerik != r1.dosyalar[&d - r->dosyalar.data()].icerik)
          beklenen.push_back(d.yol);
      EXPECT_EQ(indirilenler(o), beklenen) << izin << " " << r->surum;
    }
  }
}

// Killed while several partial downloads are open: whatever the kill leaves
// is whole or resumable, and the next run ends byte-identical.
TEST(IndirmeHavuzu, OldurulenCalismalar) {
#ifdef _WIN32
  GTEST_SKIP() << "processes are killed with SIGKILL on the Linux build";
#else
  const fs::path program = test::ortam_yolu("KV_GUNCELLE_SURUCU");
  if (program.empty()) GTEST_SKIP() << "KV_GUNCELLE_SURUCU is not set (run through CTest)";
  ::setenv("KV_ESZAMANLI_INDIRME", "8", 1);
  test::GuncelleOrtami o;
  const fs::path launcher = o.oyun / test::LAUNCHER;
  test::Yayin r1;
  r1.surum = "1";
  r1.dosyalar = {{test::LAUNCHER, govde(30000, 1)}, {"v/0.bin", govde(1000, 2)}};
  test::Yayin r2 = yavas_yayin();
  r2.surum = "2";
  r2.sira = 2;
  r2.dosyalar.insert(r2.dosyalar.begin(), {test::LAUNCHER, govde(30000, 1)});
  test::dosya_yaz(launcher, r1.dosyalar[0].icerik);
  o.yayin->yayinla(r1);
  ASSERT_EQ(test::calistir(program, test::surucu_argumanlari(o, launcher)), 0);
  o.yayin->yayinla(r2);
  for (size_t en_az : {2u, 4u, 6u}) {
    const std::string ad = "en az " + std::to_string(en_az) + " yarim";
    const test::KesFn kes = [&, en_az](const std::string&) {
      return yarimlar(o, r2).size() >= en_az;
    };
    test::calistir(program, test::surucu_argumanlari(o, launcher, "yavas=1"), kes, 500);
    test::degismezler(o.oyun, r1, r2, ad);
  }
  EXPECT_EQ(test::calistir(program, test::surucu_argumanlari(o, launcher)), 0);
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r2));
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r2));
  ::unsetenv("KV_ESZAMANLI_INDIRME");
#endif
}

// Open descriptors (handles) and threads of this process right now.
size_t acik_tutamak() {
#ifdef _WIN32
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
#else
  size_t n = 0;
  for ([[maybe_unused]] const auto& g : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
#endif
}
size_t is_parcacigi() {
#ifdef _WIN32
  return 0;  // bounded by the pool's fixed size; not counted here
#else
  size_t n = 0;
  for ([[maybe_unused]] const auto& g : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
#endif
}

// A release of many small files over the run's own connection and the
// pool's: every request goes on one of at most that many connections, each
// kept for file after file (none opened per file).
TEST(IndirmeHavuzu, BaglantilarYenidenKullanilir) {
  for (unsigned adet : {1u, 3u, HAVUZ}) {
    SCOPED_TRACE("in flight: " + std::to_string(adet));
    test::GuncelleOrtami o;
    o.secenek.eszamanli_indirme = adet;
    test::Yayin r;
    for (int i = 0; i < 80; ++i)
      r.dosyalar.push_back({"k" + std::to_string(i % 4) + "/" + std::to_string(i) + ".bin",
                            govde(500 + 113 * i, 40 + i)});
    o.yayin->yayinla(r);
    ASSERT_EQ(o.yeni_yama().guncelle(), 0);
    ASSERT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r));
    const auto istekler = test::istekler("/" + o.sunucu_klasoru + "/");
    ASSERT_GE(istekler.size(), r.dosyalar.size() + 2);  // the pointer, the manifest
    std::set<unsigned> baglantilar;
    for (const auto& i : istekler) {
      EXPECT_NE(i.baglanti, 0u) << i.hedef;
      baglantilar.insert(i.baglanti);
    }
    // The run's connection (pointer, manifest, the launcher's own file) and
    // one per download in flight.
    EXPECT_LE(baglantilar.size(), adet + 1);
  }
}

// 20,000 empty and tiny files in a few hundred folders: the run completes,
// and what it holds open at any moment stays far below the number of files.
TEST(IndirmeHavuzu, YirmiBinKucukDosya) {
  // A test of its own in CTest, which runs it beside the rest of this file.
  if (test::ortam_yolu("KV_YIRMI_BIN").empty()) GTEST_SKIP() << "KV_YIRMI_BIN is not set";
  test::GuncelleOrtami o;
  o.secenek.eszamanli_indirme = HAVUZ;
  test::Yayin r;
  for (int i = 0; i < 20000; ++i) {
    const std::string icerik = i % 3 == 0 ? "" : std::to_string(i) + std::string(i % 50, 'x');
    r.dosyalar.push_back({"k" + std::to_string(i % 300) + "/" + std::to_string(i) + ".t", icerik});
  }
  o.yayin->yayinla(r);
  Yama& y = o.yeni_yama();
  const size_t tutamak_once = acik_tutamak();
  const size_t is_once = is_parcacigi();
  std::atomic<bool> bitti{false};
  size_t en_cok_tutamak = 0, en_cok_is = 0;
  std::thread izleyici([&] {
    while (!bitti.load()) {
      en_cok_tutamak = std::max(en_cok_tutamak, acik_tutamak());
      en_cok_is = std::max(en_cok_is, is_parcacigi());
      std::this_thread::sleep_for(20ms);
    }
  });
  EXPECT_EQ(y.guncelle(), 0);
  bitti.exchange(true);
  izleyici.join();
  EXPECT_EQ(test::oyun_dosyalari(o.oyun).size(), r.dosyalar.size());
  EXPECT_EQ(indirilenler(o).size(), r.dosyalar.size());
  // The pool's window and connections, the commit stage's queue and held
  // folders: a few hundred at most.
  EXPECT_LT(en_cok_tutamak, tutamak_once + 700) << "open at once: " << en_cok_tutamak;
  // The pool, its hashing and flushing threads, the commit stage, the
  // connections' own thread (libcurl's multi handle), the watcher.
  EXPECT_LE(en_cok_is, is_once + 3 * HAVUZ + 5);
}

}  // namespace
}  // namespace kv
