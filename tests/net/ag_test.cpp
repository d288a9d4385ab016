/*
 * Downloads from a local test server through Ag and checks the result code, the error text, the
 * bytes delivered and the requests that the server logged. A test writes a file into the server's
 * tree with yayinla, puts ariza(rule) ahead of the path when the server should misbehave, and
 * passes al or al_aralik the sink of an Alinan, or has al_bellek collect the body. The folder name
 * in klasor_ ties the published files to the log entries, so a file has to be published before it
 * is fetched and the log read after the call returns. Many tests reuse one Ag for a whole table of
 * cases, so a failed transfer must not spoil the next one.
 */
#include "net/ag.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/metin.hpp"
#include "destek.hpp"
#include "sunucu_istemci.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kv {
namespace {

using test::ariza;
using test::istekler;
using test::sunucu_http;
using test::sunucu_https;
using Sonuc = Ag::Sonuc;

// Put into the error text before a call. Finding it unchanged afterwards shows that the call did
// not write there, which a string that was empty at the start could not tell apart from one that
// was cleared.
constexpr char16_t kOnceki[] = u"onceki";

using test::wine_altinda;

// Each byte is the low eight bits of one generator draw. std::mt19937 is fixed by the standard, so
// the same length and seed give the same bytes in every run, and a reported difference can be
// reproduced.
std::string rastgele(size_t n, unsigned tohum) {
  std::mt19937 r(tohum);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(r());
  return s;
}

std::string dar(const std::u16string& s) { return s.empty() ? std::string() : daralt(s); }

// Bodies are compared without printing megabytes of bytes.
::testing::AssertionResult ayni(const std::string& alinan, const std::string& beklenen) {
  if (alinan == beklenen) return ::testing::AssertionSuccess();
  // When one string is a prefix of the other, the index ends at the shorter length. A body of 500
  // bytes cut after 100 reports "100 bytes instead of 500, first difference at 100".
  size_t i = 0;
  while (i < alinan.size() && i < beklenen.size() && alinan[i] == beklenen[i]) ++i;
  return ::testing::AssertionFailure() << alinan.size() << " bytes instead of " << beklenen.size()
                                       << ", first difference at " << i;
}

// What a sink received.
struct Alinan {
  // Holds the accepted blocks only; a refused block is counted in cagri but not appended here.
  std::string govde;
  size_t cagri = 0;
  size_t en_buyuk = 0;
  size_t kabul = SIZE_MAX;  // refuse the block after this many calls

  // The returned function captures this, so the Alinan must stay in place and alive until the
  // transfer has ended. The call is counted before the comparison: with kabul at 1 the first block
  // is stored, and the second raises cagri to 2 and is refused.
  ParcaFn alici() {
    return [this](const unsigned char* veri, size_t n) {
      ++cagri;
      en_buyuk = std::max(en_buyuk, n);
      // An empty block is a failure, so a body without bytes has to show as no call at all.
      EXPECT_GE(n, 1u);
      if (cagri > kabul) return false;
      govde.append(reinterpret_cast<const char*>(veri), n);
      return true;
    };
  }
};

// Gives a test its own folder on the server. The name must differ from test to test, because
// bu_testin_istekleri picks its entries by it and several tests expect an exact number of requests
// or none.
class AgTest : public ::testing::Test {
 protected:
  void SetUp() override { klasor_ = test::benzersiz(); }

  // Puts a file on the server; returns its path for a URL.
  std::u16string yayinla(const std::string& ad, const std::string& icerik) {
    test::dosya_yaz(test::sunucu_kok() / klasor_ / ad, icerik);
    return genislet("/" + klasor_ + "/" + ad);
  }

  // The folder may stand anywhere in the target: requests with a fault rule ahead of the path are
  // found too, as the count in HttpsGuvenilenSertifikayla needs.
  std::vector<test::Istek> bu_testin_istekleri() { return istekler("/" + klasor_ + "/"); }

  std::string klasor_;
};

// Offset 0 must send no Range header, and offset 1000 must send "bytes=1000-" and deliver the last
// 4000 of the 5000 bytes. The loop index over the log relies on the requests being logged in the
// order they were made.
TEST_F(AgTest, IstekBicimiSunucununGordugu) {
  const std::string veri = rastgele(5000, 1);
  const std::u16string yol = yayinla("a.bin", veri);
  Ag ag;
  for (uint64_t baslangic : {uint64_t{0}, uint64_t{1000}}) {
    Alinan al;
    std::u16string hata = kOnceki;
    ASSERT_EQ(ag.al(sunucu_http() + yol, baslangic, al.alici(), hata), Sonuc::tamam)
        << baslangic << " " << dar(hata);
    EXPECT_TRUE(ayni(al.govde, veri.substr(baslangic))) << baslangic;
    EXPECT_EQ(hata, kOnceki);
  }
  EXPECT_FALSE(ag.akisli()) << "an HTTP/1.1 server";
  auto kayit = bu_testin_istekleri();
  ASSERT_EQ(kayit.size(), 2u) << "one GET per call, nothing else";
  for (size_t i = 0; i < kayit.size(); ++i) {
    const auto& q = kayit[i];
    EXPECT_EQ(q.yontem, "GET");
    EXPECT_EQ(q.hedef, dar(yol));
    EXPECT_EQ(q.baslik("User-Agent"), std::vector<std::string>{"kv-launcher/1"});
    EXPECT_EQ(q.baslik("Cache-Control"), std::vector<std::string>{"no-cache"});
    EXPECT_TRUE(q.baslik("Accept").empty()) << "WinHTTP's default: no accept types";
    EXPECT_TRUE(q.baslik("Cookie").empty());
    EXPECT_TRUE(q.baslik("Authorization").empty());
    EXPECT_EQ(q.baslik("Range"),
              i == 0 ? std::vector<std::string>{} : std::vector<std::string>{"bytes=1000-"});
  }
}

// The path goes out exactly as checked: no dot segment is squashed and no
// escape is decoded, on either build, so the server sees the URL's own path.
TEST_F(AgTest, YolOlduguGibiGider) {
  // None of these paths is published, so the expected result is a server error; the test is about
  // the target in the log. A client that tidied the path would leave no entry under the original
  // spelling.
  Ag ag;
  const std::string kok = "/" + klasor_;
  for (const std::string& yol :
       {kok + "/A/%41/../b", kok + "/./x/.././y", kok + "/c/%2e%2e/d", kok + "//e//"}) {
    Alinan al;
    std::u16string hata;
    EXPECT_EQ(ag.al(sunucu_http() + genislet(yol), 0, al.alici(), hata), Sonuc::sunucu_hatasi)
        << yol;
    auto kayit = istekler(yol);
    ASSERT_FALSE(kayit.empty()) << yol;
    EXPECT_EQ(kayit.back().hedef, yol);
  }
}

// Without an offset only status 200 counts as a body. 204 and an unrequested 206 are refused
// although they are in the success range, and redirects are reported instead of followed. The sink
// stays uncalled, so the text of an error page cannot be taken for file content.
TEST_F(AgTest, TamGovdeYalniz200) {
  const std::u16string yol = yayinla("a.txt", "govde");
  struct Durum {
    const char* ad;
    std::string kural;
    std::u16string hata;
  };
  const Durum durumlar[] = {
      {"kalici_yonlendirme", "durum=301", u"HTTP 301"},
      {"yonlendirme", "yonlendir", u"HTTP 302"},
      {"gecici_yonlendirme", "durum=307", u"HTTP 307"},
      {"bulunamadi", "durum=404", u"HTTP 404"},
      {"sunucu", "durum=500", u"HTTP 500"},
      {"icerik_yok", "durum=204", u"HTTP 204"},
      {"istenmeyen_parca", "durum=206", u"HTTP 206"},
  };
  Ag ag;
  for (const Durum& c : durumlar) {
    Alinan al;
    std::u16string hata;
    EXPECT_EQ(ag.al(sunucu_http() + ariza(c.kural) + yol, 0, al.alici(), hata),
              Sonuc::sunucu_hatasi)
        << c.ad;
    EXPECT_EQ(hata, c.hata) << c.ad;
    EXPECT_EQ(al.cagri, 0u) << c.ad;
  }
  // No redirect was followed: the file itself was never asked for.
  for (const auto& q : bu_testin_istekleri())
    EXPECT_NE(q.hedef.find("/_ariza/"), std::string::npos) << q.hedef;
}

// A resumed transfer is accepted only if the 206 names the very offset that was asked for. A 200
// gets a result of its own, bastan_gonderildi, with the error text untouched and nothing
// delivered, so the caller can tell that the server ignored the offset and would send the whole
// body.
TEST_F(AgTest, DevamKurallari) {
  const std::string veri = rastgele(5000, 2);
  const std::u16string yol = yayinla("d.bin", veri);
  const std::u16string devam_yok = u"sunucu devam istegini karsilamadi (HTTP ";
  struct Durum {
    const char* ad;
    std::string kural;  // empty: served as it is
    uint64_t baslangic;
    Sonuc sonuc;
    std::u16string hata;  // kOnceki where it must stay untouched
  };
  // The file has bytes 0 to 4999, so offset 4999 yields one byte and offset 5000 yields 416. In
  // onek_benzeri the shift turns 1000 into 10000, whose digits begin with 1000: a comparison by
  // text prefix would wrongly accept it.
  const Durum durumlar[] = {
      {"eslesen_aralik", "", 1000, Sonuc::tamam, kOnceki},
      {"son_bayt", "", 4999, Sonuc::tamam, kOnceki},
      {"bir_sonrasini_bildiren", "aralik_kay=1", 999, Sonuc::sunucu_hatasi, devam_yok + u"206)"},
      {"bir_oncesini_bildiren", "aralik_kay=-1", 1000, Sonuc::sunucu_hatasi, devam_yok + u"206)"},
      {"onek_benzeri", "aralik_kay=9000", 1000, Sonuc::sunucu_hatasi, devam_yok + u"206)"},
      {"araliksiz_206", "araliksiz", 1000, Sonuc::sunucu_hatasi, devam_yok + u"206)"},
      {"sonun_otesi_416", "", 5000, Sonuc::sunucu_hatasi, devam_yok + u"416)"},
      {"devamda_500", "durum=500", 1000, Sonuc::sunucu_hatasi, devam_yok + u"500)"},
      {"devamda_yonlendirme", "yonlendir", 1000, Sonuc::sunucu_hatasi, devam_yok + u"302)"},
      {"bastan_200", "tam", 1000, Sonuc::bastan_gonderildi, kOnceki},
  };
  Ag ag;
  for (const Durum& c : durumlar) {
    Alinan al;
    std::u16string hata = kOnceki;
    std::u16string url = sunucu_http() + (c.kural.empty() ? u"" : ariza(c.kural)) + yol;
    EXPECT_EQ(ag.al(url, c.baslangic, al.alici(), hata), c.sonuc) << c.ad << " " << dar(hata);
    EXPECT_EQ(hata, c.hata) << c.ad;
    if (c.sonuc == Sonuc::tamam) {
      EXPECT_TRUE(ayni(al.govde, veri.substr(c.baslangic))) << c.ad;
    } else {
      EXPECT_EQ(al.cagri, 0u) << c.ad << ": no byte of a refused answer reaches the sink";
    }
  }
}

// A span: only a 206 that names exactly the bytes asked for is read, and
// exactly those bytes reach the sink.
TEST_F(AgTest, AralikKurallari) {
  const std::string veri = rastgele(5000, 7);
  const std::u16string yol = yayinla("r.bin", veri);
  const std::u16string aralik_yok = u"sunucu aralik istegini karsilamadi (HTTP ";
  // The number is left open because the code depends on the client library and on how the
  // connection broke.
  const std::regex kesildi("indirme kesildi \\(kod [0-9]+\\)");
  struct Durum {
    const char* ad;
    std::string kural;  // empty: served as it is
    uint64_t bas, n;
    Sonuc sonuc;
    std::u16string hata;  // kOnceki where it must stay untouched; empty: "indirme kesildi"
  };
  // A span of 500 from 1000 is bytes 1000 to 1499, so the total must be at least 1500: 1499 is
  // refused, while "*" stands for an unknown total and is accepted. Asking for 200 bytes from 4900
  // runs past the end; the server can name only 100 of them, and the shorter span is refused. A
  // 200 is not accepted even for a span that starts at 0, since it carries the whole body.
  const Durum durumlar[] = {
      {"ortada", "", 1000, 500, Sonuc::tamam, kOnceki},
      {"bastan", "", 0, 100, Sonuc::tamam, kOnceki},
      {"son_bayt", "", 4999, 1, Sonuc::tamam, kOnceki},
      {"butun_govde", "", 0, 5000, Sonuc::tamam, kOnceki},
      {"toplami_yildiz", "aralik_toplam=*", 1000, 500, Sonuc::tamam, kOnceki},
      {"fazlasi_sonra_gelen", "fazla=50", 1000, 500, Sonuc::tamam, kOnceki},
      {"sonun_otesine_tasan", "", 4900, 200, Sonuc::sunucu_hatasi, aralik_yok + u"206)"},
      {"baska_baslangic", "aralik_kay=1", 1000, 500, Sonuc::sunucu_hatasi, aralik_yok + u"206)"},
      {"kisa_son", "aralik_son_kay=-1", 1000, 500, Sonuc::sunucu_hatasi, aralik_yok + u"206)"},
      {"uzun_son", "aralik_son_kay=1", 1000, 500, Sonuc::sunucu_hatasi, aralik_yok + u"206)"},
      {"toplam_araliktan_kisa", "aralik_toplam=1499", 1000, 500, Sonuc::sunucu_hatasi,
       aralik_yok + u"206)"},
      {"toplam_sayi_degil", "aralik_toplam=5000x", 1000, 500, Sonuc::sunucu_hatasi,
       aralik_yok + u"206)"},
      {"araliksiz_206", "araliksiz", 1000, 500, Sonuc::sunucu_hatasi, aralik_yok + u"206)"},
      {"sonun_otesi_416", "", 5000, 10, Sonuc::sunucu_hatasi, aralik_yok + u"416)"},
      {"bulunamadi", "durum=404", 1000, 500, Sonuc::sunucu_hatasi, aralik_yok + u"404)"},
      {"araligi_yok_sayan", "tam", 1000, 500, Sonuc::bastan_gonderildi, kOnceki},
      {"bastan_araligi_yok_sayan", "tam", 0, 100, Sonuc::bastan_gonderildi, kOnceki},
      {"kesilen", "kes=100", 1000, 500, Sonuc::ag_hatasi, u""},
  };
  Ag ag;
  for (const Durum& c : durumlar) {
    SCOPED_TRACE(c.ad);
    Alinan al;
    std::u16string hata = kOnceki;
    const std::u16string url = sunucu_http() + (c.kural.empty() ? u"" : ariza(c.kural)) + yol;
    EXPECT_EQ(ag.al_aralik(url, c.bas, c.n, al.alici(), hata), c.sonuc) << dar(hata);
    if (c.hata.empty())
      EXPECT_TRUE(std::regex_match(dar(hata), kesildi)) << dar(hata);
    else
      EXPECT_EQ(hata, c.hata);
    // A refusal is decided on the headers, before the sink is called. A cut comes in the middle of
    // the body, so part of the span may have been delivered already, and only its being short can
    // be checked.
    if (c.sonuc == Sonuc::tamam) {
      EXPECT_TRUE(ayni(al.govde, veri.substr(c.bas, c.n)));
    } else if (c.sonuc != Sonuc::ag_hatasi) {
      EXPECT_EQ(al.cagri, 0u) << "no byte of a refused answer reaches the sink";
    } else {
      EXPECT_LT(al.govde.size(), c.n);
    }
  }
  // The request names the span, its last byte included.
  Alinan al;
  // The last byte is start + length - 1, here 2000 + 3 - 1 = 2002.
  std::u16string hata;
  ASSERT_EQ(ag.al_aralik(sunucu_http() + yol, 2000, 3, al.alici(), hata), Sonuc::tamam);
  auto kayit = bu_testin_istekleri();
  ASSERT_FALSE(kayit.empty());
  EXPECT_EQ(kayit.back().baslik("Range"), std::vector<std::string>{"bytes=2000-2002"});
  // Nothing to fetch: no request.
  const size_t onceki = bu_testin_istekleri().size();
  // With a length of 0 that formula would give 1999, an end before the start, so the call has to
  // succeed without asking the server.
  EXPECT_EQ(ag.al_aralik(sunucu_http() + yol, 2000, 0, al.alici(), hata), Sonuc::tamam);
  EXPECT_EQ(bu_testin_istekleri().size(), onceki);
}

TEST_F(AgTest, BloklarSiraliVeSinirli) {
  // The body is 798777 bytes. Blocks of at most 262144 need at least four calls to carry it; more
  // are allowed, since a block may be smaller than the limit.
  const std::string veri = rastgele(3 * 262144 + 12345, 3);
  const std::u16string yol = yayinla("b.bin", veri);
  Ag ag;
  Alinan al;
  std::u16string hata;
  ASSERT_EQ(ag.al(sunucu_http() + yol, 0, al.alici(), hata), Sonuc::tamam) << dar(hata);
  EXPECT_TRUE(ayni(al.govde, veri));
  EXPECT_LE(al.en_buyuk, 262144u);
  EXPECT_GE(al.cagri, 4u);
}

// The body needs at least three blocks, so after a refusal at the first or second there is more to
// come, and a transfer that carried on would raise cagri further. Stopping is the caller's own
// decision, so it has its own result and leaves the error text alone.
TEST_F(AgTest, AliciDurdurursa) {
  const std::u16string yol = yayinla("b.bin", rastgele(3 * 262144, 4));
  Ag ag;
  for (size_t kabul : {size_t{0}, size_t{1}}) {
    Alinan al;
    al.kabul = kabul;
    std::u16string hata = kOnceki;
    EXPECT_EQ(ag.al(sunucu_http() + yol, 0, al.alici(), hata), Sonuc::durduruldu) << kabul;
    EXPECT_EQ(hata, kOnceki) << kabul;
    EXPECT_EQ(al.cagri, kabul + 1) << "no block after the refused one";
  }
}

TEST_F(AgTest, BosGovde) {
  const std::u16string yol = yayinla("bos", "");
  Ag ag;
  Alinan al;
  std::u16string hata = kOnceki;
  EXPECT_EQ(ag.al(sunucu_http() + yol, 0, al.alici(), hata), Sonuc::tamam);
  EXPECT_EQ(al.cagri, 0u);
  // Old content shows that al_bellek replaces the string instead of appending to it, even when no
  // block arrives. A cap of 0 still admits an empty body.
  std::string govde = "eski";
  EXPECT_EQ(ag.al_bellek(sunucu_http() + yol, 0, govde, hata), Sonuc::tamam);
  EXPECT_EQ(govde, "");
  EXPECT_EQ(hata, kOnceki);
}

// The cap is inclusive and applies to the sum of the blocks: 786433 bytes pass under a cap of
// 786433 and fail under 786432, although no single block comes near either.
TEST_F(AgTest, BellekSiniri) {
  struct Durum {
    const char* ad;
    size_t boyut;
    uint64_t sinir;
    Sonuc sonuc;
  };
  const Durum durumlar[] = {
      {"tam_sinirda", 4096, 4096, Sonuc::tamam},
      {"bir_fazla", 4097, 4096, Sonuc::sunucu_hatasi},
      {"sifir_sinir_bir_bayt", 1, 0, Sonuc::sunucu_hatasi},
      {"cok_bloklu_sinirda", 3 * 262144 + 1, 3 * 262144 + 1, Sonuc::tamam},
      {"cok_bloklu_bir_fazla", 3 * 262144 + 1, 3 * 262144, Sonuc::sunucu_hatasi},
  };
  Ag ag;
  for (const Durum& c : durumlar) {
    const std::string veri = rastgele(c.boyut, 5);
    const std::u16string yol = yayinla(c.ad, veri);
    // With a cap of 0 these four old bytes would break the size check below, so al_bellek must
    // drop them even when the transfer fails.
    std::string govde = "eski";
    std::u16string hata = kOnceki;
    EXPECT_EQ(ag.al_bellek(sunucu_http() + yol, c.sinir, govde, hata), c.sonuc) << c.ad;
    if (c.sonuc == Sonuc::tamam) {
      EXPECT_TRUE(ayni(govde, veri)) << c.ad;
      EXPECT_EQ(hata, kOnceki) << c.ad;
    } else {
      EXPECT_EQ(hata, u"yanit beklenenden buyuk") << c.ad;
      EXPECT_LE(govde.size(), c.sinir) << c.ad << ": never more than the cap in memory";
    }
  }
  // A failure of the transfer itself comes through unchanged.
  std::string govde;
  std::u16string hata;
  EXPECT_EQ(ag.al_bellek(sunucu_http() + ariza("durum=404") + u"/x", 4096, govde, hata),
            Sonuc::sunucu_hatasi);
  EXPECT_EQ(hata, u"HTTP 404");
}

// Faults in the middle of a body. A body that stops short of its announced
// length is a failed read, never a complete one.
TEST_F(AgTest, GovdeArizalari) {
  const std::string veri = rastgele(600000, 6);
  const std::u16string yol = yayinla("g.bin", veri);
  const std::regex kesildi("indirme kesildi \\(kod [0-9]+\\)");
  struct Durum {
    const char* ad;
    std::string kural;
    uint64_t baslangic;
    bool tamam;
  };
  // A connection closed right after the headers counts as a cut body, not as an unreachable
  // server. Bytes beyond the announced length are left out, and the transfer is still complete.
  const Durum durumlar[] = {
      {"erken_kapanan", "kes=1000", 0, false},
      {"basliktan_sonra_kapanan", "kes=0", 0, false},
      {"devamda_erken_kapanan", "kes=1000", 100, false},
      {"sifirlanan", "sifirla=300000", 0, false},
      {"fazlasi_gelen", "fazla=5000", 0, true},
  };
  Ag ag;
  for (const Durum& c : durumlar) {
    SCOPED_TRACE(c.ad);
    std::u16string url = sunucu_http() + ariza(c.kural) + yol;
    // The sink gets blocks as they arrive, so after a failure it may hold the start of the body.
    // Only the result code tells whether the bytes are whole.
    Alinan al;
    std::u16string hata = kOnceki;
    Sonuc s = ag.al(url, c.baslangic, al.alici(), hata);
    if (c.tamam) {
      EXPECT_EQ(s, Sonuc::tamam) << dar(hata);
      EXPECT_EQ(hata, kOnceki);
      EXPECT_TRUE(ayni(al.govde, veri.substr(c.baslangic)));
    } else {
      EXPECT_EQ(s, Sonuc::ag_hatasi);
      EXPECT_TRUE(std::regex_match(dar(hata), kesildi)) << dar(hata);
    }
  }
  // A slow body is not a stalled one.
  std::string govde;
  std::u16string hata;
  // The cap of 1048576 bytes is far above both bodies fetched here, so a failure cannot come from
  // the size limit.
  EXPECT_EQ(ag.al_bellek(sunucu_http() + ariza("yavas=2") + yayinla("y", veri.substr(0, 20000)),
                         1 << 20, govde, hata),
            Sonuc::tamam)
      << dar(hata);
  EXPECT_TRUE(ayni(govde, veri.substr(0, 20000)));
  // A short body through al_bellek.
  EXPECT_EQ(ag.al_bellek(sunucu_http() + ariza("kes=1000") + yol, 1 << 20, govde, hata),
            Sonuc::ag_hatasi);
  EXPECT_TRUE(std::regex_match(dar(hata), kesildi)) << dar(hata);
}

TEST_F(AgTest, UlasilamayanSunucu) {
  Ag ag;
  // Port 1 on the loopback, where nothing listens (the session without a
  // proxy), and a name that never resolves (the session with the automatic
  // proxy).
  for (const char16_t* url : {u"http://127.0.0.1:1/x", u"https://bilinmeyen.invalid/x"}) {
    Alinan al;
    std::u16string hata;
    EXPECT_EQ(ag.al(url, 0, al.alici(), hata), Sonuc::ag_hatasi) << dar(url);
    // The text differs from that of a cut body, which separates a server that was never reached
    // from a transfer that broke off.
    EXPECT_TRUE(std::regex_match(dar(hata), std::regex("sunucuya ulasilamadi \\(kod [0-9]+\\)")))
        << dar(hata);
#ifndef _WIN32
    // The code of the failure is the thread's last one until the next call.
    EXPECT_EQ(u"sunucuya ulasilamadi" + hata.substr(hata.find(u" (kod ")),
              kodlu_hata(u"sunucuya ulasilamadi"));
#endif
  }
#ifdef _WIN32
  // kodlu_hata takes the thread's last error, and ERROR_ACCESS_DENIED is 5. Keep other calls out
  // from between these two lines, as they could change that value.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(kodlu_hata(u"x"), u"x (kod 5)");
#endif
}

TEST_F(AgTest, GecersizAdresHicGonderilmez) {
  Ag ag;
  const std::u16string yol = yayinla("a", "x");
  for (const std::u16string& url : std::vector<std::u16string>{
           sunucu_http() + yol + u"?q=1", sunucu_http() + yol + u"#p", u"http://example.com/",
           u"ftp://127.0.0.1/", std::u16string(u"https://a.b/") + std::u16string(1990, u'x'),
           // Hosts that the two builds' clients would reach differently.
           u"http://127%2e0.0.1" + sunucu_http().substr(16) + yol,
           u"https://[::1]" + sunucu_https().substr(17) + yol}) {
    Alinan al;
    std::u16string hata;
    EXPECT_EQ(ag.al(url, 0, al.alici(), hata), Sonuc::adres_gecersiz) << dar(url);
    EXPECT_EQ(hata, u"adres gecersiz (https olmali)");
    std::string govde;
    hata.clear();
    EXPECT_EQ(ag.al_bellek(url, 10, govde, hata), Sonuc::adres_gecersiz) << dar(url);
    EXPECT_EQ(hata, u"adres gecersiz (https olmali)");
  }
  EXPECT_TRUE(bu_testin_istekleri().empty());
}

TEST_F(AgTest, DogrulanamayanSertifika) {
  const std::u16string yol = yayinla("s", "gizli");
  // This Ag gets no extra certificate, unlike the one in HttpsGuvenilenSertifikayla, so the same
  // server must be refused both by address and by name.
  Ag ag;
  for (const std::u16string& taban :
       std::vector<std::u16string>{sunucu_https(), test::sunucu_https_localhost()}) {
    Alinan al;
    std::u16string hata;
    EXPECT_EQ(ag.al(taban + yol, 0, al.alici(), hata), Sonuc::ag_hatasi) << dar(taban);
    if (wine_altinda()) {
      // Wine 8's WinHTTP reports an untrusted certificate as the handshake
      // error 12157 where Windows reports 12175, and gives no other sign of
      // the reason (no secure-failure callback).
      EXPECT_EQ(hata, u"sunucuya ulasilamadi (kod 12157)") << dar(taban);
    } else {
      EXPECT_EQ(hata, u"sunucu sertifikasi dogrulanamadi") << dar(taban);
    }
    EXPECT_EQ(al.cagri, 0u);
  }
  // The request never got past the handshake.
  EXPECT_TRUE(bu_testin_istekleri().empty());
}

// One Ag goes through a failed handshake, a reset connection and a refused connection, then must
// fetch normally by address and by name. govde is shared by all the calls, so bytes left over from
// a failed transfer would show in the comparison.
TEST_F(AgTest, HatadanSonraKullanilabilir) {
  const std::string veri = rastgele(1000, 7);
  const std::u16string yol = yayinla("k", veri);
  Ag ag;
  std::string govde;
  std::u16string hata;
  EXPECT_EQ(ag.al_bellek(sunucu_https() + yol, 4096, govde, hata), Sonuc::ag_hatasi);
  EXPECT_EQ(ag.al_bellek(sunucu_http() + ariza("sifirla=10") + yol, 4096, govde, hata),
            Sonuc::ag_hatasi);
  EXPECT_EQ(ag.al_bellek(u"http://127.0.0.1:1/", 4096, govde, hata), Sonuc::ag_hatasi);
  for (const std::u16string& taban :
       std::vector<std::u16string>{sunucu_http(), test::sunucu_http_localhost()}) {
    hata = kOnceki;
    EXPECT_EQ(ag.al_bellek(taban + yol, 4096, govde, hata), Sonuc::tamam) << dar(hata);
    EXPECT_TRUE(ayni(govde, veri));
  }
}

// The test server's request counter, which the patcher's tests rely on:
// "the first N requests only".
TEST_F(AgTest, SunucuIlkKurali) {
  const std::string veri = rastgele(5000, 8);
  const std::u16string url = sunucu_http() + ariza("kes=100,ilk=2") + yayinla("i", veri);
  Ag ag;
  std::vector<Sonuc> sonuclar;
  for (int i = 0; i < 3; ++i) {
    std::string govde;
    std::u16string hata;
    sonuclar.push_back(ag.al_bellek(url, 10000, govde, hata));
    if (i == 2) {
      EXPECT_TRUE(ayni(govde, veri));
    }
  }
  EXPECT_EQ(sonuclar, (std::vector<Sonuc>{Sonuc::ag_hatasi, Sonuc::ag_hatasi, Sonuc::tamam}));
}

// A kardes is another connection to the same server: both transfer at the
// same time from two threads, and each keeps working after the other is gone.
TEST_F(AgTest, KardesAyniAndaAktarir) {
  const std::string a = rastgele(400000, 21), b = rastgele(300000, 22);
  const std::u16string yol_a = yayinla("a.bin", a), yol_b = yayinla("b.bin", b);
  auto ilk = std::make_unique<Ag>();
  std::unique_ptr<Ag> kardes = ilk->kardes();
  // Slow bodies: the two transfers overlap.
  const std::u16string yavas = sunucu_http() + ariza("yavas=1");
  Alinan al_a, al_b;
  // Both results start as failures, so a transfer that never stored its result cannot pass for a
  // success.
  Sonuc s_a = Sonuc::ag_hatasi, s_b = Sonuc::ag_hatasi;
  std::u16string h_a, h_b;
  // The thread writes only the variables ending in _b and the main thread those ending in _a, and
  // they are read after the join. Avoid an ASSERT before the join: its early return would destroy
  // a running std::thread, which ends the program.
  std::thread t([&] { s_b = kardes->al(yavas + yol_b, 0, al_b.alici(), h_b); });
  s_a = ilk->al(yavas + yol_a, 0, al_a.alici(), h_a);
  t.join();
  EXPECT_EQ(s_a, Sonuc::tamam) << dar(h_a);
  EXPECT_EQ(s_b, Sonuc::tamam) << dar(h_b);
  EXPECT_TRUE(ayni(al_a.govde, a));
  EXPECT_TRUE(ayni(al_b.govde, b));
  // The kardes must not depend on the Ag it came from, so it resumes a transfer after that one is
  // destroyed.
  ilk.reset();
  Alinan al;
  std::u16string hata;
  EXPECT_EQ(kardes->al(sunucu_http() + yol_a, 1000, al.alici(), hata), Sonuc::tamam) << dar(hata);
  EXPECT_TRUE(ayni(al.govde, a.substr(1000)));
}

// HTTPS end to end needs a trusted certificate: the libcurl build takes the
// server's through the test-only setting; WinHTTP trusts only the system store.
TEST_F(AgTest, HttpsGuvenilenSertifikayla) {
#ifdef _WIN32
  // The skip returns from the test at run time, but the rest is still compiled on Windows, so the
  // names used below must exist in that build too.
  GTEST_SKIP() << "WinHTTP uses only the system's certificate store; the test server's "
                  "certificate is not installed there";
#endif
  const std::string veri = rastgele(300000, 9);
  const std::u16string yol = yayinla("h.bin", veri);
  Ag::TestAyari ayar;
  ayar.ek_sertifika = test::u16(test::sunucu_sertifikasi());
  Ag ag(ayar);
  // The certificate has to be valid for the address and for the name localhost, since both are
  // used with checking on.
  for (const std::u16string& taban :
       std::vector<std::u16string>{sunucu_https(), test::sunucu_https_localhost()}) {
    for (uint64_t baslangic : {uint64_t{0}, uint64_t{250000}}) {
      Alinan al;
      std::u16string hata;
      ASSERT_EQ(ag.al(taban + yol, baslangic, al.alici(), hata), Sonuc::tamam)
          << dar(taban) << " " << dar(hata);
      EXPECT_TRUE(ayni(al.govde, veri.substr(baslangic)));
    }
  }
  Alinan al;
  std::u16string hata;
  EXPECT_EQ(ag.al(sunucu_https() + ariza("tam") + yol, 5, al.alici(), hata),
            Sonuc::bastan_gonderildi);
  EXPECT_EQ(al.cagri, 0u);
  auto kayit = bu_testin_istekleri();
  // Two bases with two offsets make four requests, and the refused resume is the fifth. That one
  // is logged as well: the 200 is turned down only after the server has answered.
  ASSERT_EQ(kayit.size(), 5u);
  for (const auto& q : kayit) {
    EXPECT_EQ(q.kanal, "https");
    EXPECT_EQ(q.yontem, "GET");
    EXPECT_EQ(q.baslik("User-Agent"), std::vector<std::string>{"kv-launcher/1"});
    EXPECT_EQ(q.baslik("Cache-Control"), std::vector<std::string>{"no-cache"});
  }
}

}  // namespace
}  // namespace kv
