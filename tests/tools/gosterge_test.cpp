// Progress on standard error: a rewritten line on a terminal, plain lines
// only for a long step otherwise, and a clean line for the report after it.
#include "yayin/gosterge.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "yayin_ortam.hpp"

namespace kv::test {
namespace {

// What a Gosterge wrote to a pipe while `adimlar` ran.
template <typename F>
std::string yazilan(bool terminal, F adimlar,
                    std::chrono::milliseconds aralik = std::chrono::seconds(5)) {
  int boru[2];
  EXPECT_EQ(::pipe2(boru, O_CLOEXEC), 0);
  {
    yayin::Gosterge g(boru[1], terminal, aralik);
    adimlar(g);
  }
  ::close(boru[1]);
  std::string s;
  char t[4096];
  for (ssize_t n; (n = ::read(boru[0], t, sizeof t)) > 0;) s.append(t, n);
  ::close(boru[0]);
  return s;
}

TEST(Gosterge, TerminalLineIsRewrittenAndClearedAtTheEnd) {
  const std::string s = yazilan(true, [](yayin::Gosterge& g) {
    g.basla("özetleniyor", 4, 4 << 20);
    g.ekle(1 << 20);
    g.dosya_bitti();
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    g.ekle(1 << 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    g.bitir();
  });
  EXPECT_EQ(s.find('\n'), std::string::npos) << s;
  EXPECT_EQ(s.rfind("\r\x1b[K", 0), 0u) << s;
  EXPECT_NE(s.find("özetleniyor: 1/4 dosya, 1.0 MiB / 4.0 MiB (%25)"), std::string::npos) << s;
  EXPECT_NE(s.find("MiB/sn, kalan ~"), std::string::npos) << s;
  EXPECT_EQ(s.substr(s.size() - 4), "\r\x1b[K") << "the line is left clean";
}

// A log gets a plain line now and then, and the step's last figures.
TEST(Gosterge, NotATerminalWritesOccasionalPlainLines) {
  const std::string s = yazilan(
      false,
      [](yayin::Gosterge& g) {
        g.basla("gövdeler yazılıyor", 3, 3000);
        g.ekle(1000);
        g.dosya_bitti();
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        g.ekle(2000);
        g.dosya_bitti();
        g.dosya_bitti();
        g.bitir();
      },
      std::chrono::milliseconds(500));
  EXPECT_EQ(s.find('\r'), std::string::npos) << s;
  const size_t satir = std::count(s.begin(), s.end(), '\n');
  EXPECT_GE(satir, 2u) << s;
  EXPECT_LE(satir, 4u) << s;
  EXPECT_EQ(s.rfind("gövdeler yazılıyor: ", 0), 0u) << s;
  EXPECT_NE(s.find("gövdeler yazılıyor: 3/3 dosya, 2.9 KiB / 2.9 KiB (%100)"), std::string::npos)
      << s;
}

TEST(Gosterge, NotATerminalStaysSilentForAShortStep) {
  EXPECT_EQ(yazilan(false,
                    [](yayin::Gosterge& g) {
                      g.basla("gövdeler yazılıyor", 2, 100);
                      g.ekle(100);
                      std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    }),
            "");
  // A quick terminal step does not flicker either.
  EXPECT_EQ(yazilan(true, [](yayin::Gosterge& g) { g.basla("özetleniyor", 1, 1); }), "");
}

TEST(Gosterge, BaytMetinleri) {
  struct {
    const char* ad;
    uint64_t n;
    const char* kisa;
    const char* tam;
  } durumlar[] = {
      {"zero", 0, "0 bayt", "0 bayt"},
      {"below 1 KiB", 1023, "1023 bayt", "1023 bayt"},
      {"1 KiB", 1024, "1.0 KiB", "1024 bayt (1.0 KiB)"},
      {"MiB", 1234567, "1.2 MiB", "1234567 bayt (1.2 MiB)"},
      {"largest release file", 4294967296ull, "4.0 GiB", "4294967296 bayt (4.0 GiB)"},
  };
  for (const auto& c : durumlar) {
    EXPECT_EQ(yayin::kisa_bayt(c.n), c.kisa) << c.ad;
    EXPECT_EQ(yayin::bayt_metni(c.n), c.tam) << c.ad;
  }
}

}  // namespace
}  // namespace kv::test
