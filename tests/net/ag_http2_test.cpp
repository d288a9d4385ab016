// Ag against a server that speaks HTTP/2 over TLS (Debian's nginx with the
// guide's template and a certificate of the test's own), and against the same
// server without it: transfers of several threads become streams of one
// connection, and a reset stream, a GOAWAY, the server's stream limit and a
// lost connection end as the same failures do over HTTP/1.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/metin.hpp"
#include "destek.hpp"
#include "net/ag.hpp"

#ifndef _WIN32
#include <signal.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "nginx_ortam.hpp"
#endif

namespace kv {
namespace {

#ifdef _WIN32

TEST(AgHttp2, WinHttpIleCalismaz) {
  GTEST_SKIP() << "Wine's WinHTTP speaks HTTP/1.1 only, and WinHTTP trusts only the system's "
                  "certificate store; the HTTP/1.1 fallback is what ag_test covers here";
}

#else

namespace fs = std::filesystem;
using Sonuc = Ag::Sonuc;

std::string dar(const std::u16string& s) { return s.empty() ? std::string() : daralt(s); }

// One line of the access log (the format below).
struct Kayit {
  std::string baglanti, protokol, durum, yol, ajan, onbellek, aralik, kabul, cerez;
};

class AgHttp2 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::nginx_var()) GTEST_SKIP() << "nginx is not installed (scripts/paketler.sh)";
    kok_ = test::yeni_klasor();
    ASSERT_TRUE(test::tls_sertifikasi_yap(kok_ / "tls"));
    // nginx's workers must reach the tree.
    fs::permissions(kok_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    ayar_.ek_sertifika = test::u16(kok_ / "tls" / "sertifika.pem");
  }

  // nginx on a fresh port, HTTP/2 offered when `http2`; `ek` goes into the
  // http block.
  void baslat(bool http2, const std::string& ek = "") {
    port_ = test::bos_port();
    ASSERT_NE(port_, 0);
    std::string y = test::nginx_sablonu(kok_ / "agac", port_);
    ASSERT_TRUE(test::tls_ile(y, port_, kok_ / "tls", http2));
    ASSERT_TRUE(test::degistir(
        y, "  access_log access.log;",
        "  log_format kv '$connection $server_protocol $status $request_uri \"$http_user_agent\" "
        "\"$http_cache_control\" \"$http_range\" \"$http_accept\" \"$http_cookie\"';\n"
        "  access_log access.log kv;\n" +
            ek));
    // A stream the server resets before any answer.
    ASSERT_TRUE(test::degistir(y, "    location / {",
                               "    location /dosya/sifirla/ { return 444; }\n    location / {"));
    // A prefix folder of its own: a master that is still stopping would
    // remove a new one's pid file as it exits, and that one would be left.
    const fs::path calisma = kok_ / ("nginx" + std::to_string(++baslatilan_));
    nginx_ = std::make_unique<test::Nginx>(calisma, y, port_);
    ASSERT_TRUE(nginx_->basladi) << test::dosya_icerigi(calisma / "error.log");
  }

  // A body served at /dosya/<ad>.
  std::u16string yayinla(const std::string& ad, const std::string& icerik) {
    test::dosya_yaz(kok_ / "agac" / "dosya" / ad, icerik);
    return genislet("https://127.0.0.1:" + std::to_string(port_) + "/dosya/" + ad);
  }

  // The access log, once it holds at least `en_az` lines.
  std::vector<Kayit> kayitlar(size_t en_az = 0) const {
    std::vector<Kayit> v;
    for (const std::string& satir : nginx_->erisim_kaydi(en_az)) {
      Kayit k;
      std::istringstream s(satir);
      s >> k.baglanti >> k.protokol >> k.durum >> k.yol;
      std::string kalan;
      std::getline(s, kalan);
      std::vector<std::string> tirnakli;
      for (size_t i = kalan.find('"'); i != std::string::npos; i = kalan.find('"', i + 1)) {
        const size_t son = kalan.find('"', i + 1);
        tirnakli.push_back(kalan.substr(i + 1, son - i - 1));
        i = son;
      }
      if (tirnakli.size() == 5) {
        k.ajan = tirnakli[0];
        k.onbellek = tirnakli[1];
        k.aralik = tirnakli[2];
        k.kabul = tirnakli[3];
        k.cerez = tirnakli[4];
      }
      v.push_back(k);
    }
    return v;
  }

  // `n` transfers at once, each on a kardes of `ag` on a thread of its own.
  struct Paralel {
    std::vector<Sonuc> sonuc;
    std::vector<std::string> govde;
    std::vector<std::u16string> hata;
  };
  // `baslayan`, when given, counts the transfers whose body has begun.
  static Paralel paralel(Ag& ag, const std::vector<std::u16string>& urller,
                         const std::vector<uint64_t>& baslangic = {},
                         std::atomic<unsigned>* baslayan = nullptr) {
    const size_t n = urller.size();
    Paralel p{std::vector<Sonuc>(n, Sonuc::ag_hatasi), std::vector<std::string>(n),
              std::vector<std::u16string>(n)};
    std::vector<std::unique_ptr<Ag>> kardesler;
    for (size_t i = 0; i < n; ++i) kardesler.push_back(ag.kardes());
    std::vector<std::thread> t;
    for (size_t i = 0; i < n; ++i) {
      t.emplace_back([&, i] {
        p.sonuc[i] = kardesler[i]->al(
            urller[i], baslangic.empty() ? 0 : baslangic[i],
            [&, i](const unsigned char* veri, size_t m) {
              if (baslayan != nullptr && p.govde[i].empty()) baslayan->fetch_add(1);
              p.govde[i].append(reinterpret_cast<const char*>(veri), m);
              return true;
            },
            p.hata[i]);
      });
    }
    for (auto& x : t) x.join();
    return p;
  }

  fs::path kok_;
  int port_ = 0;
  int baslatilan_ = 0;
  Ag::TestAyari ayar_;
  std::unique_ptr<test::Nginx> nginx_;
};

// 24 threads' transfers (whole bodies and resumes) go as streams of one
// connection, in the request form of HTTP/1.1; without HTTP/2 on offer the
// same calls go over HTTP/1.1, a connection each.
TEST_F(AgHttp2, AkislarTekBaglantida) {
  for (bool http2 : {true, false}) {
    SCOPED_TRACE(http2 ? "http2" : "http/1.1");
    // Bodies that take about a second over HTTP/1.1, so that the transfers
    // overlap however slowly the threads start.
    baslat(http2, http2 ? "" : "  limit_rate 100k;\n");
    if (HasFatalFailure()) return;
    std::vector<std::u16string> urller;
    std::vector<std::string> govdeler;
    std::vector<uint64_t> baslangic;
    for (unsigned i = 0; i < 24; ++i) {
      govdeler.push_back(test::rastgele_baytlar(1000 + i * 9000, i + 1));
      urller.push_back(yayinla(std::to_string(http2) + "_" + std::to_string(i), govdeler.back()));
      baslangic.push_back(i % 4 == 3 ? 700 : 0);
    }
    Ag ag(ayar_);
    EXPECT_FALSE(ag.akisli()) << "nothing answered yet";
    const Paralel p = paralel(ag, urller, baslangic);
    for (size_t i = 0; i < urller.size(); ++i) {
      ASSERT_EQ(p.sonuc[i], Sonuc::tamam) << i << " " << dar(p.hata[i]);
      EXPECT_EQ(p.govde[i], govdeler[i].substr(baslangic[i])) << i;
    }
    EXPECT_EQ(ag.akisli(), http2);
    const std::vector<Kayit> k = kayitlar(urller.size());
    ASSERT_EQ(k.size(), urller.size());
    std::set<std::string> baglantilar;
    for (const Kayit& q : k) {
      baglantilar.insert(q.baglanti);
      EXPECT_EQ(q.protokol, http2 ? "HTTP/2.0" : "HTTP/1.1");
      EXPECT_EQ(q.ajan, "kv-launcher/1");
      EXPECT_EQ(q.onbellek, "no-cache");
      EXPECT_EQ(q.kabul, "-") << "no Accept header";
      EXPECT_EQ(q.cerez, "-");
      EXPECT_EQ(q.aralik, q.durum == "206" ? "bytes=700-" : "-") << q.yol;
    }
    if (http2) {
      EXPECT_EQ(baglantilar.size(), 1u) << "streams of one connection";
    } else {
      EXPECT_GT(baglantilar.size(), 1u) << "a connection per transfer in flight";
    }
    nginx_.reset();
  }
}

// A stream that the server resets fails alone, as a connection reset does
// over HTTP/1.1; the streams beside it and the next request go on.
TEST_F(AgHttp2, SifirlananAkisYalnizKendisi) {
  baslat(true);
  if (HasFatalFailure()) return;
  const std::string govde = test::rastgele_baytlar(300000, 5);
  const std::u16string iyi = yayinla("iyi", govde);
  const std::u16string kotu =
      genislet("https://127.0.0.1:" + std::to_string(port_) + "/dosya/sifirla/x");
  Ag ag(ayar_);
  const Paralel p = paralel(ag, {iyi, kotu, iyi, kotu, iyi});
  for (size_t i = 0; i < 5; ++i) {
    if (i % 2 == 0) {
      EXPECT_EQ(p.sonuc[i], Sonuc::tamam) << i << " " << dar(p.hata[i]);
      EXPECT_EQ(p.govde[i], govde) << i;
    } else {
      EXPECT_EQ(p.sonuc[i], Sonuc::ag_hatasi) << i;
      EXPECT_TRUE(dar(p.hata[i]).starts_with("sunucuya ulasilamadi (kod ")) << dar(p.hata[i]);
      EXPECT_TRUE(p.govde[i].empty());
    }
  }
  std::string sonra;
  std::u16string hata;
  EXPECT_EQ(ag.al_bellek(iyi, govde.size(), sonra, hata), Sonuc::tamam) << dar(hata);
  EXPECT_EQ(sonra, govde);
}

// The server's limits on a connection: 4 streams at once, and a GOAWAY after
// every 5 requests. 20 transfers at once all complete, the ones the server
// refused on a connection that it was closing carried on another.
TEST_F(AgHttp2, SunucununSinirlari) {
  baslat(true, "  http2_max_concurrent_streams 4;\n  keepalive_requests 5;\n");
  if (HasFatalFailure()) return;
  std::vector<std::u16string> urller;
  std::vector<std::string> govdeler;
  for (unsigned i = 0; i < 20; ++i) {
    govdeler.push_back(test::rastgele_baytlar(50000 + i * 1000, 40 + i));
    urller.push_back(yayinla("s" + std::to_string(i), govdeler.back()));
  }
  Ag ag(ayar_);
  const Paralel p = paralel(ag, urller);
  for (size_t i = 0; i < urller.size(); ++i) {
    EXPECT_EQ(p.sonuc[i], Sonuc::tamam) << i << " " << dar(p.hata[i]);
    EXPECT_EQ(p.govde[i], govdeler[i]) << i;
  }
  std::set<std::string> baglantilar;
  for (const Kayit& q : kayitlar(urller.size())) {
    EXPECT_EQ(q.protokol, "HTTP/2.0");
    baglantilar.insert(q.baglanti);
  }
  EXPECT_GE(baglantilar.size(), 4u) << "at most 5 requests per connection";
}

// The connection lost with 16 streams in the middle of their bodies: each
// transfer fails with the text of a body cut short over HTTP/1.1, and the Ag
// reaches the server again once it is back.
TEST_F(AgHttp2, BaglantiKoparsaHepsi) {
  baslat(true, "  limit_rate 40k;\n");
  if (HasFatalFailure()) return;
  std::vector<std::u16string> urller;
  for (unsigned i = 0; i < 16; ++i)
    urller.push_back(yayinla("k" + std::to_string(i), test::rastgele_baytlar(400000, 60 + i)));
  Ag ag(ayar_);
  Paralel p;
  std::atomic<unsigned> baslayan{0};
  std::thread t([&] { p = paralel(ag, urller, {}, &baslayan); });
  // Every body under way (10 s at the rate), then the workers killed: the
  // connection drops (the master starts new workers).
  while (baslayan.load() < urller.size()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (pid_t isci : nginx_->isciler()) ::kill(isci, SIGKILL);
  t.join();
  for (size_t i = 0; i < urller.size(); ++i) {
    EXPECT_EQ(p.sonuc[i], Sonuc::ag_hatasi) << i;
    EXPECT_TRUE(dar(p.hata[i]).starts_with("indirme kesildi (kod ")) << i << " " << dar(p.hata[i]);
    EXPECT_FALSE(p.govde[i].empty()) << i << ": the body had begun";
  }
  std::string govde;
  std::u16string hata;
  const std::string kucuk = test::rastgele_baytlar(1000, 99);
  EXPECT_EQ(ag.al_bellek(yayinla("sonra", kucuk), 4096, govde, hata), Sonuc::tamam) << dar(hata);
  EXPECT_EQ(govde, kucuk);
}

#endif

}  // namespace
}  // namespace kv
