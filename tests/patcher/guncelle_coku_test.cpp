// Real update runs in processes of their own (kv-guncelle-surucu): a run that
// replaces its own running executable, and runs killed with SIGKILL at many
// points, after which every file must be whole and the next run must finish
// the job.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "guncelle_ortami.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::govde;
using Agac = std::map<std::string, std::string>;

fs::path surucu() { return test::ortam_yolu("KV_GUNCELLE_SURUCU"); }

std::string anahtar_metni(const std::array<unsigned char, 64>& a) {
  static const char h[] = "0123456789abcdef";
  std::string s;
  for (unsigned char b : a) {
    s.push_back(h[b >> 4]);
    s.push_back(h[b & 15]);
  }
  return s;
}

std::string dar(const std::u16string& s) {
  std::string v;
  for (char16_t c : s) v.push_back(static_cast<char>(c));  // ASCII: URLs and test paths
  return v;
}

// The driver's command line for a run of `o` with the launcher at `launcher`.
std::vector<std::string> argumanlar(test::GuncelleOrtami& o, const fs::path& launcher,
                                    std::string_view kurallar = {}) {
  return {o.oyun.string(), launcher.string(), dar(o.taban(kurallar)),
          anahtar_metni(o.yayin->anahtar())};
}

// Says, for each line the run prints, whether to kill it now.
using KesFn = std::function<bool(const std::string& satir)>;

// Runs `program` and waits for it. With `kes` the process is killed with
// SIGKILL at the first line for which it holds, `gecikme_us` microseconds
// later. Returns the exit code, or -1 when it was killed.
int calistir(const fs::path& program, const std::vector<std::string>& args, KesFn kes = {},
             unsigned gecikme_us = 0, std::vector<std::string>* satirlar = nullptr) {
#ifdef _WIN32
  (void)kes;
  (void)gecikme_us;
  (void)satirlar;
  std::wstring komut = L"\"" + program.wstring() + L"\"";
  for (const auto& a : args) komut += L" \"" + fs::path(a).wstring() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), komut.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi))
    return -2;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD kod = 0;
  GetExitCodeProcess(pi.hProcess, &kod);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(kod);
#else
  int boru[2];
  if (::pipe(boru) != 0) return -2;
  posix_spawn_file_actions_t eylemler;
  posix_spawn_file_actions_init(&eylemler);
  posix_spawn_file_actions_adddup2(&eylemler, boru[1], 1);
  posix_spawn_file_actions_addclose(&eylemler, boru[0]);
  posix_spawn_file_actions_addclose(&eylemler, boru[1]);
  std::vector<std::string> tum = {program.string()};
  tum.insert(tum.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : tum) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int hata = posix_spawn(&pid, program.c_str(), &eylemler, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&eylemler);
  ::close(boru[1]);
  if (hata != 0) {
    ::close(boru[0]);
    return -2;
  }
  FILE* cikti = ::fdopen(boru[0], "r");
  char* satir = nullptr;
  size_t kapasite = 0;
  ssize_t n;
  while ((n = ::getline(&satir, &kapasite, cikti)) > 0) {
    if (satirlar) satirlar->emplace_back(satir, static_cast<size_t>(n - 1));
    if (kes && kes(std::string(satir, static_cast<size_t>(n - 1)))) {
      if (gecikme_us != 0) ::usleep(gecikme_us);
      ::kill(pid, SIGKILL);
      break;
    }
  }
  std::free(satir);
  std::fclose(cikti);
  int durum = 0;
  ::waitpid(pid, &durum, 0);
  return WIFEXITED(durum) ? WEXITSTATUS(durum) : -1;
#endif
}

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

  ASSERT_EQ(calistir(launcher, argumanlar(o, launcher)), 0);
  EXPECT_EQ(test::dosya_icerigi(launcher), yeni);
  // Windows moves the running file aside; POSIX replaces it in one rename,
  // and the process runs on from the file that no name points to any more.
  if (test::eski_launcher_kalir()) {
    EXPECT_EQ(test::dosya_icerigi(o.oyun / (test::LAUNCHER + ".eski")), eski);
  } else {
    EXPECT_FALSE(fs::exists(o.oyun / (test::LAUNCHER + ".eski")));
  }
  EXPECT_EQ(o.satirlar().back(), "guncel: surum 1.0.0, sira 1, indirilen 2, launcher yenilendi");

  ASSERT_EQ(calistir(launcher, argumanlar(o, launcher)), 0) << "the new launcher starts";
  EXPECT_EQ(o.satirlar().back(), "guncel: surum 1.0.0, sira 1, indirilen 0");
}

#ifndef _WIN32
bool biter(const std::string& s, const std::string& son) {
  return s.size() >= son.size() && s.compare(s.size() - son.size(), son.size(), son) == 0;
}

// Each kill leaves every path with its old or its new complete content (or
// nothing, for a path only one release has), the state file old or new,
// nothing but ".yeni" and ".tmp" files besides; and the next run finishes.
void degismezler(const fs::path& oyun, const test::Yayin& r1, const test::Yayin& r2,
                 const std::string& ad) {
  Agac a1 = test::yayin_agaci(r1), a2 = test::yayin_agaci(r2);
  const std::string d1 = test::durum_metni(r1), d2 = test::durum_metni(r2);
  for (const auto& [yol, icerik] : test::agac(oyun)) {
    if (icerik == "<klasor>" || yol == "launcher.log") continue;
    if (yol == ".yama_durum") {
      EXPECT_TRUE(icerik == d1 || icerik == d2) << ad << ": torn state file";
    } else if (yol == ".yama_durum.tmp") {
      EXPECT_EQ(d2.compare(0, icerik.size(), icerik), 0) << ad << ": " << yol;
    } else if (biter(yol, ".yeni")) {
      const std::string hedef = yol.substr(0, yol.size() - 5);
      ASSERT_EQ(a2.count(hedef), 1u) << ad << ": " << yol;
      EXPECT_EQ(a2[hedef].compare(0, icerik.size(), icerik), 0) << ad << ": " << yol;
    } else {
      const bool eski = a1.count(yol) != 0 && a1[yol] == icerik;
      const bool yeni = a2.count(yol) != 0 && a2[yol] == icerik;
      EXPECT_TRUE(eski || yeni) << ad << ": " << yol << " is neither release's";
    }
  }
  for (const auto& [yol, icerik] : a1) {
    if (a2.count(yol) == 0) continue;
    EXPECT_TRUE(fs::exists(oyun / yol)) << ad << ": " << yol << " missing";
  }
}

#endif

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
  ASSERT_EQ(calistir(program, argumanlar(o, launcher)), 0);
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
  ASSERT_EQ(calistir(program, argumanlar(o, launcher, kurallar), {}, 0, &satirlar), 0);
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
    calistir(program, argumanlar(o, launcher, kurallar), KesFn(p.kes), p.gecikme_us);
    degismezler(o.oyun, r1, r2, ad);
    if (n % 2 == 1) {  // killed again, on top of what the first run left
      calistir(program, argumanlar(o, launcher, kurallar), KesFn(p.kes), p.gecikme_us);
      degismezler(o.oyun, r1, r2, ad + ", ikinci");
    }
    EXPECT_EQ(calistir(program, argumanlar(o, launcher)), 0) << ad;
    EXPECT_EQ(test::oyun_dosyalari(o.oyun), son) << ad;
    EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r2)) << ad;
  }
  EXPECT_EQ(test::dosya_icerigi(o.disari / "tanik.txt"), "dokunulmaz");
#endif
}

}  // namespace
}  // namespace kv
