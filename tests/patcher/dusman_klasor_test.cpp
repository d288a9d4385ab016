// Whole update runs in a hostile game folder: links planted before the run and
// during it (between verification and download, in a retry wait, at the
// ".yeni" and ".tmp" names), a folder where a file belongs and the reverse, a
// read-only file, a file held open by another handle, a full disk, and a file
// system whose folders cannot be flushed. Each run must end with the right
// result and text, write nothing through a link, leave the sandbox around the
// game folder as it was, and leave the folder either unchanged or advanced as
// far as the run got, with the state file old until the run succeeds.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "guncelle_ortami.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::govde;
using Agac = std::map<std::string, std::string>;

#ifdef _WIN32
constexpr bool kPosix = false;
bool wine_altinda() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
#else
constexpr bool kPosix = true;
bool wine_altinda() { return false; }
#endif

constexpr char kB1[] = "veri/b1.bin";
constexpr char kB2[] = "veri/b2.bin";
const std::string kBaglanti = "Kurulum klasöründe beklenmeyen bağlantı ya da klasör: ";

test::Yayin surum1() {
  test::Yayin y;
  y.surum = "1.0.0";
  y.sira = 1;
  y.dosyalar = {{kB1, govde(40000, 1)}, {kB2, govde(300000, 2)}, {"eski.txt", "dusecek"}};
  return y;
}

test::Yayin surum2() {
  test::Yayin y;
  y.surum = "2.0.0";
  y.sira = 2;
  y.dosyalar = {{kB1, govde(40000, 11)}, {kB2, govde(300000, 12)}, {"yeni/c.txt", "eklenen"}};
  return y;
}

// How far the run got: release 1, release 2's first `yerinde` bodies in place,
// the deletions done, or all of release 2 recorded.
enum class Ilerleme { hic, b1, silme, bitti };

Agac beklenen_agac(const test::Yayin& r1, const test::Yayin& r2, Ilerleme i) {
  Agac a = test::yayin_agaci(r1);
  if (i == Ilerleme::b1) a[kB1] = r2.dosyalar[0].icerik;
  if (i == Ilerleme::silme || i == Ilerleme::bitti) a = test::yayin_agaci(r2);
  return a;
}

struct Durum {
  const char* ad;
  bool posix;    // runs on the Linux build
  bool windows;  // runs on the Windows build
  std::string kurallar;
  // Before the run, with the folder at release 1; may set hooks on `o`.
  std::function<void(test::GuncelleOrtami& o)> hazirla;
  std::string hata;  // "": the run succeeds
  Ilerleme ilerleme;
  // The player's own files that must be as they were, by path.
  Agac oyuncunun;
};

// Replaces the plain folder `ad` with a link to the sandbox's witness folder
// beside the game folder, keeping the folder under another name.
void baglantiya_cevir(test::GuncelleOrtami& o, const std::string& ad) {
  fs::rename(o.oyun / ad, o.oyun / (ad + "_gercek"));
  fs::create_directory_symlink(fs::relative(o.disari, (o.oyun / ad).parent_path()), o.oyun / ad);
}

// The first forced "indirme" status for `yol`: sent before its path is
// walked and its temporary opened.
std::function<void(const std::string&)> indirme_basinda(const std::string& yol,
                                                        std::function<void()> yap) {
  return [yol, yap, oldu = false](const std::string& m) mutable {
    if (oldu) return;
    const test::Durum d = test::durum_coz(m);
    if (d.asama == "indirme" && d.dosya == yol) {
      oldu = true;
      yap();
    }
  };
}

std::vector<Durum> durumlar() {
  const std::string b1_ozet = test::YayinKurucu::ozet_metni(surum2().dosyalar[0].icerik);
  return {
      {"dosya_yerinde_klasor",
       true,
       true,
       "",
       [](test::GuncelleOrtami& o) {
         fs::remove(o.oyun / kB1);
         test::dosya_yaz(o.oyun / kB1 / "oyuncu.txt", "oyuncunun");
       },
       kBaglanti + kB1,
       Ilerleme::hic,
       {{std::string(kB1) + "/oyuncu.txt", "oyuncunun"}}},
      {"klasor_yerinde_dosya",
       true,
       true,
       "",
       [](test::GuncelleOrtami& o) { test::dosya_yaz(o.oyun / "yeni", "oyuncunun"); },
       kBaglanti + "yeni/c.txt",
       Ilerleme::hic,
       {{"yeni", "oyuncunun"}}},
      {"baglanti_calismadan_once",
       true,
       false,
       "",
       [](test::GuncelleOrtami& o) { baglantiya_cevir(o, "veri"); },
       kBaglanti + kB1,
       Ilerleme::hic,
       {}},
      {"baglanti_dogrulama_ile_indirme_arasinda",
       true,
       false,
       "",
       [](test::GuncelleOrtami& o) {
         o.ileti_kancasi = indirme_basinda(kB1, [&o] { baglantiya_cevir(o, "veri"); });
       },
       kBaglanti + kB1,
       Ilerleme::hic,
       {}},
      // The first transfer of b1 ends early; the folder turns into a link while
      // the run waits to try again.
      {"baglanti_yeniden_deneme_beklemesinde",
       true,
       false,
       "kes=100,ilk=1,yalniz=" + b1_ozet,
       [](test::GuncelleOrtami& o) {
         o.secenek.bekleme_kancasi = [&o, n = 0]() mutable {
           if (n++ == 0) baglantiya_cevir(o, "veri");
         };
       },
       kBaglanti + kB1,
       Ilerleme::hic,
       {}},
      {"yeni_adinda_baglanti_once",
       true,
       false,
       "",
       [](test::GuncelleOrtami& o) {
         fs::create_symlink("../../disari/tanik.txt", o.oyun / (std::string(kB1) + ".yeni"));
       },
       std::string("Dosya yazılamıyor: ") + kB1 +
           " (oyun açık olabilir ya da klasöre yazma izni yok)",
       Ilerleme::hic,
       {}},
      {"yeni_adinda_baglanti_arada",
       true,
       false,
       "",
       [](test::GuncelleOrtami& o) {
         // The moment between b2's status and its open exists only one file
         // at a time: with several in flight b2 may be complete by then.
         o.secenek.eszamanli_indirme = 1;
         o.ileti_kancasi = indirme_basinda(kB2, [&o] {
           fs::create_symlink("../../disari/tanik.txt", o.oyun / (std::string(kB2) + ".yeni"));
         });
       },
       std::string("Dosya yazılamıyor: ") + kB2 +
           " (oyun açık olabilir ya da klasöre yazma izni yok)",
       Ilerleme::b1,
       {}},
      {"tmp_adinda_baglanti",
       true,
       false,
       "",
       [](test::GuncelleOrtami& o) {
         o.ileti_kancasi = indirme_basinda("yeni/c.txt", [&o] {
           fs::create_symlink("../disari/tanik.txt", o.oyun / ".yama_durum.tmp");
         });
       },
       "Durum dosyası yazılamadı (klasöre yazma izni yok)",
       Ilerleme::silme,
       {}},
      // POSIX replaces a read-only file like any other (the folder decides);
      // Windows refuses to move a file over a read-only one.
      {"salt_okunur_dosya",
       true,
       false,
       "",
       [](test::GuncelleOrtami& o) {
         fs::permissions(o.oyun / kB1,
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       "",
       Ilerleme::bitti,
       {}},
      {"salt_okunur_dosya",
       false,
       true,
       "",
       [](test::GuncelleOrtami& o) {
         fs::permissions(o.oyun / kB1,
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       std::string("Dosya yerine konamadı: ") + kB1 + " (oyun açık olabilir)",
       Ilerleme::hic,
       {}},
  };
}

// The tree below `kok` as test::agac shows it, but named without following
// links: fs::relative resolves a link in the name itself, so a link to the
// witness folder would be listed under the witness folder's name.
Agac agac(const fs::path& kok) {
  Agac v;
  std::error_code ec;
  for (auto g = fs::recursive_directory_iterator(kok, ec); g != fs::recursive_directory_iterator();
       g.increment(ec)) {
    const std::string ad = g->path().lexically_relative(kok).generic_string();
    if (g->is_symlink()) {
      v[ad] = "-> " + fs::read_symlink(g->path()).generic_string();
      g.disable_recursion_pending();
    } else if (g->is_directory()) {
      v[ad] = "<klasor>";
    } else {
      v[ad] = test::dosya_icerigi(g->path());
    }
  }
  return v;
}

// Everything in the sandbox outside the game folder.
Agac disarisi(const test::GuncelleOrtami& o) {
  Agac v;
  for (auto& [ad, icerik] : agac(o.kum))
    if (ad != "oyun" && ad.rfind("oyun/", 0) != 0) v[ad] = icerik;
  return v;
}

void kur(test::GuncelleOrtami& o, const test::Yayin& r1) {
  for (const auto& d : r1.dosyalar) test::dosya_yaz(o.oyun / d.yol, d.icerik);
  test::dosya_yaz(o.oyun / ".yama_durum", test::durum_metni(r1));
}

// The game folder's files without temporaries, and the temporaries apart.
void ayir(const fs::path& oyun, Agac& dosyalar, Agac& geciciler) {
  dosyalar.clear();
  for (auto& [ad, icerik] : agac(oyun))
    if (icerik != "<klasor>" && ad != "launcher.log" && ad != ".yama_durum") dosyalar[ad] = icerik;
  for (auto g = dosyalar.begin(); g != dosyalar.end();) {
    if (g->first.ends_with(".yeni") || g->first.ends_with(".tmp")) {
      geciciler.insert(*g);
      g = dosyalar.erase(g);
    } else {
      ++g;
    }
  }
}

TEST(DusmanKlasor, BaglantilarVeBeklenmeyenKlasorler) {
  const test::Yayin r1 = surum1(), r2 = surum2();
  const Agac r2_agaci = test::yayin_agaci(r2);
  for (const Durum& c : durumlar()) {
    if ((kPosix && !c.posix) || (!kPosix && !c.windows)) continue;
    if (!kPosix && wine_altinda() && std::string(c.ad) == "salt_okunur_dosya") {
      std::printf("%s skipped: Wine replaces a read-only file (its rename ignores the mode)\n",
                  c.ad);
      continue;
    }
    SCOPED_TRACE(c.ad);
    test::GuncelleOrtami o;
    kur(o, r1);
    o.yayin->yayinla(r2);
    const Agac disari = disarisi(o);
    c.hazirla(o);
    const int sonuc = o.yeni_yama(c.kurallar).guncelle();
    o.ileti_kancasi = nullptr;
    EXPECT_EQ(sonuc, c.hata.empty() ? 0 : 1);
    if (!c.hata.empty()) {
      EXPECT_EQ(o.durumlar().back().mesaj, c.hata);
    }
    EXPECT_EQ(disarisi(o), disari) << "nothing outside the game folder changes";

    // Follow no link when looking: the folder as the run left it, with the
    // links and what the player made set aside.
    Agac dosyalar, geciciler;
    ayir(o.oyun, dosyalar, geciciler);
    for (auto g = dosyalar.begin(); g != dosyalar.end();) {
      if (g->second.rfind("-> ", 0) == 0 || g->first.find("_gercek") != std::string::npos ||
          c.oyuncunun.count(g->first))
        g = dosyalar.erase(g);
      else
        ++g;
    }
    for (const auto& [yol, icerik] : c.oyuncunun)
      EXPECT_EQ(test::dosya_icerigi(o.oyun / yol), icerik) << yol;
    Agac beklenen = beklenen_agac(r1, r2, c.ilerleme);
    // What the player made replaces a release's file of the same name or above it.
    for (const auto& [yol, icerik] : c.oyuncunun)
      for (auto g = beklenen.begin(); g != beklenen.end();)
        g = (g->first == yol || yol.rfind(g->first + "/", 0) == 0) ? beklenen.erase(g)
                                                                   : std::next(g);
    // A folder turned into a link takes its files out of view; they stay
    // whole under the folder's new name.
    if (fs::is_symlink(o.oyun / "veri")) {
      for (auto g = beklenen.begin(); g != beklenen.end();)
        g = g->first.rfind("veri/", 0) == 0 ? beklenen.erase(g) : std::next(g);
      EXPECT_EQ(test::dosya_icerigi(o.oyun / "veri_gercek" / "b1.bin"), r1.dosyalar[0].icerik);
    }
    EXPECT_EQ(dosyalar, beklenen);
    for (const auto& [yol, icerik] : geciciler) {
      if (icerik.rfind("-> ", 0) == 0) continue;  // the planted link itself
      std::string hedef = yol.substr(0, yol.rfind('.'));
      // Written before its folder was moved aside for the link.
      if (hedef.rfind("veri_gercek/", 0) == 0) hedef.replace(0, 11, "veri");
      ASSERT_TRUE(r2_agaci.count(hedef)) << yol;
      EXPECT_EQ(r2_agaci.at(hedef).compare(0, icerik.size(), icerik), 0) << yol;
    }
    EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"),
              test::durum_metni(c.ilerleme == Ilerleme::bitti ? r2 : r1));
  }
}

// Whether two paths name one file (std::filesystem's link count is always 1
// on mingw).
bool ayni_dosya(const fs::path& a, const fs::path& b) {
  platform::AcikDosya da = platform::ac(test::u16(a), platform::Acilis::okuma);
  platform::AcikDosya db = platform::ac(test::u16(b), platform::Acilis::okuma);
  uint64_t aa = 0, an = 0, ba = 1, bn = 1;
  return da.kimlik(aa, an) && db.kimlik(ba, bn) && aa == ba && an == bn;
}

// A hard link planted at a name the launcher writes (a download's ".yeni",
// the state file's temporary, the log) to a file outside the game folder: the
// run writes, cuts, appends to and changes the mode of nothing outside, and
// still brings the folder to the release. Wine makes real host hard links
// and reports their count, so this runs on both builds.
TEST(DusmanKlasor, SertBaglantilar) {
  const test::Yayin r1 = surum1(), r2 = surum2();
  for (const std::string& ad :
       {std::string(kB1) + ".yeni", std::string(".yama_durum.tmp"), std::string("launcher.log")}) {
    SCOPED_TRACE(ad);
    test::GuncelleOrtami o;
    kur(o, r1);
    o.yayin->yayinla(r2);
    // Longer than the body, so that a download through it would cut it.
    const fs::path dis = o.disari / "bagli.bin";
    const std::string icerik = govde(50000, 99);
    test::dosya_yaz(dis, icerik);
    fs::permissions(dis, fs::perms::owner_read | fs::perms::owner_write);
    const fs::perms kip = fs::status(dis).permissions();
    fs::create_hard_link(dis, o.oyun / ad);
    ASSERT_TRUE(ayni_dosya(dis, o.oyun / ad));
    const Agac disari = disarisi(o);
    EXPECT_EQ(o.yeni_yama().guncelle(), 0) << o.durumlar().back().mesaj;
    EXPECT_EQ(disarisi(o), disari) << "nothing outside the game folder changes";
    EXPECT_TRUE(test::dosya_icerigi(dis) == icerik);
    EXPECT_EQ(fs::status(dis).permissions(), kip);
    if (fs::exists(o.oyun / ad)) {
      EXPECT_FALSE(ayni_dosya(dis, o.oyun / ad));
    }
    EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r2));
    EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r2));
    EXPECT_EQ(o.son_calisma().back(), "guncel: surum 2.0.0, sira 2, indirilen 3");
  }
}

// A file held open without sharing (the game still running): the verified
// download cannot be moved over it, stays complete, and the next run puts it
// in place without fetching it again.
TEST(DusmanKlasor, AcikTutulanDosya) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX has no sharing modes: an open file is replaced like any other";
#else
  const test::Yayin r1 = surum1(), r2 = surum2();
  test::GuncelleOrtami o;
  kur(o, r1);
  o.yayin->yayinla(r2);
  const Agac disari = disarisi(o);
  HANDLE h = CreateFileW((o.oyun / kB1).wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(o.yeni_yama().guncelle(), 1);
  CloseHandle(h);
  EXPECT_EQ(o.durumlar().back().mesaj,
            std::string("Dosya yerine konamadı: ") + kB1 + " (oyun açık olabilir)");
  EXPECT_EQ(test::dosya_icerigi(o.oyun / (std::string(kB1) + ".yeni")), r2.dosyalar[0].icerik);
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r1));
  const size_t istek = o.govde_istekleri(r2.dosyalar[0].icerik).size();
  EXPECT_EQ(o.yeni_yama().guncelle(), 0);
  EXPECT_EQ(o.govde_istekleri(r2.dosyalar[0].icerik).size(), istek) << "not fetched again";
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r2));
  EXPECT_EQ(disarisi(o), disari);
#endif
}

// A disk that fills up in the middle of a body: the run ends at once with the
// disk text, keeps what it wrote, and the next run resumes from there.
TEST(DusmanKlasor, DiskDolu) {
#ifdef _WIN32
  GTEST_SKIP() << "a file-size limit cannot be set from inside Wine";
#else
  const test::Yayin r1 = surum1(), r2 = surum2();
  test::GuncelleOrtami o;
  kur(o, r1);
  o.yayin->yayinla(r2);
  const Agac disari = disarisi(o);
  Yama& y = o.yeni_yama();
  int sonuc;
  {
    test::DosyaBoyutuSiniri sinir(200000);
    ASSERT_TRUE(sinir.kuruldu());
    sonuc = y.guncelle();
  }
  EXPECT_EQ(sonuc, 1);
  EXPECT_EQ(o.durumlar().back().mesaj,
            std::string("Diske yazılamadı: ") + kB2 + " (disk dolu olabilir)");
  Agac dosyalar, geciciler;
  ayir(o.oyun, dosyalar, geciciler);
  EXPECT_EQ(dosyalar, beklenen_agac(r1, r2, Ilerleme::b1));
  // Files after b2 that were in flight while it was written (several at
  // once) stay under their temporary names, not put in place: complete, or
  // as far as they got when the run gave up on them (even nothing yet).
  const Agac r2_agaci = test::yayin_agaci(r2);
  for (auto g = geciciler.begin(); g != geciciler.end();) {
    const std::string hedef = g->first.substr(0, g->first.size() - 5);
    if (hedef != kB2 && r2_agaci.count(hedef) &&
        r2_agaci.at(hedef).compare(0, g->second.size(), g->second) == 0)
      g = geciciler.erase(g);
    else
      ++g;
  }
  EXPECT_EQ(geciciler,
            (Agac{{std::string(kB2) + ".yeni", r2.dosyalar[1].icerik.substr(0, 200000)}}));
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r1));

  EXPECT_EQ(o.yeni_yama().guncelle(), 0);
  EXPECT_EQ(o.araliklar(r2.dosyalar[1].icerik), (std::vector<std::string>{"", "bytes=200000-"}));
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r2));
  EXPECT_EQ(disarisi(o), disari);
#endif
}

// A file system whose folders cannot be flushed (EINVAL from fsync on a
// folder, as some network and FUSE file systems answer): the run completes.
TEST(DusmanKlasor, FsyncEdilemeyenKlasor) {
#ifdef _WIN32
  GTEST_SKIP() << "MoveFileExW has no folder flush of its own that could fail";
#else
  ::setenv("KV_KLASOR_FSYNC_HATASI", "22", 1);
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
  const bool etkin = ::fsync(fd) != 0;
  ::close(fd);
  if (!etkin) {
    ::unsetenv("KV_KLASOR_FSYNC_HATASI");
    GTEST_SKIP() << "klasor_fsync_bozuk is not preloaded (CTest preloads it)";
  }
  const test::Yayin r1 = surum1(), r2 = surum2();
  test::GuncelleOrtami o;
  kur(o, r1);
  o.yayin->yayinla(r2);
  const int sonuc = o.yeni_yama().guncelle();
  ::unsetenv("KV_KLASOR_FSYNC_HATASI");
  EXPECT_EQ(sonuc, 0) << o.durumlar().back().mesaj;
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r2));
  EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r2));
#endif
}

#ifndef _WIN32
// A lower soft limit on descriptors while the object lives (RLIMIT_NOFILE;
// the hard limit stays, so the old soft limit comes back).
class TaniticiSiniri {
 public:
  explicit TaniticiSiniri(rlim_t n) {
    kuruldu_ = ::getrlimit(RLIMIT_NOFILE, &eski_) == 0;
    struct rlimit yeni = eski_;
    yeni.rlim_cur = n;
    kuruldu_ = kuruldu_ && ::setrlimit(RLIMIT_NOFILE, &yeni) == 0;
  }
  ~TaniticiSiniri() {
    if (kuruldu_) ::setrlimit(RLIMIT_NOFILE, &eski_);
  }
  bool kuruldu() const { return kuruldu_; }

 private:
  struct rlimit eski_ {};
  bool kuruldu_ = false;
};

// Sets a variable of the preloaded fault library (sistem_arizasi.cpp) for
// the object's life.
class Ariza {
 public:
  Ariza(const char* ad, const std::string& deger) : ad_(ad) { ::setenv(ad, deger.c_str(), 1); }
  ~Ariza() { ::unsetenv(ad_); }

 private:
  const char* ad_;
};

// Whether the fault library is preloaded (CTest does it): a fault that
// makes an open of a made-up path fail says so.
bool ariza_yuklu() {
  const std::string yol = (test::yeni_klasor() / "yoklama").string();
  Ariza a("KV_ACILISTA_HATA", yol), b("KV_ACILISTA_HATA_KODU", "24");
  test::dosya_yaz(yol, "");
  const int fd = ::open(yol.c_str(), O_RDONLY);
  if (fd >= 0) ::close(fd);
  return fd < 0 && errno == EMFILE;
}
#endif

// Many files deep in folders, a disk whose every flush is slow and a low
// limit on descriptors: the commit stage falls behind the downloads, and what
// waits in it must stay within what the process may open, whatever the depth
// of the folders, so that the run completes.
TEST(DusmanKlasor, AzTaniticiVeYavasDisk) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no per-process limit on handles to lower";
#else
  if (!ariza_yuklu()) GTEST_SKIP() << "the fault library is not preloaded (CTest preloads it)";
  test::Yayin r;
  r.surum = "1.0.0";
  r.sira = 1;
  std::string derin;
  for (char c = 'a'; c < 'a' + 14; ++c) derin += std::string(1, c) + "/";
  for (unsigned i = 0; i < 150; ++i)
    r.dosyalar.push_back(
        {derin + "k" + std::to_string(i % 10) + "/d" + std::to_string(i) + ".bin", govde(2000, i)});
  // The build's number of downloads in flight, and more than the limit
  // leaves room for at four waiting files each: the window shrinks to fit.
  for (const unsigned eszamanli : {0u, 16u}) {
    test::GuncelleOrtami o;
    o.yayin->yayinla(r);
    o.secenek.eszamanli_indirme = eszamanli;
    Yama& y = o.yeni_yama();
    int sonuc;
    {
      Ariza yavas("KV_FSYNC_GECIKMESI_MS", "10");
      TaniticiSiniri sinir(160);
      ASSERT_TRUE(sinir.kuruldu());
      sonuc = y.guncelle();
    }
    EXPECT_EQ(sonuc, 0) << eszamanli << ": " << o.durumlar().back().mesaj;
    // Compared whole: a difference would print 150 bodies.
    EXPECT_TRUE(test::oyun_dosyalari(o.oyun) == test::yayin_agaci(r)) << eszamanli;
    EXPECT_TRUE(test::dosya_icerigi(o.oyun / ".yama_durum") == test::durum_metni(r)) << eszamanli;
  }
#endif
}

// The state file records a release only after every folder the run changed
// is on disk: those that lost an obsolete file (else a power cut could bring
// back a file that no later state file lists, and so no later run deletes),
// those that received a file, and the folders in which the run created one.
// The fault library records each folder flush and each rename in order.
TEST(DusmanKlasor, DurumDosyasindanOnceKlasorlerDiskte) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows writes every change through itself; there is no folder flush";
#else
  if (!ariza_yuklu()) GTEST_SKIP() << "the fault library is not preloaded (CTest preloads it)";
  test::Yayin r1, r2;
  r1.sira = 1;
  r1.dosyalar = {{"veri/a.bin", govde(3000, 1)}, {"dusen/x.txt", "dusecek"}, {"eski.txt", "eski"}};
  r2.surum = "2.0.0";
  r2.sira = 2;
  r2.dosyalar = {{"veri/a.bin", govde(3000, 2)}, {"yeni/alt/c.txt", "eklenen"}};
  test::GuncelleOrtami o;
  kur(o, r1);
  o.yayin->yayinla(r2);
  const fs::path kayit = o.kum / "kayit.txt";
  Yama& y = o.yeni_yama();
  int sonuc;
  {
    Ariza a("KV_SISTEM_KAYDI", kayit.string());
    sonuc = y.guncelle();
  }
  ASSERT_EQ(sonuc, 0) << o.durumlar().back().mesaj;
  ASSERT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r2));
  // The folder flushes made before the state file's rename.
  std::set<std::string> once;
  bool yazildi = false;
  const std::string oyun = fs::canonical(o.oyun).string();
  std::istringstream satirlar(test::dosya_icerigi(kayit));
  for (std::string satir; std::getline(satirlar, satir);) {
    if (satir.rfind("rename ", 0) == 0 && satir.ends_with("/.yama_durum")) {
      yazildi = true;
      break;
    }
    if (satir.rfind("fsync " + oyun, 0) == 0) {
      std::string klasor = satir.substr(6 + oyun.size());
      once.insert(klasor.empty() ? "." : klasor.substr(1));
    }
  }
  ASSERT_TRUE(yazildi);
  for (const char* klasor : {"veri", "yeni/alt", "dusen", ".", "yeni"})
    EXPECT_TRUE(once.count(klasor)) << klasor << " is flushed only after the state file";
#endif
}

// A shortage of descriptors that still happens (another part of the process
// holding them, or the whole system out of them) is reported as what it is,
// not as a link in the folder, wherever the run meets it.
TEST(DusmanKlasor, TaniticiYetmezseMetni) {
#ifdef _WIN32
  GTEST_SKIP() << "the fault library that fails an open is POSIX only";
#else
  if (!ariza_yuklu()) GTEST_SKIP() << "the fault library is not preloaded (CTest preloads it)";
  const test::Yayin r1 = surum1(), r2 = surum2();
  struct {
    const char* ad;
    std::string yol;  // below the game folder, the open that fails
    const char* kod;
    std::string girdi;  // the entry named
    Ilerleme ilerleme;
  } durumlar[] = {
      {"klasor_dogrulamada", "veri", "24", kB1, Ilerleme::hic},
      {"klasor_sistemde", "veri", "23", kB1, Ilerleme::hic},
      {"yeni_dosyasi", std::string(kB2) + ".yeni", "24", kB2, Ilerleme::b1},
  };
  for (const auto& c : durumlar) {
    SCOPED_TRACE(c.ad);
    test::GuncelleOrtami o;
    kur(o, r1);
    o.yayin->yayinla(r2);
    Yama& y = o.yeni_yama();
    int sonuc;
    {
      Ariza yol("KV_ACILISTA_HATA", (o.oyun / c.yol).string());
      Ariza kod("KV_ACILISTA_HATA_KODU", c.kod);
      sonuc = y.guncelle();
    }
    EXPECT_EQ(sonuc, 1);
    EXPECT_EQ(o.durumlar().back().mesaj,
              "Dosya açılamadı: " + c.girdi + " (açık dosya sınırına ulaşıldı)");
    Agac dosyalar, geciciler;
    ayir(o.oyun, dosyalar, geciciler);
    EXPECT_EQ(dosyalar, beklenen_agac(r1, r2, c.ilerleme));
    EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r1));
  }
#endif
}

}  // namespace
}  // namespace kv
