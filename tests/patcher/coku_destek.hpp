// For tests that kill real update runs: starting kv-guncelle-surucu (a whole
// update run in a process of its own), reading its status lines and, on
// request, killing it at one of them (SIGKILL on Linux; TerminateProcess
// under Wine, which carries it out by killing the process); and what a kill
// may leave behind.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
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

namespace kv::test {

inline std::string ascii(const std::u16string& s) {
  std::string v;
  for (char16_t c : s) v.push_back(static_cast<char>(c));  // URLs and test paths are ASCII
  return v;
}

// The driver's command line for a run of `o` with the launcher at `launcher`,
// the server's faults `kurallar` applied.
inline std::vector<std::string> surucu_argumanlari(GuncelleOrtami& o,
                                                   const std::filesystem::path& launcher,
                                                   std::string_view kurallar = {}) {
  return {o.oyun.string(), launcher.string(), ascii(o.taban(kurallar)), o.yayin->anahtar_metni()};
}

// Whether to kill the run at this line of its output.
using KesFn = std::function<bool(const std::string& satir)>;

// Runs the driver and waits for it. With `kes` it is killed at the first line
// for which `kes` holds, `gecikme_us` microseconds later. Returns the exit
// code, or -1 when it was killed.
inline int calistir(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const KesFn& kes = {}, unsigned gecikme_us = 0,
                    std::vector<std::string>* satirlar = nullptr) {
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
  for (const auto& a : args) komut += L" \"" + std::filesystem::path(a).wstring() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = yaz;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  // Wine under load now and then refuses a start just after a kill; a few
  // tries keep that from passing for the launcher's fault.
  BOOL basladi = FALSE;
  for (int deneme = 0; deneme < 5 && !basladi; ++deneme) {
    if (deneme != 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    basladi = CreateProcessW(program.c_str(), komut.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &si, &pi);
  }
  const DWORD baslatma_hatasi = basladi ? 0 : GetLastError();
  CloseHandle(yaz);
  if (!basladi) {
    CloseHandle(oku);
    std::fprintf(stderr, "CreateProcessW failed (%lu)\n", baslatma_hatasi);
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
inline void degismezler(const std::filesystem::path& oyun, const test::Yayin& r1,
                        const test::Yayin& r2, const std::string& ad) {
  std::map<std::string, std::string> a1 = test::yayin_agaci(r1), a2 = test::yayin_agaci(r2);
  const std::string d1 = test::durum_metni(r1), d2 = test::durum_metni(r2);
  const std::string eski = test::LAUNCHER + ".eski";
  for (const auto& [yol, icerik] : test::agac(oyun)) {
    if (icerik == "<klasor>" || yol == "launcher.log") continue;
    if (yol == ".yama_durum") {
      EXPECT_TRUE(icerik == d1 || icerik == d2) << ad << ": torn state file";
    } else if (yol == ".yama_durum.tmp") {
      EXPECT_EQ(d2.compare(0, icerik.size(), icerik), 0) << ad << ": " << yol;
    } else if (yol.ends_with(".yeni.yeni")) {
      // A patch's body half built: any bytes, never resumed, gone after the
      // next run.
      const std::string hedef = yol.substr(0, yol.size() - 10);
      ASSERT_EQ(a2.count(hedef), 1u) << ad << ": " << yol;
      EXPECT_LE(icerik.size(), a2[hedef].size()) << ad << ": " << yol;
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
      EXPECT_TRUE(std::filesystem::exists(oyun / yol)) << ad << ": " << yol << " missing";
    }
  }
  EXPECT_TRUE(std::filesystem::exists(oyun / test::LAUNCHER)) << ad << ": no launcher";
}

// After a kill: one complete run brings the folder to the release `r2`,
// whose files `son` lists as they end up (the player's own `ilk` files
// included), with its state file.
inline void onarir(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& oyun, const test::Yayin& r2,
                   const std::map<std::string, std::string>& son, const std::string& ad) {
  EXPECT_EQ(calistir(program, args), 0) << ad;
  std::map<std::string, std::string> sonra = test::oyun_dosyalari(oyun);
  // Windows moves the running launcher aside; a later start removes it.
  if (test::eski_launcher_kalir()) sonra.erase(test::LAUNCHER + ".eski");
  EXPECT_EQ(sonra, son) << ad;
  EXPECT_EQ(test::dosya_icerigi(oyun / ".yama_durum"), test::durum_metni(r2)) << ad;
}

}  // namespace kv::test
