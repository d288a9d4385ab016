// Child processes for the black-box tests of the launcher executable, on both
// builds (Windows: CreateProcessW under Wine; POSIX: posix_spawn).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::test {

class Cocuk {
 public:
  Cocuk() = default;
  ~Cocuk();  // kills a child that still runs
  Cocuk(const Cocuk&) = delete;
  Cocuk& operator=(const Cocuk&) = delete;

  // Starts `program` with the arguments; Windows passes them as the command
  // line text after the quoted program path, unchanged. Inherits this
  // process's environment. False when the start failed.
  bool baslat(const std::filesystem::path& program, const std::vector<std::string>& argumanlar);
  // Waits at most `ms` for the end; the exit code, or -1 on time-out.
  int bekle(uint32_t ms);
  // Ends the child at once.
  void oldur();
  // Asks a windowed launcher to close the way a user does: Windows posts
  // WM_CLOSE to this child's window of class "KvLauncherPencere" (the Wine
  // desktop is shared by every test run of the session); POSIX sends SIGTERM.
  void kapat();
  // The child's process id; 0 before it started.
  uint32_t kimlik() const { return kimlik_; }

 private:
  intptr_t tutamac_ = -1;  // process handle / pid
  uint32_t kimlik_ = 0;
  bool bitti_ = false;
  int kod_ = -1;
};

// Sets an environment variable of this process (children inherit it).
void ortam_ayarla(const char* ad, const std::string& deger);

// POSIX: a fresh, short, private folder for XDG_RUNTIME_DIR (a socket path
// has room for 107 bytes only). Windows: empty.
std::filesystem::path calisma_klasoru();

// Whether a window can be created here (a display is there).
bool ekran_var();

// Waits at most `ms` until the windowed launcher `c` is up: Windows: it has a
// top-level window of class "KvLauncherPencere"; POSIX: its socket
// "QorvanLauncher.soket" exists in `calisma` (the runtime folder).
bool pencere_bekle(const Cocuk& c, const std::filesystem::path& calisma, uint32_t ms);

// Windows: the outer size of the launcher's window and what the entry's
// arithmetic should have made of it. POSIX: false.
bool pencere_boyutu(int& genislik, int& yukseklik, int& beklenen_genislik, int& beklenen_yukseklik);

// Windows: the bytes of resource (tur, kimlik) of the program file `exe`,
// empty when it has none. POSIX: empty.
std::string gomulu_kaynak(const std::filesystem::path& exe, unsigned tur, unsigned kimlik);

// Windows: waits at most `ms` for a message box captioned "Qorvan" of the
// launcher `c`, owned by its window, gives its text and dismisses it with its
// OK button. False on time-out. POSIX: false.
bool mesaj_kutusu_kapat(const Cocuk& c, uint32_t ms, std::u16string& metin);

}  // namespace kv::test
