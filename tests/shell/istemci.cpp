// A stand-in for the game client: writes how it was started (its arguments,
// working folder and the one environment variable the launcher keeps to
// itself) to "istemci_cikti.txt" beside itself, then exits.
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

static std::string u8(const fs::path& yol) {
  const std::u8string s = yol.u8string();
  return std::string(s.begin(), s.end());
}

int main(int argc, char** argv) {
#ifdef _WIN32
  std::wstring yol(32768, L'\0');
  yol.resize(GetModuleFileNameW(nullptr, yol.data(), static_cast<DWORD>(yol.size())));
  const fs::path kendisi(yol);
  const fs::path komut{std::wstring(GetCommandLineW())};
#else
  std::string yol(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", yol.data(), yol.size());
  yol.resize(n > 0 ? static_cast<size_t>(n) : 0);
  const fs::path kendisi(yol);
  const fs::path komut;
#endif
  std::ofstream cikti(kendisi.parent_path() / "istemci_cikti.txt.yazilan", std::ios::binary);
  cikti << "argc=" << argc << "\n";
  for (int i = 0; i < argc; ++i) cikti << "arg" << i << "=" << argv[i] << "\n";
  cikti << "komut=" << u8(komut) << "\n";
  cikti << "cwd=" << u8(fs::current_path()) << "\n";
  // What the launcher's web view sets for itself alone.
  const char* renk = std::getenv("WEBVIEW2_DEFAULT_BACKGROUND_COLOR");
  cikti << "webview2_renk=" << (renk != nullptr ? renk : "(yok)") << "\n";
  cikti.close();
  // Complete before it is seen.
  fs::rename(kendisi.parent_path() / "istemci_cikti.txt.yazilan",
             kendisi.parent_path() / "istemci_cikti.txt");
  return 0;
}
