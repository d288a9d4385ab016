// Update runs from a server that speaks HTTP/2 over TLS (Debian's nginx with
// the guide's template and a certificate of the test's own): the small files
// of a release go many at once as streams of one connection, large files stay
// as many as over HTTP/1.1, and a lost connection and the server's GOAWAYs
// end as the same failures do over HTTP/1.1 (retry, resume).
#include <gtest/gtest.h>

#include "guncelle_ortami.hpp"
#include "patcher/yama.hpp"

#ifndef _WIN32
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "nginx_ortam.hpp"
#endif

namespace kv {
namespace {

#ifdef _WIN32

TEST(IndirmeHavuzuHttp2, WinHttpIleCalismaz) {
  GTEST_SKIP() << "Wine's WinHTTP speaks HTTP/1.1 only, and WinHTTP trusts only the system's "
                  "certificate store; the other pool suites cover HTTP/1.1 here";
}

#else

namespace fs = std::filesystem;
using test::govde;

constexpr unsigned HAVUZ = 12;

// One answer as the access log below records it.
struct Kayit {
  std::string baglanti, protokol, durum, uri, aralik;
  double bitis = 0, sure = 0;  // seconds
};

class IndirmeHavuzuHttp2 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::nginx_var()) GTEST_SKIP() << "nginx is not installed (scripts/paketler.sh)";
    tls_ = o_.kum / "tls";
    ASSERT_TRUE(test::tls_sertifikasi_yap(tls_));
    o_.secenek.eszamanli_indirme = HAVUZ;
    o_.secenek.ag.ek_sertifika = test::u16(tls_ / "sertifika.pem");
  }

  // nginx over the release tree with HTTP/2; `ek` goes into the http block.
  void baslat(const std::string& ek) {
    port_ = test::bos_port();
    ASSERT_NE(port_, 0);
    std::string y = test::nginx_sablonu(o_.yayin->kok(), port_);
    ASSERT_TRUE(test::tls_ile(y, port_, tls_, true));
    ASSERT_TRUE(test::degistir(
        y, "  access_log access.log;",
        "  log_format kv '$connection $server_protocol $status $uri \"$http_range\" $msec "
        "$request_time';\n  access_log access.log kv;\n" +
            ek));
    nginx_ = std::make_unique<test::Nginx>(o_.kum / "nginx", y, port_);
    ASSERT_TRUE(nginx_->basladi) << test::dosya_icerigi(o_.kum / "nginx" / "error.log");
  }

  int calistir() {
    o_.secenek.taban_url = genislet("https://127.0.0.1:" + std::to_string(port_) + "/");
    Yama y(test::u16(o_.oyun), test::u16(o_.oyun / test::LAUNCHER), [](const std::string&) {},
           &o_.secenek);
    return y.guncelle();
  }

  // The access log, once it holds at least `en_az` lines.
  std::vector<Kayit> kayitlar(size_t en_az = 0) const {
    std::vector<Kayit> v;
    for (const std::string& satir : nginx_->erisim_kaydi(en_az)) {
      Kayit k;
      std::istringstream s(satir);
      s >> k.baglanti >> k.protokol >> k.durum >> k.uri >> k.aralik >> k.bitis >> k.sure;
      v.push_back(k);
    }
    return v;
  }

  // The most answers of `govdeler` that the server was sending at one moment.
  int en_cok_ayni_anda(const std::vector<std::string>& govdeler) const {
    std::set<std::string> adlar;
    for (const auto& g : govdeler) adlar.insert(o_.govde_yolu(g).filename().string());
    std::vector<std::pair<double, int>> olaylar;
    for (const Kayit& k : kayitlar()) {
      if (!adlar.count(fs::path(k.uri).filename().string())) continue;
      // A few milliseconds off each end: the log's times are rounded.
      olaylar.push_back({k.bitis - k.sure + 0.003, 1});
      olaylar.push_back({k.bitis - 0.003, -1});
    }
    std::sort(olaylar.begin(), olaylar.end());
    int simdi = 0, en = 0;
    for (auto [zaman, fark] : olaylar) en = std::max(en, simdi += fark);
    return en;
  }

  test::GuncelleOrtami o_;
  fs::path tls_;
  int port_ = 0;
  std::unique_ptr<test::Nginx> nginx_;
};

// 120 small files and 16 large ones, each sent slowly: the small ones go far
// more than 12 at once, the large ones never more than 12, all as streams of
// one connection; the folder ends as the release, logged in list order.
TEST_F(IndirmeHavuzuHttp2, KucuklerAkislarla) {
  test::Yayin r;
  std::vector<std::string> kucukler, buyukler;
  for (unsigned i = 0; i < 120; ++i) {
    r.dosyalar.push_back({"k/" + std::to_string(i) + ".dat", govde(12000 + 97 * i, i + 1)});
    kucukler.push_back(r.dosyalar.back().icerik);
    if (i % 8 == 7) {
      r.dosyalar.push_back({"b/" + std::to_string(i) + ".pak", govde(1300000 + i, 500 + i)});
      buyukler.push_back(r.dosyalar.back().icerik);
    }
  }
  o_.yayin->yayinla(r);
  // A small body takes one or two seconds (nginx sends the first second's
  // worth at once), a large one about one and a half.
  std::string hiz = "  map_hash_bucket_size 256;\n  map $uri $kv_hiz {\n    default 8k;\n";
  for (const auto& g : buyukler) {
    const std::string ozet = test::YayinKurucu::ozet_metni(g);
    hiz += "    /dosya/" + ozet.substr(0, 2) + "/" + ozet + " 512k;\n";
  }
  hiz += "  }\n  limit_rate $kv_hiz;\n";
  baslat(hiz);
  if (HasFatalFailure()) return;

  ASSERT_EQ(calistir(), 0) << test::dosya_icerigi(o_.oyun / "launcher.log");
  EXPECT_EQ(test::oyun_dosyalari(o_.oyun), test::yayin_agaci(r));
  std::vector<std::string> indirilen;
  for (const std::string& s : o_.son_calisma())
    if (s.rfind("indirildi: ", 0) == 0) indirilen.push_back(s.substr(11));
  std::vector<std::string> beklenen;
  for (const auto& d : r.dosyalar) beklenen.push_back(d.yol);
  EXPECT_EQ(indirilen, beklenen);

  std::set<std::string> baglantilar;
  for (const Kayit& k : kayitlar(r.dosyalar.size() + 2)) {
    EXPECT_EQ(k.protokol, "HTTP/2.0") << k.uri;
    baglantilar.insert(k.baglanti);
  }
  EXPECT_EQ(baglantilar.size(), 1u) << "the pointer, the manifest and every body on one";
  EXPECT_GT(en_cok_ayni_anda(kucukler), static_cast<int>(2 * HAVUZ));
  const int buyuk = en_cok_ayni_anda(buyukler);
  EXPECT_LE(buyuk, static_cast<int>(HAVUZ));
  EXPECT_GT(buyuk, 1);
}

// The connection lost with every stream in the middle of its body, and a
// GOAWAY after every 40 requests: each download retries and resumes its
// partial file where it stopped, and the run ends with the release in place.
TEST_F(IndirmeHavuzuHttp2, KopanBaglantiVeGoaway) {
  test::Yayin r;
  for (unsigned i = 0; i < 48; ++i)
    r.dosyalar.push_back({"d/" + std::to_string(i) + ".dat", govde(150000 + i, 900 + i)});
  o_.yayin->yayinla(r);
  baslat("  limit_rate 50k;\n  keepalive_requests 40;\n");
  if (HasFatalFailure()) return;

  std::atomic<bool> bitti{false};
  std::thread kesici([&] {
    // Once many partial files have grown, the workers die: the connection
    // drops under every stream (the master starts new workers).
    for (;;) {
      if (bitti.load()) return;
      int baslayan = 0;
      std::error_code ec;
      for (auto g = fs::recursive_directory_iterator(o_.oyun, ec);
           g != fs::recursive_directory_iterator(); g.increment(ec)) {
        if (g->path().extension() == ".yeni" && g->is_regular_file(ec) &&
            g->file_size(ec) >= 50000)
          ++baslayan;
      }
      if (baslayan >= 24) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (pid_t isci : nginx_->isciler()) ::kill(isci, SIGKILL);
  });
  const int sonuc = calistir();
  bitti.exchange(true);
  kesici.join();
  ASSERT_EQ(sonuc, 0) << test::dosya_icerigi(o_.oyun / "launcher.log");
  EXPECT_EQ(test::oyun_dosyalari(o_.oyun), test::yayin_agaci(r));

  int devam = 0;
  std::set<std::string> baglantilar;
  for (const Kayit& k : kayitlar()) {
    EXPECT_EQ(k.protokol, "HTTP/2.0") << k.uri;
    baglantilar.insert(k.baglanti);
    if (k.durum == "206") {
      ++devam;
      EXPECT_TRUE(k.aralik.starts_with("\"bytes=")) << k.aralik;
    }
  }
  EXPECT_GE(devam, 24) << "the partial files were resumed, not fetched again";
  EXPECT_GE(baglantilar.size(), 3u) << "the first, the one after the kill, and GOAWAYs";
}

// A slow disk (every flush of a file takes 1.5 s) under two downloads in
// flight from an HTTP/1.1 server: no download thread waits for its finished
// file's flush before its next request, so every body is asked for long
// before the first flush can have ended.
TEST_F(IndirmeHavuzuHttp2, YazmayiBeklemeden) {
  const char* onyukleme = std::getenv("LD_PRELOAD");
  if (onyukleme == nullptr || std::string(onyukleme).find("sistem_arizasi") == std::string::npos)
    GTEST_SKIP() << "the fault library is not preloaded (CTest does it)";
  o_.secenek.eszamanli_indirme = 2;
  test::Yayin r;
  for (unsigned i = 0; i < 8; ++i)
    r.dosyalar.push_back({"y/" + std::to_string(i) + ".dat", govde(3000 + i, 700 + i)});
  o_.yayin->yayinla(r);
  port_ = test::bos_port();
  ASSERT_NE(port_, 0);
  std::string y = test::nginx_sablonu(o_.yayin->kok(), port_);
  ASSERT_TRUE(test::tls_ile(y, port_, tls_, false));
  ASSERT_TRUE(test::degistir(y, "  access_log access.log;",
                             "  log_format kv '$connection $server_protocol $status $uri "
                             "\"$http_range\" $msec $request_time';\n  access_log access.log kv;"));
  nginx_ = std::make_unique<test::Nginx>(o_.kum / "nginx", y, port_);
  ASSERT_TRUE(nginx_->basladi);

  ::setenv("KV_FSYNC_GECIKMESI_MS", "1500", 1);
  const int sonuc = calistir();
  ::unsetenv("KV_FSYNC_GECIKMESI_MS");
  ASSERT_EQ(sonuc, 0) << test::dosya_icerigi(o_.oyun / "launcher.log");
  EXPECT_EQ(test::oyun_dosyalari(o_.oyun), test::yayin_agaci(r));
  double ilk = 0, son = 0;
  int govdeler = 0;
  for (const Kayit& k : kayitlar(r.dosyalar.size() + 2)) {
    if (!k.uri.starts_with("/dosya/")) continue;
    EXPECT_EQ(k.protokol, "HTTP/1.1");
    const double basladi = k.bitis - k.sure;
    if (govdeler++ == 0) ilk = basladi;
    ilk = std::min(ilk, basladi);
    son = std::max(son, basladi);
  }
  EXPECT_EQ(govdeler, 8);
  EXPECT_LT(son - ilk, 1.5) << "a download thread waited for a flush";
}

#endif

}  // namespace
}  // namespace kv
