// Shared helpers for the test programs of both builds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace kv::test {

// A fresh, empty folder for the running test: below KV_TEST_KLASORU (set by
// CTest), else the system's temporary folder. Named after the current
// GoogleTest case so that a failed run can be inspected.
std::filesystem::path yeni_klasor();

// The shared test data folder (../shared/testdata), or empty when absent.
std::filesystem::path ortak_testveri();

// A path from the environment of CTest (POSIX form) as this build sees it:
// under Wine "/a/b" becomes "Z:\a\b".
std::filesystem::path ortam_yolu(const char* degisken);

// Downloads in flight for the update-run tests: KV_ESZAMANLI_INDIRME, which
// CTest sets for the suites' second registration (one file at a time), or 0
// (the built-in number) when unset.
unsigned eszamanli_indirme();

// The link fixtures: made on the host by CTest's fixture step
// (tests/platform/baglanti_kur.sh, found through KV_BAGLANTI_FIKSTURU), or
// here where this platform can make links itself; empty when neither works.
// Holds hedef.txt, hedef_klasor/b/, bag_dosya -> hedef.txt, bag_klasor ->
// hedef_klasor, bag_kopuk -> yok, gercek/bag -> ../hedef_klasor.
std::filesystem::path baglanti_fiksturu();

// Whole-file helpers for fixtures.
std::string dosya_icerigi(const std::filesystem::path& yol);
void dosya_yaz(const std::filesystem::path& yol, const std::string& icerik);

// n bytes that do not compress, the same for the same seed.
std::string rastgele_baytlar(size_t n, uint32_t tohum);

// Whether this Windows build runs under Wine (false on the Linux build).
bool wine_altinda();

// The path as the launcher's UTF-16 form on this platform (native separators,
// absolute).
std::u16string u16(const std::filesystem::path& yol);

#ifndef _WIN32
// A full disk for the code under test: while the object lives, the process
// may write files of at most `bayt` bytes (RLIMIT_FSIZE) and SIGXFSZ is
// ignored, so a write past the limit fails with EFBIG instead of ending the
// process. The previous limit and signal action return when it ends. POSIX
// only: Wine cannot set the limit.
class DosyaBoyutuSiniri {
 public:
  explicit DosyaBoyutuSiniri(uint64_t bayt);
  ~DosyaBoyutuSiniri();
  DosyaBoyutuSiniri(const DosyaBoyutuSiniri&) = delete;
  DosyaBoyutuSiniri& operator=(const DosyaBoyutuSiniri&) = delete;

  // False when the limit could not be set (the test should fail).
  bool kuruldu() const { return kuruldu_; }

 private:
  struct sigaction eski_isaret_ {};
  struct rlimit eski_sinir_ {};
  bool kuruldu_ = false;
};
#endif

}  // namespace kv::test
