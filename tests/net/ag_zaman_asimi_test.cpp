// A server that stops sending: the receive timeout ends the call. The
// launcher's timeout is 30 s; these tests shorten it through the test setting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "common/metin.hpp"
#include "destek.hpp"
#include "net/ag.hpp"
#include "net/ag_ic.hpp"
#include "sunucu_istemci.hpp"

namespace kv {
namespace {

TEST(AgZamanAsimi, DuranSunucu) {
  const std::string klasor = test::benzersiz();
  test::dosya_yaz(test::sunucu_kok() / klasor / "z.bin", std::string(100000, 'z'));
  const std::u16string yol = genislet("/" + klasor + "/z.bin");
  struct Durum {
    const char* ad;
    std::string kural;
    const char* hata;
    bool winhttp = true;  // does the receive timeout bound this wait on WinHTTP?
  };
  const Durum durumlar[] = {
      // WinHTTP bounds the wait for the headers by its own response timeout
      // (90 s unless set), not by the receive timeout of WinHttpSetTimeouts.
      {"yanit_gelmeden", "bekle=4000", "sunucuya ulasilamadi \\(kod [0-9]+\\)", false},
      {"govde_ortasinda", "bekle=4000,bekle_bayt=5000", "indirme kesildi \\(kod [0-9]+\\)"},
  };
  Ag::TestAyari ayar;
  ayar.alma_ms = 1000;
  Ag ag(ayar);
  for (const Durum& c : durumlar) {
#ifdef _WIN32
    if (!c.winhttp) continue;
#endif
    size_t alinan = 0;
    std::u16string hata;
    Ag::Sonuc s = ag.al(
        test::sunucu_http() + test::ariza(c.kural) + yol, 0,
        [&](const unsigned char*, size_t n) {
          alinan += n;
          return true;
        },
        hata);
    EXPECT_EQ(s, Ag::Sonuc::ag_hatasi) << c.ad;
    EXPECT_TRUE(std::regex_match(daralt(hata), std::regex(c.hata))) << c.ad << ": " << daralt(hata);
    EXPECT_LT(alinan, 100000u) << c.ad;
  }
}

// A stop flag set by another thread ends a transfer that waits for a stalled
// server at once, not when the server or the timeouts let go: before the
// answer and in the middle of the body, by either flag, on the Ag and on a
// kardes; the Ag works for the next request.
TEST(AgZamanAsimi, DurdurmaBayragiDuranAktarimiBitirir) {
  const std::string klasor = test::benzersiz();
  const std::string veri(100000, 'z');
  test::dosya_yaz(test::sunucu_kok() / klasor / "z.bin", veri);
  const std::u16string yol = genislet("/" + klasor + "/z.bin");
  struct Durum {
    const char* ad;
    std::string kural;
    bool kes;  // the per-entry flag instead of the run's
    bool kardes;
  };
  // Where the stall's end is not awaited (Wine, below), a short one will do.
  const std::string bekle = test::wine_altinda() ? "bekle=3000" : "bekle=15000";
  const Durum durumlar[] = {
      {"yanit_gelmeden", bekle, false, false},
      {"govde_ortasinda", bekle + ",bekle_bayt=5000", false, false},
      {"govde_ortasinda_kes", bekle + ",bekle_bayt=5000", true, true},
  };
  Ag ilk;
  std::unique_ptr<Ag> kardes = ilk.kardes();
  for (const Durum& c : durumlar) {
    Ag& ag = c.kardes ? *kardes : ilk;
    std::atomic<bool> durdur{false}, kes{false};
    ag.durdurma_bayraklari(&durdur, &kes);
    size_t alinan = 0;
    std::chrono::steady_clock::time_point verildi;
    std::thread durduran([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      verildi = std::chrono::steady_clock::now();
      (c.kes ? kes : durdur).exchange(true);
    });
    std::u16string hata = u"onceki";
    const Ag::Sonuc s = ag.al(
        test::sunucu_http() + test::ariza(c.kural) + yol, 0,
        [&](const unsigned char*, size_t n) {
          alinan += n;
          return true;
        },
        hata);
    const auto bitti = std::chrono::steady_clock::now();
    durduran.join();
    EXPECT_EQ(s, Ag::Sonuc::durduruldu) << c.ad << ": " << daralt(hata);
    EXPECT_EQ(hata, u"onceki") << c.ad;
    EXPECT_LT(alinan, veri.size()) << c.ad;
    // The stall lasts 15 s; a stop seen only when a block arrives waits for
    // it. Wine's WinHTTP does not wake a waiting call when its request is
    // closed (Windows cancels it): there the (shorter) stall runs out first.
    if (!test::wine_altinda()) {
      EXPECT_LT(bitti - verildi, std::chrono::seconds(3)) << c.ad;
    }

    ag.durdurma_bayraklari(nullptr, nullptr);
    std::string govde;
    EXPECT_EQ(ag.al_bellek(test::sunucu_http() + yol, veri.size(), govde, hata), Ag::Sonuc::tamam)
        << c.ad << ": " << daralt(hata);
    EXPECT_EQ(govde, veri) << c.ad;
  }
}

// The speed floor on its own, on a clock of the test's: each window of the
// server's time must bring its share, a burst does not stand for the windows
// after it, and time in the sink is not the server's.
TEST(AgZamanAsimi, HizTabaniPencereleri) {
  using ms = std::chrono::milliseconds;
  const ag_ic::HizTabani::Saat::time_point t0{};
  {
    ag_ic::HizTabani h(1000, t0);  // 1024 bytes per window
    EXPECT_TRUE(h.geldi(1024, t0));
    h.sonra(t0);
    EXPECT_TRUE(h.geldi(1, t0 + ms(1500))) << "the first window brought enough";
    h.sonra(t0 + ms(1500));
    EXPECT_TRUE(h.yokla(t0 + ms(1999)));
    EXPECT_FALSE(h.yokla(t0 + ms(2000))) << "the second brought 1 byte";
  }
  {
    ag_ic::HizTabani h(1000, t0);
    EXPECT_TRUE(h.geldi(100000, t0));
    h.sonra(t0);
    EXPECT_TRUE(h.geldi(1023, t0 + ms(1000)));
    h.sonra(t0 + ms(1000));
    EXPECT_FALSE(h.geldi(5000, t0 + ms(2000))) << "a burst holds one window only";
  }
  {
    ag_ic::HizTabani h(1000, t0);
    EXPECT_TRUE(h.geldi(10, t0 + ms(100)));
    h.sonra(t0 + ms(60000));  // the sink held the transfer for a minute
    EXPECT_TRUE(h.yokla(t0 + ms(60500)));
    EXPECT_FALSE(h.yokla(t0 + ms(61000)));
  }
}

// A server that trickles: the body fails as a network failure once a window
// brings less than 1024 bytes per second, while a slow but sufficient body, or
// a sink that holds the transfer for longer than a window (a pause), does
// not. The launcher's window is 60 s; these tests shorten it to 2 s.
TEST(AgZamanAsimi, DamlatanSunucu) {
  const std::string klasor = test::benzersiz();
  test::dosya_yaz(test::sunucu_kok() / klasor / "z.bin", std::string(100000, 'z'));
  test::dosya_yaz(test::sunucu_kok() / klasor / "k.bin", std::string(12000, 'k'));
  struct Durum {
    const char* ad;
    std::string kural, dosya;
    unsigned alici_bekler_ms;  // the sink holds the first block this long
    bool tamam;
  };
  const Durum durumlar[] = {
      // 1024 bytes every 3 s: about 340 bytes per second.
      {"damla", "yavas=3000", "z.bin", 0, false},
      // 1024 bytes every 200 ms: about 5 KiB per second.
      {"yavas_ama_yeterli", "yavas=200", "k.bin", 0, true},
      {"alici_bekletir", "", "z.bin", 3000, true},
  };
  Ag::TestAyari ayar;
  ayar.yavas_pencere_ms = 2000;
  Ag ag(ayar);
  for (const Durum& c : durumlar) {
    size_t alinan = 0;
    bool ilk = true;
    const auto bas = std::chrono::steady_clock::now();
    std::u16string hata;
    Ag::Sonuc s = ag.al(
        test::sunucu_http() + (c.kural.empty() ? u"" : test::ariza(c.kural)) +
            genislet("/" + klasor + "/" + c.dosya),
        0,
        [&](const unsigned char*, size_t n) {
          if (ilk && c.alici_bekler_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(c.alici_bekler_ms));
          ilk = false;
          alinan += n;
          // Without a floor the trickle would take five minutes.
          return std::chrono::steady_clock::now() - bas < std::chrono::seconds(20);
        },
        hata);
    if (c.tamam) {
      EXPECT_EQ(s, Ag::Sonuc::tamam) << c.ad << ": " << daralt(hata);
      continue;
    }
    EXPECT_EQ(s, Ag::Sonuc::ag_hatasi) << c.ad;
    EXPECT_TRUE(std::regex_match(daralt(hata), std::regex("indirme kesildi \\(kod [0-9]+\\)")))
        << c.ad << ": " << daralt(hata);
    EXPECT_LT(alinan, 100000u) << c.ad;
  }
}

}  // namespace
}  // namespace kv
