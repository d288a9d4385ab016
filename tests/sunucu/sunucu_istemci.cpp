/*
 * Gives tests the server's base URLs, builds fault paths and reads back the requests the server
 * logged. The ports are read once per process from the file KV_SUNUCU_BILGI names; the certificate
 * and the log are looked up beside it on each call. A base URL plus an ariza() path and a file
 * path makes a target that istekler() can later pick out of the shared log by a part of its text.
 */
#include "sunucu_istemci.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "destek.hpp"

namespace kv::test {

namespace fs = std::filesystem;

namespace {

struct Bilgi {
  std::string http, https;
  bool tamam = false;
};

// The first result is kept, even a failed read, and the failure is reported again on every call,
// so each test that needs the server fails.
const Bilgi& bilgi() {
  static const Bilgi b = [] {
    Bilgi s;
    fs::path yol = ortam_yolu("KV_SUNUCU_BILGI");
    std::ifstream g(yol);
    std::map<std::string, std::string> m;
    std::string ad, deger;
    while (g >> ad >> deger) m[ad] = deger;
    s.http = m["http"];
    s.https = m["https"];
    s.tamam = !s.http.empty() && !s.https.empty();
    return s;
  }();
  if (!b.tamam) ADD_FAILURE() << "test sunucusu bilgisi okunamadi (KV_SUNUCU_BILGI)";
  return b;
}

std::u16string ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string adres(const char* sema, const char* host, const std::string& port) {
  if (port.empty()) return {};
  return ascii(std::string(sema) + "://" + host + ":" + port);
}

bool ayni_harfsiz(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // std::tolower is undefined for negative values, hence the casts to unsigned char.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::u16string sunucu_http() { return adres("http", "127.0.0.1", bilgi().http); }
std::u16string sunucu_https() { return adres("https", "127.0.0.1", bilgi().https); }
std::u16string sunucu_http_localhost() { return adres("http", "localhost", bilgi().http); }
std::u16string sunucu_https_localhost() { return adres("https", "localhost", bilgi().https); }

fs::path sunucu_kok() {
  fs::path kok = ortam_yolu("KV_SUNUCU_KOK");
  if (kok.empty()) {
    // Run outside CTest: never fall back to the current folder.
    std::fprintf(stderr, "KV_SUNUCU_KOK is not set: run this test through ctest\n");
    std::abort();
  }
  return kok;
}

fs::path sunucu_sertifikasi() {
  return ortam_yolu("KV_SUNUCU_BILGI").parent_path() / "sertifika.pem";
}

std::string benzersiz() {
  static const uint64_t tohum = [] {
    std::random_device r;
    return (static_cast<uint64_t>(r()) << 32) ^ r() ^
           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }();
  // The seed separates processes, the atomic counter separates calls and threads within one.
  static std::atomic<uint64_t> sayac{0};
  std::ostringstream s;
  s << std::hex << tohum << "-" << std::dec << sayac.fetch_add(1);
  return s.str();
}

// The server counts "ilk" per rules text, so the fresh token starts a new count: "ilk=2" faults
// the first two requests of this path only. Empty rules would leave a leading comma, which the
// server answers with 400.
std::u16string ariza(std::string_view kurallar) {
  return ascii("/_ariza/" + std::string(kurallar) + ",no=" + benzersiz());
}

std::vector<std::string> Istek::baslik(std::string_view ad) const {
  std::vector<std::string> d;
  for (const auto& [a, v] : basliklar)
    if (ayni_harfsiz(a, ad)) d.push_back(v);
  return d;
}

std::vector<Istek> istekler(std::string_view parca) {
  std::vector<Istek> sonuc;
  std::ifstream g(ortam_yolu("KV_SUNUCU_BILGI").parent_path() / "istekler.txt", std::ios::binary);
  std::string satir;
  std::optional<Istek> simdiki;
  auto bitir = [&] {
    if (simdiki && simdiki->hedef.find(parca) != std::string::npos)
      sonuc.push_back(std::move(*simdiki));
    // A moved-from optional still holds a value; without the reset the next request line would be
    // taken for a header.
    simdiki.reset();
  };
  while (std::getline(g, satir)) {
    if (!satir.empty() && satir.back() == '\r') satir.pop_back();
    if (!simdiki) {
      if (satir.empty()) continue;
      Istek i;
      std::istringstream s(satir);
      s >> i.kanal >> i.yontem >> i.hedef >> i.baglanti;
      simdiki = std::move(i);
    } else if (satir.empty()) {
      bitir();
    } else {
      // Splits at the first ": " only, so a value may contain another.
      auto iki = satir.find(": ");
      if (iki == std::string::npos) continue;
      simdiki->basliklar.emplace_back(satir.substr(0, iki), satir.substr(iki + 2));
    }
  }
  // A block still being appended has no empty line yet: leave it out.
  return sonuc;
}

}  // namespace kv::test
