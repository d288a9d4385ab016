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

std::string anahtar_metni(const std::array<unsigned char, 64>& a) {
  static const char h[] = "0123456789abcdef";
  std::string s;
  for (unsigned char b : a) {
    s.push_back(h[b >> 4]);
    s.push_back(h[b & 15]);
  }
  return s;
}

std::string ascii(const std::u16string& s) {
  std::string v;
  for (char16_t c : s) v.push_back(static_cast<char>(c));  // URLs and test paths are ASCII
  return v;
}

// Whether to kill the run at this line of its output.
using KesFn = std::function<bool(const std::string& satir)>;

// Runs the driver and waits for it. With `kes` it is killed at the first line
// for which `kes` holds, `gecikme_us` microseconds later. Returns the exit
// code, or -1 when it was killed.
int calistir(const fs::path& program, const std::vector<std::string>& args, const KesFn& kes = {},
             unsigned gecikme_us = 0, std::vector<std::string>* satirlar = nullptr) {
  std::string tampon;
  bool oldu = false;
  // Feeds what the driver wrote; true once it should be killed.
  auto satirlari_isle = [&](const char* veri, size_t n) {
    tampon.append(veri, n);
    size_t lf;
    while ((lf = tampon.find('\n')) != std::string::npos) {
      std::string satir = tampon.substr(0, lf);
      tampon.erase(0, lf + 1);
      if (!satir.empty() && satir.back() == '\r') satir.pop_back();
      if (satirlar) satirlar->push_back(satir);
      if (kes && kes(satir)) return true;
    }
    return false;
  };
  auto bekle = [&] {
    if (gecikme_us != 0) std::this_thread::sleep_for(std::chrono::microseconds(gecikme_us));
  };
#ifdef _WIN32
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE oku = nullptr, yaz = nullptr;
  if (!CreatePipe(&oku, &yaz, &sa, 0)) return -2;
  SetHandleInformation(oku, HANDLE_FLAG_INHERIT, 0);
  std::wstring komut = L"\"" + program.wstring() + L"\"";
  for (const auto& a : args) komut += L" \"" + fs::path(a).wstring() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = yaz;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  const BOOL basladi = CreateProcessW(program.c_str(), komut.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &si, &pi);
  CloseHandle(yaz);
  if (!basladi) {
    CloseHandle(oku);
    return -2;
  }
  char blok[4096];
  DWORD n = 0;
  while (ReadFile(oku, blok, sizeof blok, &n, nullptr) && n > 0) {
    if (satirlari_isle(blok, n)) {
      bekle();
      TerminateProcess(pi.hProcess, 137);
      oldu = true;
      break;
    }
  }
  CloseHandle(oku);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD kod = 0;
  GetExitCodeProcess(pi.hProcess, &kod);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return oldu ? -1 : static_cast<int>(kod);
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
  char blok[4096];
  ssize_t n;
  while ((n = ::read(boru[0], blok, sizeof blok)) > 0) {
    if (satirlari_isle(blok, static_cast<size_t>(n))) {
      bekle();
      ::kill(pid, SIGKILL);
      oldu = true;
      break;
    }
  }
  ::close(boru[0]);
  int durum = 0;
  ::waitpid(pid, &durum, 0);
  (void)oldu;
  return WIFEXITED(durum) ? WEXITSTATUS(durum) : -1;
#endif
}

// What a kill may leave: each path with one release's complete content (or
// none, for a path only one release has), the state file whole, the launcher
// present (Windows may leave the old one beside it as ".eski"), and besides
// only ".yeni" and ".tmp" files that hold a prefix of what they will become.
void degismezler(const fs::path& oyun, const test::Yayin& r1, const test::Yayin& r2,
                 const std::string& ad) {
  Agac a1 = test::yayin_agaci(r1), a2 = test::yayin_agaci(r2);
  const std::string d1 = test::durum_metni(r1), d2 = test::durum_metni(r2);
  const std::string eski = test::LAUNCHER + ".eski";
  for (const auto& [yol, icerik] : test::agac(oyun)) {
    if (icerik == "<klasor>" || yol == "launcher.log") continue;
    if (yol == ".yama_durum") {
      EXPECT_TRUE(icerik == d1 || icerik == d2) << ad << ": torn state file";
    } else if (yol == ".yama_durum.tmp") {
      EXPECT_EQ(d2.compare(0, icerik.size(), icerik), 0) << ad << ": " << yol;
    } else if (yol.size() > 5 && yol.ends_with(".yeni")) {
      const std::string hedef = yol.substr(0, yol.size() - 5);
      ASSERT_EQ(a2.count(hedef), 1u) << ad << ": " << yol;
      EXPECT_EQ(a2[hedef].compare(0, icerik.size(), icerik), 0) << ad << ": " << yol;
    } else if (yol == eski && test::eski_launcher_kalir()) {
      EXPECT_TRUE(icerik == a1[test::LAUNCHER] || icerik == a2[test::LAUNCHER])
          << ad << ": " << yol;
    } else {
      const bool r1_ici = a1.count(yol) != 0 && a1[yol] == icerik;
      const bool r2_ici = a2.count(yol) != 0 && a2[yol] == icerik;
      EXPECT_TRUE(r1_ici || r2_ici) << ad << ": " << yol << " is neither release's";
    }
  }
  for (const auto& [yol, icerik] : a1) {
    if (a2.count(yol) != 0) {
      EXPECT_TRUE(fs::exists(oyun / yol)) << ad << ": " << yol << " missing";
    }
  }
  EXPECT_TRUE(fs::exists(oyun / test::LAUNCHER)) << ad << ": no launcher";
}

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
    return std::vector<std::string>{o.oyun.string(), launcher.string(), ascii(o.taban(kurallar)),
                                    anahtar_metni(o.yayin->anahtar())};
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
    EXPECT_EQ(calistir(program, argumanlar()), 0) << ad;
    Agac sonra = test::oyun_dosyalari(o.oyun);
    // Windows moves the running launcher aside; a later start removes it.
    if (test::eski_launcher_kalir()) sonra.erase(test::LAUNCHER + ".eski");
    EXPECT_EQ(sonra, son) << ad;
    EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r2)) << ad;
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

  auto argumanlar = [&] {
    return std::vector<std::string>{o.oyun.string(), launcher.string(), ascii(o.taban()),
                                    anahtar_metni(o.yayin->anahtar())};
  };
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
    EXPECT_EQ(calistir(program, argumanlar()), 0) << ad;
    Agac sonra = test::oyun_dosyalari(o.oyun);
    if (test::eski_launcher_kalir()) sonra.erase(test::LAUNCHER + ".eski");
    EXPECT_EQ(sonra, son) << ad;
    EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r2)) << ad;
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
