/*
 * Pins down which URLs adres_coz accepts and what host, path, port and security flag it gives for
 * them. One table of cases serves two tests: the first checks the final answers, the second checks
 * that the platform's splitter and the written-out rules cut the same URLs into the same parts.
 * Further tests cover units forbidden anywhere in a URL, hosts refused whatever the splitter makes
 * of them, and the exact names that count as local.
 */
#include "net/adres.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/metin.hpp"
#include "net/url_parcala.hpp"

namespace kv {
namespace {

// One table row. The fields after kabul have defaults because a refused URL has no expected parts,
// so such rows stop at false.
struct Durum {
  const char* ad;
  std::u16string url;
  bool kabul;
  std::u16string host = {};
  std::u16string yol = {};
  uint16_t port = 0;
  bool guvenli = false;
};

std::u16string tekrar(char16_t c, size_t n) { return std::u16string(n, c); }

// One table for both builds: on Windows the splitter is WinHttpCrackUrl, on
// Linux the written-out rules, and the answers must be these on both.
const Durum kDurumlar[] = {
    {"https_kucuk_harfe", u"HTTPS://Example.COM", true, u"example.com", u"/", 443, true},
    {"yol_aynen", u"https://EXAMPLE.com/A/%41/../b", true, u"example.com", u"/A/%41/../b", 443,
     true},
    {"cift_bolu", u"https://a.b//", true, u"a.b", u"//", 443, true},
    {"port", u"https://a.b:8443/x", true, u"a.b", u"/x", 8443, true},
    {"port_yolsuz", u"https://a.b:8443", true, u"a.b", u"/", 8443, true},
    {"port_bos", u"https://a.b:/x", true, u"a.b", u"/x", 443, true},
    {"port_sifirli", u"https://a.b:0080/", true, u"a.b", u"/", 80, true},
    {"port_en_buyuk", u"https://a.b:65535/", true, u"a.b", u"/", 65535, true},
    {"port_tasar", u"https://a.b:65536/", false},
    {"port_cok_buyuk", u"https://a.b:4294967297/", false},
    {"port_rakam_ardindan", u"https://a.b:8x/", true, u"a.b", u"/", 8, true},
    {"port_rakamsiz", u"https://a.b:abc/", true, u"a.b", u"/", 0, true},
    {"http_localhost", u"http://localhost", true, u"localhost", u"/", 80, false},
    {"http_localhost_port", u"http://LocalHost:8080/x", true, u"localhost", u"/x", 8080, false},
    {"http_127", u"http://127.0.0.1:1/a", true, u"127.0.0.1", u"/a", 1, false},
    {"https_localhost", u"https://localhost/", true, u"localhost", u"/", 443, true},
    {"http_baska_host", u"http://example.com/", false},
    {"http_localhost_noktali", u"http://localhost./", false},
    {"http_127_0_0_2", u"http://127.0.0.2/", false},
    {"ftp", u"ftp://a.b/", false},
    {"file", u"file:///c:/x", false},
    {"mailto", u"mailto:x", false},
    {"sema_yok", u"a.b/x", false},
    {"iki_nokta_yok", u"https//a.b/", false},
    {"tek_bolu", u"https:/a.b/x", false},
    {"bolusuz", u"https:a.b", false},
    {"sema_bos", u"://a.b/", false},
    {"yalniz_sema", u"https://", false},
    {"https_benzeri", u"httpsx://a.b/", false},
    {"host_bos", u"https:///x", false},
    {"host_bos_port", u"https://:80/x", false},
    {"kullanici", u"https://u@a.b/", false},
    {"kullanici_parola", u"https://u:p@a.b/", false},
    {"bos_kullanici", u"https://@a.b/", false},
    {"iki_at", u"https://a@b@c/", false},
    {"port_gibi_parola", u"https://a.b:8@x/", false},
    {"yolda_at", u"https://a.b/x@y", false},
    {"sorgu", u"https://a.b/c?d", false},
    {"bos_sorgu", u"https://a.b/?", false},
    {"hostta_soru", u"https://a.b?x/y", false},
    {"parca", u"https://a.b/c#d", false},
    {"hostta_diyez", u"https://a.b#d/e", false},
    {"yolda_turkce", u"https://a.b/\u00e7\u0131", true, u"a.b", u"/\u00e7\u0131", 443, true},
    {"hostta_turkce", u"https://\u00c7ARSI.com/", true, u"\u00e7arsi.com", u"/", 443, true},
    {"host_255", u"https://" + tekrar(u'a', 255) + u"/", true, tekrar(u'a', 255), u"/", 443, true},
    {"host_256", u"https://" + tekrar(u'a', 256) + u"/", false},
    {"url_2000", u"https://a.b/" + tekrar(u'x', 2000 - 12), true, u"a.b",
     u"/" + tekrar(u'x', 2000 - 12), 443, true},
    {"url_2001", u"https://a.b/" + tekrar(u'x', 2001 - 12), false},
    {"bos", u"", false},
};

TEST(AdresCoz, Tablo) {
  for (const Durum& c : kDurumlar) {
    // Start values that no row expects as a result, so an output left untouched on success shows
    // up, and one written on refusal does too.
    std::u16string host = u"once", yol = u"once";
    uint16_t port = 7;
    bool guvenli = false;
    bool kabul = adres_coz(c.url, host, yol, port, guvenli);
    // ASSERT rather than EXPECT: with the wrong verdict the checks below would compare the wrong
    // set of values. It also ends the whole test, so the rows after a failing one are not run.
    ASSERT_EQ(kabul, c.kabul) << c.ad;
    if (kabul) {
      EXPECT_EQ(host, c.host) << c.ad;
      EXPECT_EQ(yol, c.yol) << c.ad;
      EXPECT_EQ(port, c.port) << c.ad;
      EXPECT_EQ(guvenli, c.guvenli) << c.ad;
    } else {
      // A refused URL leaves the outputs alone.
      EXPECT_EQ(host, u"once") << c.ad;
      EXPECT_EQ(port, 7) << c.ad;
    }
  }
}

// On Windows this compares WinHttpCrackUrl with the written-out rules that the
// Linux build uses, part by part, over the same table.
TEST(AdresCoz, YaziliKurallarPlatformlaAyni) {
  for (const Durum& c : kDurumlar) {
    if (c.url.empty() || c.url.size() > 2000) continue;  // refused before splitting
    ag_ic::UrlParcalari a, b;
    bool pa = ag_ic::url_parcala(c.url, a);
    bool pb = ag_ic::url_parcala_kurallari(c.url, b);
    ASSERT_EQ(pa, pb) << c.ad;
    // When both splitters refuse, there are no parts to compare.
    if (!pa) continue;
    EXPECT_EQ(a.guvenli, b.guvenli) << c.ad;
    EXPECT_EQ(a.host, b.host) << c.ad;
    EXPECT_EQ(a.yol, b.yol) << c.ad;
    EXPECT_EQ(a.port, b.port) << c.ad;
    // User name, password and the extra part are compared here because adres_coz does not return
    // them; in the table they show only as a refusal.
    EXPECT_EQ(a.kullanici, b.kullanici) << c.ad;
    EXPECT_EQ(a.parola, b.parola) << c.ad;
    EXPECT_EQ(a.ek, b.ek) << c.ad;
  }
}

TEST(AdresCoz, YasakBirimler) {
  // The printable units, space and DEL are listed by hand; the loop adds the control units 0 to
  // 0x1F. NUL has to be added that way, since a string built from a literal pointer would end at
  // it.
  const std::u16string yasaklar = u" \"<>\\^`{|}\x7f";
  std::u16string hepsi = yasaklar;
  for (char16_t c = 0; c <= 0x1F; ++c) hepsi.push_back(c);
  for (char16_t c : hepsi) {
    std::u16string url = u"https://a.b/x";
    url.insert(url.begin() + 12, c);
    std::u16string host, yol;
    uint16_t port = 0;
    bool guvenli = false;
    EXPECT_FALSE(adres_coz(url, host, yol, port, guvenli)) << "birim " << static_cast<int>(c);
  }
  // Units from 0x80 up are allowed, surrogates included.
  std::u16string host, yol;
  uint16_t port = 0;
  bool guvenli = false;
  std::u16string url = u"https://a.b/\u0080\U0001F600\uffff";
  url.push_back(0xD800);  // a lone surrogate too
  EXPECT_TRUE(adres_coz(url, host, yol, port, guvenli));
  EXPECT_EQ(yol, url.substr(11));
}

// Hosts that the two builds' transports would not take alike: libcurl decodes
// escapes in a host and reads numeric and bracketed forms its own way, while
// the rules split an IPv6 literal at its first ':'. Refused on both builds,
// whatever their splitters make of them.
TEST(AdresCoz, TasinamayanHostlar) {
  // This local type and the table below hide the ones of the same name at namespace scope; every
  // row here is a refusal, so no expected parts are needed.
  struct Durum {
    const char* ad;
    std::u16string url;
  };
  const Durum kDurumlar[] = {
      {"kacisli_nokta", u"https://127%2e0.0.1:1/"},
      {"kacisli_harf", u"https://ex%61mple.com/"},
      {"yalniz_yuzde", u"https://%/"},
      {"ipv6", u"https://[::1]:8443/"},
      {"ipv6_portsuz", u"https://[::1]/x"},
      {"ipv6_http_yerel", u"http://[::1]/"},
      {"ipv6_uzun", u"https://[2001:db8::1]/"},
      {"koseli_parantez", u"https://a[b/"},
      {"kapanan_parantez", u"https://a]b/"},
  };
  for (const Durum& c : kDurumlar) {
    std::u16string host = u"once", yol;
    uint16_t port = 7;
    bool guvenli = false;
    EXPECT_FALSE(adres_coz(c.url, host, yol, port, guvenli)) << c.ad;
    EXPECT_EQ(host, u"once") << c.ad;
  }
  // Calls the host check directly, without a splitter in front. That is the way to try "a:b" as a
  // host, since in a URL the colon would start the port, as in the port rows of the table.
  EXPECT_TRUE(ag_ic::host_tasinabilir(u"a.b"));
  EXPECT_TRUE(ag_ic::host_tasinabilir(u"\u00e7arsi.com"));
  for (const char16_t* h : {u"a%b", u"[", u"]", u"a:b", u"[::1]"})
    EXPECT_FALSE(ag_ic::host_tasinabilir(h)) << daralt(h);
}

// The match must be on the whole name: the near misses include a trailing dot, a missing last
// letter, an extra first letter and a neighbouring address. The empty host and the IPv6 loopback
// "::1" do not count as local either. This matters because the table accepts plain http for these
// two hosts and refuses it for others such as example.com.
TEST(YerelMi, YalnizIkiHost) {
  EXPECT_TRUE(yerel_mi(u"localhost"));
  EXPECT_TRUE(yerel_mi(u"127.0.0.1"));
  for (const char16_t* h :
       {u"", u"localhost.", u"127.0.0.1.", u"127.0.0.2", u"localhos", u"xlocalhost", u"::1"})
    EXPECT_FALSE(yerel_mi(h)) << daralt(h);
}

}  // namespace
}  // namespace kv
