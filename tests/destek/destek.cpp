/*
 * Gives tests their scratch folders, file contents, link fixtures and environment settings. Paths
 * from the environment pass through ortam_yolu, whose empty result makes callers fall back or
 * report absence. baglanti_fiksturu builds its own tree in yeni_klasor when no ready one is found.
 * Since yeni_klasor empties the folder named after the running test, a second call in the same
 * test erases what the first one held.
 */
#include "destek.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kv::test {

namespace fs = std::filesystem;

fs::path ortam_yolu(const char* degisken) {
  const char* deger = std::getenv(degisken);
  if (deger == nullptr || *deger == '\0') return {};
  std::string s = deger;
#ifdef _WIN32
  // Wine maps the host's root to drive Z:.
  if (!s.empty() && s[0] == '/') {
    s = "Z:" + s;
    for (char& c : s)
      if (c == '/') c = '\\';
  }
#endif
  return fs::path(s);
}

bool wine_altinda() {
#ifdef _WIN32
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

unsigned eszamanli_indirme() {
  const char* deger = std::getenv("KV_ESZAMANLI_INDIRME");
  // Text that is not a number parses as 0, the same as an unset variable.
  return deger == nullptr ? 0u : static_cast<unsigned>(std::strtoul(deger, nullptr, 10));
}

fs::path yeni_klasor() {
  fs::path kok = ortam_yolu("KV_TEST_KLASORU");
  if (kok.empty()) kok = fs::temp_directory_path() / "kv-test";
  std::string ad = "klasor";
  if (const auto* bilgi = ::testing::UnitTest::GetInstance()->current_test_info()) {
    ad = std::string(bilgi->test_suite_name()) + "." + bilgi->name();
    // Parameterised tests have slashes in their names: "Kume/Ad.Durum/0" becomes
    // "Kume_Ad.Durum_0", one folder instead of three nested ones.
    for (char& c : ad)
      if (c == '/' || c == '\\') c = '_';
  }
  fs::path yol = kok / ad;
  std::error_code ec;
  fs::remove_all(yol, ec);
  fs::create_directories(yol);
  return fs::absolute(yol);
}

fs::path ortak_testveri() {
  fs::path yol = ortam_yolu("KV_ORTAK_TESTVERI");
  std::error_code ec;
  if (yol.empty() || !fs::is_directory(yol, ec)) return {};
  return yol;
}

std::string rastgele_baytlar(size_t n, uint32_t tohum) {
  // The standard fixes this generator's sequence, so a seed gives the same bytes on every
  // platform.
  std::mt19937 r(tohum);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(r() & 0xFF);
  return s;
}

std::string dosya_icerigi(const fs::path& yol) {
  std::ifstream g(yol, std::ios::binary);
  std::ostringstream s;
  s << g.rdbuf();
  return s.str();
}

void dosya_yaz(const fs::path& yol, const std::string& icerik) {
  if (yol.has_parent_path()) fs::create_directories(yol.parent_path());
  std::ofstream c(yol, std::ios::binary | std::ios::trunc);
  c.write(icerik.data(), static_cast<std::streamsize>(icerik.size()));
}

std::u16string u16(const fs::path& yol) {
  fs::path mutlak = fs::absolute(yol);
  mutlak.make_preferred();
  return mutlak.u16string();
}

fs::path baglanti_fiksturu() {
  fs::path f = kv::test::ortam_yolu("KV_BAGLANTI_FIKSTURU");
  if (!f.empty() && fs::exists(f / "hedef.txt")) return f;
  fs::path k = kv::test::yeni_klasor();
  fs::create_directories(k / "hedef_klasor" / "b");
  fs::create_directories(k / "gercek");
  kv::test::dosya_yaz(k / "hedef.txt", "hedef");
  std::error_code ec;
  fs::create_symlink("hedef.txt", k / "bag_dosya", ec);
  fs::create_directory_symlink("hedef_klasor", k / "bag_klasor", ec);
  fs::create_symlink("yok", k / "bag_kopuk", ec);
  fs::create_directory_symlink("../hedef_klasor", k / "gercek" / "bag", ec);
  // The target "yok" does not exist, so the check must look at the link itself; symlink_status
  // does not follow it.
  if (!fs::is_symlink(fs::symlink_status(k / "bag_kopuk", ec))) return {};
  return k;
}

#ifndef _WIN32
DosyaBoyutuSiniri::DosyaBoyutuSiniri(uint64_t bayt) {
  struct sigaction yoksay {};
  // Ignored before the limit drops, and restored by the destructor only after the limit is back,
  // so no write meets the low limit with the signal's old action.
  yoksay.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &yoksay, &eski_isaret_);
  ::getrlimit(RLIMIT_FSIZE, &eski_sinir_);
  struct rlimit sinir = eski_sinir_;
  // Only the soft limit changes; the untouched hard limit lets the destructor raise it again
  // without privileges.
  sinir.rlim_cur = bayt;
  kuruldu_ = ::setrlimit(RLIMIT_FSIZE, &sinir) == 0;
}

DosyaBoyutuSiniri::~DosyaBoyutuSiniri() {
  ::setrlimit(RLIMIT_FSIZE, &eski_sinir_);
  ::sigaction(SIGXFSZ, &eski_isaret_, nullptr);
}
#endif

}  // namespace kv::test
