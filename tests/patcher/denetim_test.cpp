// The verification phase: one file at a time and a pool of eight give the
// same download list, texts and order of statuses; pause and stop reach every
// hashing thread; a disk that seeks is read one file at a time unless the
// data is in memory; a pause holds entries with nothing to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "guncelle_ortami.hpp"
#include "patcher/denetim_havuzu.hpp"
#include "patcher/yama.hpp"
#include "release/ozet.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using test::girdi;
using test::govde;

constexpr size_t MiB = 1048576;
const char BEKLENMEYEN[] = "Kurulum klasöründe beklenmeyen bağlantı ya da klasör: ";

TEST(DenetimIsciSayisi, Cekirdekler) {
  struct {
    const char* ad;
    unsigned istenen, cekirdek;
    unsigned beklenen;
  } durumlar[] = {
      {"one per core", 0, 8, 8},
      {"cores unknown", 0, 0, 1},
      {"more cores than the cap", 0, 64, DENETIM_ISCI_USTU},
      {"asked for", 8, 2, 8},
      {"asked for one", 1, 8, 1},
      {"asked above the cap", 40, 2, DENETIM_ISCI_USTU},
  };
  for (const auto& c : durumlar)
    EXPECT_EQ(denetim_isci_sayisi(c.istenen, c.cekirdek), c.beklenen) << c.ad;
}

// Beside the others, or one at a time: what the disk says, what the system
// says of the file's data, and what the reads one at a time delivered.
TEST(DenetimIsciSayisi, YanyanaOkuma) {
  using platform::Arama;
  using platform::Bellekte;
  constexpr uint64_t OLCUM = SIRALI_OLCUM_BAYT;
  // Nanoseconds for `bayt` at `hiz` bytes per second.
  auto sure = [](uint64_t bayt, double hiz) { return static_cast<uint64_t>(bayt / hiz * 1e9); };
  constexpr uint64_t BUYUK = 3 * MiB;
  struct {
    const char* ad;
    Arama arama;
    uint64_t boyut;
    Bellekte bellekte;
    SiraliOkuma olcum;
    bool beklenen;
  } durumlar[] = {
      {"no seek penalty", Arama::yok, BUYUK, Bellekte::hayir, {}, true},
      {"no seek penalty, memory unknown", Arama::yok, BUYUK, Bellekte::bilinmiyor, {}, true},
      {"seeks, data in memory", Arama::var, BUYUK, Bellekte::evet, {}, true},
      {"cannot be told, data in memory", Arama::bilinmiyor, BUYUK, Bellekte::evet, {}, true},
      {"seeks, data on disk, nothing read yet", Arama::var, BUYUK, Bellekte::hayir, {}, false},
      {"nothing known, nothing read yet",
       Arama::bilinmiyor,
       BUYUK,
       Bellekte::bilinmiyor,
       {},
       false},
      {"one block, read in one request", Arama::var, MiB, Bellekte::hayir, {}, true},
      {"empty", Arama::bilinmiyor, 0, Bellekte::bilinmiyor, {}, true},
      {"a byte over one block", Arama::var, MiB + 1, Bellekte::hayir, {}, false},
      {"reads at memory speed",
       Arama::var,
       BUYUK,
       Bellekte::hayir,
       {OLCUM, sure(OLCUM, 8e9)},
       true},
      {"reads at memory speed, nothing known",
       Arama::bilinmiyor,
       BUYUK,
       Bellekte::bilinmiyor,
       {4 * OLCUM, sure(4 * OLCUM, 3e9)},
       true},
      {"just at the rate",
       Arama::var,
       BUYUK,
       Bellekte::hayir,
       {OLCUM, sure(OLCUM, SEKEN_DISK_USTU)},
       true},
      {"just below the rate",
       Arama::var,
       BUYUK,
       Bellekte::hayir,
       {OLCUM, sure(OLCUM, SEKEN_DISK_USTU) + 1000},
       false},
      {"a spinning disk's rate",
       Arama::var,
       BUYUK,
       Bellekte::hayir,
       {8 * OLCUM, sure(8 * OLCUM, 250e6)},
       false},
      {"a drive cache's burst over SATA",
       Arama::var,
       BUYUK,
       Bellekte::bilinmiyor,
       {OLCUM, sure(OLCUM, 550e6)},
       false},
      {"fast, but too few bytes", Arama::var, BUYUK, Bellekte::hayir, {OLCUM - 1, 1000}, false},
      {"fast, nothing timed", Arama::bilinmiyor, BUYUK, Bellekte::hayir, {OLCUM, 0}, true},
      {"beyond 18 GB read",
       Arama::var,
       BUYUK,
       Bellekte::hayir,
       {40ull << 30, sure(40ull << 30, 2e9)},
       true},
  };
  for (const auto& c : durumlar)
    EXPECT_EQ(yanyana_okunur(c.arama, c.boyut, c.bellekte, c.olcum), c.beklenen) << c.ad;
}

// A tree of files from 3 bytes to 2 MiB, over four orders of magnitude and
// across block boundaries: some match, some differ in one byte (hashed whole),
// some are missing or a byte short (never read), two are settings files, the
// launcher's entry differs, and with `engel` a folder stands where a file of
// the middle goes.
struct Agac {
  std::vector<Dosya> dosyalar;
  std::vector<std::string> indirilecek;  // the expected download list
  std::vector<std::string> eski_ozetler;
  size_t engel_no = 0;        // 1-based entry of the folder in the way
  uint64_t engele_kadar = 0;  // bytes counted before it
};

Agac agac_kur(test::GuncelleOrtami& o, bool engel) {
  const size_t boyutlar[] = {12, 345, 6789, 70001, 900000, 2 * MiB + 17, 3, 48000};
  constexpr unsigned ENGEL = 30, LAUNCHER_NO = 40;
  Agac a;
  // The launcher's entry goes first, then the others in manifest order.
  a.indirilecek.push_back(test::LAUNCHER);
  a.eski_ozetler.push_back("");
  for (unsigned i = 0; i < 48; ++i) {
    const std::string icerik = govde(boyutlar[i % 8], i);
    const bool ilk = i == 5 || i == 17;
    std::string yol = "d" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".bin";
    if (ilk) yol = "ayar" + std::to_string(i) + ".cfg";
    if (i == LAUNCHER_NO) yol = test::LAUNCHER;
    a.dosyalar.push_back(girdi(yol, icerik, ilk));
    if (i < ENGEL && !ilk) a.engele_kadar += icerik.size();
    if (engel && i == ENGEL) {
      fs::create_directories(o.oyun / yol);
      a.engel_no = i + 1;
      continue;
    }

    const bool eksik = i == 17 || (!ilk && i % 7 == 3);
    const bool kisa = !eksik && i % 11 == 2;
    std::string disk = icerik;
    if (kisa) disk.pop_back();
    if (!eksik && !kisa && (i % 5 == 1 || i == LAUNCHER_NO)) disk[disk.size() / 2] ^= 0x20;
    if (!eksik) test::dosya_yaz(o.oyun / yol, disk);
    if (!eksik && (ilk || disk == icerik)) continue;

    o.yayin->govde_yaz(icerik);
    // Only a file of the right size is read, and so hashed.
    const std::string ozet = eksik || kisa ? "" : test::YayinKurucu::ozet_metni(disk);
    if (i == LAUNCHER_NO) {
      a.eski_ozetler[0] = ozet;
    } else {
      a.indirilecek.push_back(yol);
      a.eski_ozetler.push_back(ozet);
    }
  }
  return a;
}

// What an observer and the download phase see of one verification.
struct Gorulen {
  int sonuc = -9;
  std::vector<std::string> liste, ozetler;
  std::vector<std::pair<uint64_t, std::string>> sira;  // (i, dosya) as statuses change it
  std::vector<std::string> satirlar;
  test::Durum son;
  uint64_t biten = 0, toplam = 0;
};

// `soguk`: a disk that seeks, with every other file's data not in memory, so
// that the pool reads those one at a time and the rest beside them.
Gorulen denetle(unsigned isci, bool engel, Agac* kurulan = nullptr, bool soguk = false) {
  test::GuncelleOrtami o;
  o.secenek.denetim_iscisi = isci;
  if (soguk) {
    o.secenek.arama = [](const std::u16string&) { return platform::Arama::var; };
    o.secenek.bellek = [](const std::string& yol) {
      return std::hash<std::string>{}(yol) % 2 == 0 ? platform::Bellekte::evet
                                                    : platform::Bellekte::hayir;
    };
  }
  Agac a = agac_kur(o, engel);
  Yama& y = o.yeni_yama();
  Gorulen g;
  std::vector<const Dosya*> liste;
  g.sonuc = y.denetle(a.dosyalar, {}, liste, g.ozetler);
  for (const Dosya* d : liste) g.liste.push_back(d->yol);
  g.biten = y.biten_bayt;
  g.toplam = y.toplam_bayt;
  for (const auto& d : o.durumlar())
    if (g.sira.empty() || g.sira.back().first != d.i) g.sira.push_back({d.i, d.dosya});
  if (!o.durumlar().empty()) g.son = o.durumlar().back();
  g.satirlar = o.satirlar();
  if (kurulan != nullptr) *kurulan = std::move(a);
  return g;
}

TEST(Denetim, HavuzTekDosyaylaAyni) {
  for (bool engel : {false, true}) {
    Agac a;
    const Gorulen tek = denetle(1, engel, &a);
    const Gorulen havuz = denetle(8, engel);
    const Gorulen karisik = denetle(8, engel, nullptr, true);
    const char* ad = engel ? "with a folder in the way" : "without";

    std::vector<std::pair<uint64_t, std::string>> sira;
    const size_t son = engel ? a.engel_no : a.dosyalar.size();
    for (size_t k = 1; k <= son; ++k) sira.push_back({k, a.dosyalar[k - 1].yol});
    for (const Gorulen* g : {&tek, &havuz, &karisik}) {
      const char* kim = g == &tek     ? "one thread"
                        : g == &havuz ? "eight"
                                      : "eight, half of the files in their turn";
      EXPECT_EQ(g->sira, sira) << ad << ", " << kim << ": every entry named, in order";
      EXPECT_EQ(g->sonuc, engel ? 1 : 0) << ad << ", " << kim;
      if (!engel) {
        EXPECT_EQ(g->liste, a.indirilecek) << kim;
        EXPECT_EQ(g->ozetler, a.eski_ozetler) << kim;
        EXPECT_EQ(g->biten, g->toplam) << kim;
        EXPECT_TRUE(g->satirlar.empty()) << kim;
        continue;
      }
      const std::string metin = BEKLENMEYEN + a.dosyalar[a.engel_no - 1].yol;
      EXPECT_EQ(g->satirlar, std::vector<std::string>{"HATA: " + metin}) << kim;
      EXPECT_EQ(g->son.asama, "hata") << kim;
      EXPECT_EQ(g->son.mesaj, metin) << kim;
      EXPECT_EQ(g->son.i, a.engel_no) << kim;
      EXPECT_EQ(g->biten, a.engele_kadar) << kim << ": nothing after the error is counted";
      EXPECT_EQ(g->son.yuzde, a.engele_kadar * 100 / g->toplam) << kim;
    }
  }
}

// The whole phase and the downloads after it: the same log, files and state.
TEST(Denetim, HavuzlaIndirmeSirasi) {
  std::vector<std::string> satirlar[2];
  std::map<std::string, std::string> dosyalar[2];
  for (unsigned isci : {1u, 8u}) {
    test::GuncelleOrtami o;
    o.secenek.denetim_iscisi = isci;
    Agac a = agac_kur(o, false);
    Yama& y = o.yeni_yama();
    y.dosyalar = a.dosyalar;
    y.surum = "2";
    EXPECT_EQ(y.esitle(2, {}), 0) << isci;
    satirlar[isci == 8] = o.satirlar();
    dosyalar[isci == 8] = test::oyun_dosyalari(o.oyun);
    std::vector<std::string> indirilen;
    for (const std::string& s : o.satirlar())
      if (s.rfind("indirildi: ", 0) == 0) indirilen.push_back(s.substr(11));
    EXPECT_EQ(indirilen, a.indirilecek) << isci;
  }
  EXPECT_EQ(satirlar[0], satirlar[1]);
  EXPECT_EQ(dosyalar[0], dosyalar[1]);
}

// More entries than the run's thread walks ahead of the first one not
// finished: a run of `ilk` entries that need no reading fills the whole
// window and is done at once, so the window runs empty before the entries
// after it are taken; the differing files there are still found, in order.
TEST(Denetim, PenceredenUzunYayin) {
  test::GuncelleOrtami o;
  o.secenek.denetim_iscisi = 8;
  std::vector<Dosya> dosyalar;
  std::vector<std::string> beklenen;
  const std::set<unsigned> farkli{4500, 4501, 6000, 9000};
  for (unsigned i = 0; i < 9001; ++i) {
    const bool ilk = i < 4500;
    const std::string yol = "k" + std::to_string(i % 10) + "/" + std::to_string(i);
    const std::string icerik = govde(1 + i % 3, i);
    dosyalar.push_back(girdi(yol, icerik, ilk));
    std::string disk = icerik;
    if (farkli.count(i) != 0) {
      disk[0] ^= 0x20;
      beklenen.push_back(yol);
    }
    test::dosya_yaz(o.oyun / yol, disk);
  }
  Yama& y = o.yeni_yama();
  std::vector<const Dosya*> liste;
  std::vector<std::string> ozetler;
  ASSERT_EQ(y.denetle(dosyalar, {}, liste, ozetler), 0);
  std::vector<std::string> yollar;
  for (const Dosya* d : liste) yollar.push_back(d->yol);
  EXPECT_EQ(yollar, beklenen);
  EXPECT_EQ(y.biten_bayt, y.toplam_bayt);
}

// `adet` files of `boyut` bytes each, all different, at ad + number + uzanti
// in the game folder, and their entries.
std::vector<Dosya> dosyalar_yaz(test::GuncelleOrtami& o, unsigned adet, size_t boyut,
                                const std::string& ad, const std::string& uzanti = "") {
  std::vector<Dosya> dosyalar;
  for (unsigned i = 0; i < adet; ++i) {
    const std::string icerik = govde(boyut, i);
    const std::string yol = ad + std::to_string(i) + uzanti;
    test::dosya_yaz(o.oyun / yol, icerik);
    dosyalar.push_back(girdi(yol, icerik));
  }
  return dosyalar;
}

// Nothing of the game folder is open: Windows refuses a file opened without
// sharing while any handle holds it; on Linux the process's descriptors tell.
void acik_kalmadi(const fs::path& oyun, const std::vector<Dosya>& dosyalar) {
  for (const Dosya& d : dosyalar) {
    platform::AcikDosya f = platform::ac(test::u16(oyun / d.yol), platform::Acilis::okuma_yazma);
    EXPECT_TRUE(f.acik()) << d.yol << " is still open";
  }
#ifndef _WIN32
  const std::string kok = fs::canonical(oyun).string() + "/";
  for (const auto& g : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string hedef = fs::read_symlink(g.path(), ec).string();
    EXPECT_NE(hedef.rfind(kok, 0), 0u) << hedef << " is still open";
  }
#endif
}

TEST(Denetim, HavuzdaDuraklatmaVeDurdurma) {
  test::GuncelleOrtami o;
  const std::vector<Dosya> dosyalar = dosyalar_yaz(o, 12, 4 * MiB, "paket", ".pck");
  std::atomic<int> acilan{0};
  std::atomic<bool> ikinci_durdurur{false};
  Yama* yp = nullptr;
  steady_clock::time_point durduruldu;
  o.secenek.denetim_kancasi = [&](const std::string&) {
    if (++acilan == 5 && ikinci_durdurur.load()) {
      durduruldu = steady_clock::now();
      yp->durdur.exchange(true);
    }
  };

  // Paused: the threads open their files and read nothing until a stop.
  Yama& y = o.yeni_yama();
  y.duraklat.exchange(true);
  int sonuc = 99;
  steady_clock::time_point bitti;
  std::thread run([&] {
    std::vector<const Dosya*> liste;
    std::vector<std::string> ozetler;
    sonuc = y.denetle(dosyalar, {}, liste, ozetler);
    bitti = steady_clock::now();
  });
  const auto sinir = steady_clock::now() + std::chrono::seconds(20);
  while (acilan.load() < 2 && steady_clock::now() < sinir)
    std::this_thread::sleep_for(milliseconds(5));
  EXPECT_GE(acilan.load(), 2) << "files are checked several at once";
  std::this_thread::sleep_for(milliseconds(300));
  for (const auto& d : o.durumlar()) EXPECT_EQ(d.yuzde, 0u) << "a block was read while paused";
  const auto bas = steady_clock::now();
  y.durdur.exchange(true);
  run.join();
  EXPECT_EQ(sonuc, 2);
  EXPECT_LT(bitti - bas, milliseconds(300));
  for (const auto& d : o.durumlar()) EXPECT_EQ(d.asama, "denetim");
  acik_kalmadi(o.oyun, dosyalar);

  // Stopped while the first files are being read, by the fifth file's open.
  Yama& y2 = o.yeni_yama();
  yp = &y2;
  acilan = 0;
  ikinci_durdurur = true;
  std::vector<const Dosya*> liste;
  std::vector<std::string> ozetler;
  EXPECT_EQ(y2.denetle(dosyalar, {}, liste, ozetler), 2);
  EXPECT_LT(steady_clock::now() - durduruldu, milliseconds(300));
  acik_kalmadi(o.oyun, dosyalar);
}

// Files of more than one block are read several at once where the disk does
// not seek or where their data is in memory, one at a time otherwise (the few
// bytes here never show a rate); the system is asked about the game folder,
// and on Linux about each file, which was just written and so is in memory.
TEST(Denetim, DiskVeBellegeGoreTekTek) {
  using platform::Arama;
  using platform::Bellekte;
  struct {
    const char* ad;
    Arama arama;
    std::optional<Bellekte> bellek;  // nullopt: the system's answer
    bool birden_cok;
  } durumlar[] = {
      {"no seek penalty", Arama::yok, Bellekte::hayir, true},
      {"seeks, in memory", Arama::var, Bellekte::evet, true},
      {"seeks, not in memory", Arama::var, Bellekte::hayir, false},
      {"nothing known", Arama::bilinmiyor, Bellekte::bilinmiyor, false},
      {"seeks, as the system says of the files", Arama::var, std::nullopt,
       platform::ayirici() == u'/'},
  };
  for (const auto& c : durumlar) {
    test::GuncelleOrtami o;
    const std::vector<Dosya> dosyalar = dosyalar_yaz(o, 6, MiB + 100000, "f");
    std::u16string sorulan;
    o.secenek.arama = [&](const std::u16string& k) {
      sorulan = k;
      return c.arama;
    };
    if (c.bellek) o.secenek.bellek = [&](const std::string&) { return *c.bellek; };
    // The first file to be read (whichever the threads reach first) waits a
    // while for a second one beside it: long where one is due (a loaded
    // machine may be slow to start it), and where none is, long enough that
    // one read too early would show.
    const auto bekleme = milliseconds(c.birden_cok ? 10000 : 500);
    std::atomic<int> icerde{0}, en_cok{0};
    std::atomic<bool> bekleyen{false};
    o.secenek.denetim_kancasi = [&](const std::string&) {
      const int n = ++icerde;
      int e = en_cok.load();
      while (n > e && !en_cok.compare_exchange_weak(e, n)) {
      }
      if (!bekleyen.exchange(true)) {
        const auto sinir = steady_clock::now() + bekleme;
        while (icerde.load() < 2 && steady_clock::now() < sinir)
          std::this_thread::sleep_for(milliseconds(1));
      }
      --icerde;
    };
    // The system's answer holds only while the files stay in memory: a
    // machine short of it may drop them (clean once written) meanwhile.
    auto bellekteler = [&] {
      for (const Dosya& d : dosyalar) {
        platform::AcikDosya f =
            platform::ac(test::u16(o.oyun / d.yol), platform::Acilis::okuma_sirali);
        if (platform::bellekte(f, d.boyut) != Bellekte::evet) return false;
      }
      return true;
    };
    const bool once = c.bellek || bellekteler();
    Yama& y = o.yeni_yama();
    std::vector<const Dosya*> liste;
    std::vector<std::string> ozetler;
    EXPECT_EQ(y.denetle(dosyalar, {}, liste, ozetler), 0) << c.ad;
    EXPECT_TRUE(liste.empty()) << c.ad;
    EXPECT_EQ(sorulan, y.klasor_uzun) << c.ad;
    if (c.birden_cok && !(once && (c.bellek || bellekteler()))) {
      std::cout << c.ad << ": the files left the system's memory, not judged\n";
    } else if (c.birden_cok)
      EXPECT_GE(en_cok.load(), 2) << c.ad << ": several files at once";
    else
      EXPECT_EQ(en_cok.load(), 1) << c.ad << ": one file at a time";
  }
}

// Files waiting for their turn on a disk that seeks see a stop as promptly as
// those being read, and nothing stays open.
TEST(Denetim, SiraBekleyenlerDurur) {
  test::GuncelleOrtami o;
  o.secenek.arama = [](const std::u16string&) { return platform::Arama::var; };
  o.secenek.bellek = [](const std::string&) { return platform::Bellekte::hayir; };
  const std::vector<Dosya> dosyalar = dosyalar_yaz(o, 6, 2 * MiB, "paket", ".pck");
  Yama* yp = nullptr;
  steady_clock::time_point durduruldu;
  std::atomic<int> okunan{0};
  o.secenek.denetim_kancasi = [&](const std::string&) {
    ++okunan;
    // The others are open and waiting by now: give them time to be.
    std::this_thread::sleep_for(milliseconds(150));
    durduruldu = steady_clock::now();
    yp->durdur.exchange(true);
  };
  Yama& y = o.yeni_yama();
  yp = &y;
  std::vector<const Dosya*> liste;
  std::vector<std::string> ozetler;
  EXPECT_EQ(y.denetle(dosyalar, {}, liste, ozetler), 2);
  EXPECT_LT(steady_clock::now() - durduruldu, milliseconds(300));
  EXPECT_EQ(okunan.load(), 1) << "only the file in its turn was read";
  acik_kalmadi(o.oyun, dosyalar);
}

// A pause holds entries with nothing to read as it holds blocks: a run of 400
// empty files neither passes the verification nor writes the state file while
// paused, on one thread or on the pool; lifted, the run ends as ever, and a
// stop ends it stopped.
TEST(Denetim, DuraklatmaBosDosyalariTutar) {
  for (unsigned isci : {1u, 8u}) {
    for (bool durdur : {false, true}) {
      const std::string ad = std::to_string(isci) + (durdur ? " threads, stopped" : " threads");
      test::GuncelleOrtami o;
      o.secenek.denetim_iscisi = isci;
      test::Yayin r;
      for (unsigned i = 0; i < 400; ++i) {
        const std::string yol = "bos/" + std::to_string(i);
        r.dosyalar.push_back({yol, ""});
        test::dosya_yaz(o.oyun / yol, "");
      }
      o.yayin->yayinla(r);
      Yama& y = o.yeni_yama();
      y.duraklat.exchange(true);
      std::atomic<int> sonuc{99};
      std::thread run([&] { sonuc = y.guncelle(); });
      const auto sinir = steady_clock::now() + std::chrono::seconds(20);
      while (o.durumlar("denetim").empty() && steady_clock::now() < sinir)
        std::this_thread::sleep_for(milliseconds(5));
      std::this_thread::sleep_for(milliseconds(400));
      EXPECT_EQ(sonuc.load(), 99) << ad << ": the run went on while paused";
      EXPECT_FALSE(fs::exists(o.oyun / ".yama_durum")) << ad;
      uint64_t en_ileri = 0;
      for (const auto& d : o.durumlar("denetim")) en_ileri = std::max(en_ileri, d.i);
      EXPECT_EQ(en_ileri, 1u) << ad << ": an entry after the first was reached";
      EXPECT_TRUE(o.durumlar("guncel").empty()) << ad;
      (durdur ? y.durdur : y.duraklat).exchange(durdur);
      run.join();
      EXPECT_EQ(sonuc.load(), durdur ? 2 : 0) << ad;
      EXPECT_EQ(fs::exists(o.oyun / ".yama_durum"), !durdur) << ad;
      if (!durdur) {
        EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r)) << ad;
      }
    }
  }
}

}  // namespace
}  // namespace kv
