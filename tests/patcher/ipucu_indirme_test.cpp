// Update runs where another version of a large file stands at its path: the
// server's hints (a patch for exactly that file, the body's chunk index) are
// chosen where they apply, and any wrong hint or server ends in the right
// file by the whole download, with nothing wrong ever put in place.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "guncelle_ortami.hpp"
#include "ipucu_destek.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::govde;

const std::string YOL = "veri/paket.pck";

// An old pack and the new one: an edit near the start, an insertion in the
// middle (everything after it shifts) and a changed tail.
struct Cift {
  std::string eski = govde(2 << 20, 1);
  std::string yeni = [this] {
    std::string y = eski;
    y.replace(300000, 100, govde(100, 2));
    y.insert(1 << 20, govde(5000, 3));
    y.replace(y.size() - 3000, 3000, govde(3000, 4));
    return y;
  }();
};

// What the log says of the file: how it came and the bytes fetched.
struct Nasil {
  std::string tur;
  uint64_t alinan = 0, boyut = 0;
  std::string satir;
};

Nasil nasil(const std::vector<std::string>& satirlar) {
  static const std::regex bicim(
      R"(^aktarildi: veri/paket\.pck \((yama|dilimler|tum dosya), (\d+) / (\d+) bayt.*\)$)");
  Nasil n;
  for (const std::string& s : satirlar) {
    std::smatch m;
    if (!std::regex_match(s, m, bicim)) continue;
    EXPECT_TRUE(n.satir.empty()) << "one line per file: " << s;
    n = {m[1], std::stoull(m[2]), std::stoull(m[3]), s};
  }
  return n;
}

// Requests of this release tree for the hint of a body that ends in `son`.
std::vector<test::Istek> istekler_sonu(const test::GuncelleOrtami& o,
                                       const std::string& govde_ozeti, const char* son) {
  std::vector<test::Istek> v;
  for (auto& i :
       test::istekler(o.sunucu_klasoru + "/dosya/" + govde_ozeti.substr(0, 2) + "/" + govde_ozeti))
    if (i.hedef.ends_with(son)) v.push_back(i);
  return v;
}

class IpucuIndirme : public ::testing::Test {
 protected:
  // The game folder holds `eski` (when not empty) at YOL and the release
  // lists `yeni` there; `hazirla` puts hints on the server. Runs once.
  int calistir(const std::string& eski, const std::string& yeni,
               const std::function<void(const fs::path& kok)>& hazirla,
               std::string_view kurallar = {}) {
    const test::Yayin r = yayinla(eski, yeni, {{"kucuk.txt", "yeni kucuk"}});
    if (hazirla) hazirla(o().yayin->kok());
    const int sonuc = o().yeni_yama(kurallar).guncelle();
    if (sonuc == 0) {
      EXPECT_EQ(test::oyun_dosyalari(o().oyun), test::yayin_agaci(r));
      EXPECT_EQ(test::dosya_icerigi(o().oyun / ".yama_durum"), test::durum_metni(r));
    }
    return sonuc;
  }

  // The old file in place, the new body with its index alone, spans served
  // slowly: a Yama that builds the body from chunks for a while.
  Yama& yavas_dilimli() {
    yayinla(c.eski, c.yeni);
    test::dizin_yaz(o().yayin->kok(), c.yeni, test::dizin_metni(c.yeni));
    return o().yeni_yama("yavas=2,aralikta");
  }

  // `eski` (when not empty) in the game folder at YOL, and release 2 with
  // `yeni` there (and `diger` beside it) on the server.
  test::Yayin yayinla(const std::string& eski, const std::string& yeni,
                      const std::vector<test::YayinDosyasi>& diger = {}) {
    if (!eski.empty()) test::dosya_yaz(o().oyun / YOL, eski);
    test::Yayin r;
    r.surum = "2";
    r.sira = 2;
    r.dosyalar = {{YOL, yeni}};
    r.dosyalar.insert(r.dosyalar.end(), diger.begin(), diger.end());
    o().yayin->yayinla(r);
    return r;
  }

  test::GuncelleOrtami& o() { return *ortam_; }
  void yeni_ortam() { ortam_ = std::make_unique<test::GuncelleOrtami>(); }

  std::unique_ptr<test::GuncelleOrtami> ortam_ = std::make_unique<test::GuncelleOrtami>();
  Cift c;
};

// Each way is taken where it applies, and costs what it should.
TEST_F(IpucuIndirme, YamaDilimlerVeTumDosyaYerindeSecilir) {
  const std::string baska = govde(2 << 20, 9);
  struct Durum {
    const char* ad;
    const std::string* eski;  // in the game folder, or none
    bool fark, baska_eskinin_farki, dizin;
    const char* tur;
    uint64_t en_cok;         // bytes fetched at most, hints included
    const char* neden = "";  // in the log line
  };
  const Cift cift;
  const uint64_t boyut = cift.yeni.size();
  const Durum durumlar[] = {
      {"yama", &c.eski, true, false, true, "yama", boyut / 50},
      {"dilimler", &c.eski, false, false, true, "dilimler", boyut / 8},
      {"baska_eskinin_yamasi", &c.eski, false, true, true, "dilimler", boyut / 8},
      {"ipucsuz", &c.eski, false, false, false, "tum dosya", boyut},
      {"eski_dosya_yok", nullptr, true, false, true, "tum dosya", boyut},
      // An old file that shares nothing: its chunks would cost the body.
      {"ilgisiz_eski", &baska, false, false, true, "tum dosya", boyut,
       "dilimler tum dosyadan belirgin ucuz degil"},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    yeni_ortam();  // a fresh sandbox for each case
    const std::string ozet = test::YayinKurucu::ozet_metni(c.yeni);
    const bool eski_var = d.eski != nullptr;
    ASSERT_EQ(calistir(eski_var ? *d.eski : "", c.yeni,
                       [&](const fs::path& kok) {
                         if (d.fark)
                           test::fark_yaz(kok, c.eski, c.yeni, test::fark_metni(c.eski, c.yeni));
                         if (d.baska_eskinin_farki)
                           test::fark_yaz(kok, baska, c.yeni, test::fark_metni(baska, c.yeni));
                         if (d.dizin) test::dizin_yaz(kok, c.yeni, test::dizin_metni(c.yeni));
                       }),
              0);
    const Nasil n = nasil(o().son_calisma());
    EXPECT_EQ(n.tur, d.tur) << n.satir;
    EXPECT_NE(n.satir.find(d.neden), std::string::npos) << n.satir;
    EXPECT_EQ(n.boyut, boyut);
    if (std::string(d.tur) == "tum dosya") {
      // The body once, and the index where one was asked for.
      const uint64_t dizin = eski_var && d.dizin ? test::dizin_metni(c.yeni).size() : 0;
      EXPECT_EQ(n.alinan, boyut + dizin) << n.satir;
    } else {
      EXPECT_LE(n.alinan, d.en_cok) << n.satir;
    }
    // Spans only for chunks; hints asked for only beside another file.
    size_t aralik = 0;
    for (const auto& a : o().araliklar(c.yeni)) aralik += a.empty() ? 0 : 1;
    EXPECT_EQ(aralik > 0, std::string(d.tur) == "dilimler");
    EXPECT_EQ(istekler_sonu(o(), ozet, ".fark").size(), eski_var ? 1u : 0u);
    EXPECT_EQ(istekler_sonu(o(), ozet, ".dilim").size(),
              eski_var && std::string(d.tur) != "yama" ? 1u : 0u);
    // The small file beside it never asks for hints.
    EXPECT_TRUE(istekler_sonu(o(), test::YayinKurucu::ozet_metni("yeni kucuk"), ".fark").empty());
    uint64_t en_yuksek = 0;
    for (const auto& s : o().durumlar("indirme")) {
      EXPECT_LE(s.yuzde, 100u);
      en_yuksek = std::max(en_yuksek, s.yuzde);
    }
    EXPECT_EQ(en_yuksek, 100u) << "copied bytes count as written";
  }
}

// Wrong hints and servers: the right file, by another way, and never a
// wrong one in place.
TEST_F(IpucuIndirme, DusmanIpuclariDogruDosyadaBiter) {
  const std::string baska = govde(2 << 20, 9);
  std::string yanlis = c.yeni;
  yanlis[777777] ^= 1;
  const std::string dizin = test::dizin_metni(c.yeni);
  // The index with one byte changed at `i`.
  auto degistir = [&](size_t i) {
    std::string d = dizin;
    d[i] ^= 0x40;
    return d;
  };
  // The chunk that holds offset 300000 (edited, so fetched): its digest's
  // first byte in the index.
  size_t yalanci = 0;
  {
    DilimDizini dd;
    std::string hata;
    ASSERT_TRUE(
        dilim_dizini_coz(dizin, test::YayinKurucu::ozet_metni(c.yeni), c.yeni.size(), dd, hata));
    uint64_t konum = 0;
    for (size_t i = 0; i < dd.dilimler.size(); ++i) {
      if (konum + dd.dilimler[i].boyut > 300000) {
        yalanci = 68 + 36 * i + 4;
        break;
      }
      konum += dd.dilimler[i].boyut;
    }
  }
  using Hazirla = std::function<void(const fs::path&)>;
  const std::string& e = c.eski;
  const std::string& y = c.yeni;
  const std::string liste_yolu = fark_listesi_yolu(test::YayinKurucu::ozet_metni(y));
  // A patch from another file, as large as the body, listed at half of it:
  // served at 2 KiB/s it would hold the file for minutes.
  const std::string buyuk_fark = test::fark_metni(baska, y);
  const std::string yavas_fark =
      "yavas=500,yalniz=" + test::YayinKurucu::ozet_metni(buyuk_fark).substr(0, 16);
  struct Durum {
    const char* ad;
    Hazirla hazirla;
    std::string kurallar;
    const char* tur;
    const char* neden;  // in the log line, or empty
    // The run fetched the body and the patch list alone (every byte of it
    // that arrived, even past its cap).
    bool yalniz_liste = false;
  };
  const Durum durumlar[] = {
      {"dizin_basligi_bozuk",
       [&](const fs::path& k) { test::dizin_yaz(k, y, "KvBOZUK1" + dizin.substr(8)); }, "",
       "tum dosya", "dilim dizini basligi gecersiz"},
      {"dilim_uzunlugu_tutmuyor", [&](const fs::path& k) { test::dizin_yaz(k, y, degistir(69)); },
       "", "tum dosya", "dilim dizini dilimleri govdeyi tutmuyor"},
      {"dilim_ozeti_yalan", [&](const fs::path& k) { test::dizin_yaz(k, y, degistir(yalanci)); },
       "", "tum dosya", ""},
      {"dizin_sinirdan_buyuk",
       [&](const fs::path& k) {
         test::dizin_yaz(k, y, dizin + std::string(dilim_dizini_siniri(y.size()), '\0'));
       },
       "", "tum dosya", "dilim dizini cok buyuk"},
      {"fark_listesi_sinirdan_buyuk",
       [&](const fs::path& k) { test::dosya_yaz(k / liste_yolu, std::string(4097, 'x')); }, "",
       "tum dosya", "fark listesi cok buyuk", true},
      // Listed as large as the body: never fetched.
      {"fark_govdeden_kucuk_degil",
       [&](const fs::path& k) { test::fark_yaz(k, e, y, buyuk_fark.substr(0, 100), y.size()); }, "",
       "tum dosya", "fark tum dosyadan belirgin kucuk degil", true},
      // Hints the server sends slowly are given up for the body.
      {"yavas_fark",
       [&](const fs::path& k) {
         test::fark_yaz(k, e, y, buyuk_fark, y.size() / 2);
         test::dizin_yaz(k, y, dizin);
       },
       yavas_fark, "tum dosya", "ipucu tum dosyadan yavas"},
      {"yavas_araliklar", [&](const fs::path& k) { test::dizin_yaz(k, y, dizin); },
       "yavas=500,aralikta", "tum dosya", "ipucu tum dosyadan yavas"},
      {"fark_govdeden_buyuk_listelenmis",
       [&](const fs::path& k) {
         const std::string f = test::fark_metni(e, y);
         test::fark_yaz(k, e, y, f, y.size() + 1);
       },
       "", "tum dosya", "fark listesi satiri gecersiz"},
      {"fark_listelenenden_uzun",
       [&](const fs::path& k) {
         const std::string f = test::fark_metni(e, y);
         test::fark_yaz(k, e, y, f, f.size() - 10);
       },
       "", "tum dosya", ""},
      // Made from another old file, listed for this one: chunks take over,
      // and the line says why the patch was given up (this one is larger
      // than the body, so its list is refused).
      {"baska_eskinin_farki",
       [&](const fs::path& k) {
         test::fark_yaz(k, e, y, test::fark_metni(baska, y));
         test::dizin_yaz(k, y, dizin);
       },
       "", "dilimler", "; fark"},
      {"yanlis_dosya_ureten_fark",
       [&](const fs::path& k) { test::fark_yaz(k, e, y, test::fark_metni(e, yanlis)); }, "",
       "tum dosya", "fark dosyayi tutturamadi"},
      {"yanlis_dosya_ureten_fark_ve_dizin",
       [&](const fs::path& k) {
         test::fark_yaz(k, e, y, test::fark_metni(e, yanlis));
         test::dizin_yaz(k, y, dizin);
       },
       "", "tum dosya", "fark dosyayi tutturamadi"},
      {"araligi_yok_sayan", [&](const fs::path& k) { test::dizin_yaz(k, y, dizin); }, "tam",
       "tum dosya", "sunucu araligi vermedi"},
      {"araligi_baska_bildiren", [&](const fs::path& k) { test::dizin_yaz(k, y, dizin); },
       "aralik_son_kay=1,aralikta", "tum dosya", "sunucu aralik istegini karsilamadi (HTTP 206)"},
      // A span cut short: what came stays and the body resumes from there.
      {"araligi_kesen", [&](const fs::path& k) { test::dizin_yaz(k, y, dizin); },
       "kes=2000,aralikta,ilk=1", "tum dosya", ""},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    yeni_ortam();
    ASSERT_EQ(calistir(c.eski, c.yeni, d.hazirla, d.kurallar), 0);
    const Nasil n = nasil(o().son_calisma());
    EXPECT_EQ(n.tur, d.tur) << n.satir;
    if (*d.neden != '\0') {
      EXPECT_NE(n.satir.find(d.neden), std::string::npos) << n.satir;
    }
    if (d.yalniz_liste) {
      EXPECT_EQ(n.alinan, y.size() + fs::file_size(o().yayin->kok() / liste_yolu)) << n.satir;
    }
    EXPECT_FALSE(fs::exists(o().oyun / (YOL + ".yeni")));
    EXPECT_FALSE(fs::exists(o().oyun / (YOL + ".yeni.yeni")));
  }
}

// A patch that builds another file: the run fails where the whole body
// cannot be had either, and the old file stays as it was.
TEST_F(IpucuIndirme, YanlisYamadanSonraIndirilemezseEskiDosyaKalir) {
  std::string yanlis = c.yeni;
  yanlis[5] ^= 1;
  const int sonuc = calistir(c.eski, c.yeni, [&](const fs::path& k) {
    test::fark_yaz(k, c.eski, c.yeni, test::fark_metni(c.eski, yanlis));
  });
  ASSERT_EQ(sonuc, 0);
  // Again, with the body gone from the server.
  yeni_ortam();
  yayinla(c.eski, c.yeni);
  test::fark_yaz(o().yayin->kok(), c.eski, c.yeni, test::fark_metni(c.eski, yanlis));
  fs::remove(o().govde_yolu(c.yeni));
  EXPECT_EQ(o().yeni_yama().guncelle(), 1);
  EXPECT_EQ(test::dosya_icerigi(o().oyun / YOL), c.eski);
  EXPECT_EQ(o().durumlar().back().mesaj, "İndirilemedi: " + YOL + " (HTTP 404)");
  // What the patch built was never kept as a start for the body.
  EXPECT_FALSE(fs::exists(o().oyun / (YOL + ".yeni")) &&
               fs::file_size(o().oyun / (YOL + ".yeni")) > 0);
}

// The old file cannot be replaced (the game holds it): the body its patch
// built, verified, waits under the download's own name, and the next run puts
// it in place without fetching anything again.
TEST_F(IpucuIndirme, YerineKonamayanYamaGovdesiSonrakiCalismadaIstemedenYerlesir) {
  yayinla(c.eski, c.yeni);
  test::fark_yaz(o().yayin->kok(), c.eski, c.yeni, test::fark_metni(c.eski, c.yeni));
  const fs::path hedef = o().oyun / YOL;
#ifdef _WIN32
  // Held open as the game holds it: readable by others, not to be replaced.
  HANDLE oyun = CreateFileW(hedef.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(oyun, INVALID_HANDLE_VALUE);
#else
  ::setenv("KV_TASIMA_HATASI", (fs::canonical(hedef.parent_path()) / hedef.filename()).c_str(), 1);
#endif
  const int sonuc = o().yeni_yama().guncelle();
#ifdef _WIN32
  CloseHandle(oyun);
#else
  ::unsetenv("KV_TASIMA_HATASI");
#endif
  ASSERT_EQ(sonuc, 1);
  EXPECT_EQ(o().durumlar().back().mesaj,
            "Dosya yerine konamadı: " + YOL + " (oyun açık olabilir)");
  EXPECT_TRUE(test::dosya_icerigi(hedef) == c.eski);
  EXPECT_TRUE(test::dosya_icerigi(o().oyun / (YOL + ".yeni")) == c.yeni)
      << "the verified body waits under the download's name";
  EXPECT_FALSE(fs::exists(o().oyun / (YOL + ".yeni.yeni")));
  EXPECT_EQ(nasil(o().son_calisma()).tur, "") << "nothing was put in place";
  const size_t istek = o().govde_istekleri(c.yeni).size();

  ASSERT_EQ(o().yeni_yama().guncelle(), 0);
  EXPECT_TRUE(test::dosya_icerigi(hedef) == c.yeni);
  EXPECT_FALSE(fs::exists(o().oyun / (YOL + ".yeni")));
  EXPECT_EQ(o().govde_istekleri(c.yeni).size(), istek) << "neither the patch nor the body again";
}

// A stop while chunks are fetched ends the run at once and leaves the
// beginning of the body, which the next run resumes.
TEST_F(IpucuIndirme, DilimlerSirasindaDurdurulanCalismaSurer) {
  Yama& y = yavas_dilimli();
  o().ileti_kancasi = [&](const std::string& m) {
    const test::Durum d = test::durum_coz(m);
    if (d.asama == "indirme" && d.yuzde >= 20) y.durdur.exchange(true);
  };
  EXPECT_EQ(y.guncelle(), 2);
  o().ileti_kancasi = nullptr;
  const fs::path yeni = o().oyun / (YOL + ".yeni");
  ASSERT_TRUE(fs::exists(yeni));
  const std::string parca = test::dosya_icerigi(yeni);
  EXPECT_GT(parca.size(), 0u);
  EXPECT_LT(parca.size(), c.yeni.size());
  EXPECT_EQ(c.yeni.compare(0, parca.size(), parca), 0) << "a beginning of the body";
  EXPECT_EQ(test::dosya_icerigi(o().oyun / YOL), c.eski);
  EXPECT_EQ(o().yeni_yama().guncelle(), 0);
  EXPECT_EQ(test::dosya_icerigi(o().oyun / YOL), c.yeni);
  // The rest came as the body's tail, by one range from where it stood.
  const auto araliklar = o().araliklar(c.yeni);
  ASSERT_FALSE(araliklar.empty());
  EXPECT_EQ(araliklar.back(), "bytes=" + std::to_string(parca.size()) + "-");
}

// A pause holds the build between two blocks: the .yeni and the progress
// stand still until it is lifted, and the run then ends as if never held.
TEST_F(IpucuIndirme, DilimlerDuraklatilinceDurur) {
  Yama& y = yavas_dilimli();
  const fs::path yeni = o().oyun / (YOL + ".yeni");
  auto boy = [&] {
    std::error_code ec;
    const auto n = fs::file_size(yeni, ec);
    return ec ? uintmax_t{0} : n;
  };
  int sonuc = -1;
  std::thread isci([&] { sonuc = y.guncelle(); });
  const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (boy() == 0 && std::chrono::steady_clock::now() < son)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  y.duraklat.exchange(true);
  // What was read before the pause may still be written; then nothing moves.
  uintmax_t tutulan = boy();
  int iletiler = o().ileti_sayisi.load();
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (boy() == tutulan && o().ileti_sayisi.load() == iletiler) break;
    tutulan = boy();
    iletiler = o().ileti_sayisi.load();
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_GT(tutulan, 0u);
  EXPECT_LT(tutulan, c.yeni.size()) << "the build went on while paused";
  EXPECT_EQ(boy(), tutulan) << "the build went on while paused";
  EXPECT_EQ(o().ileti_sayisi.load(), iletiler) << "progress moved while paused";
  y.duraklat.exchange(false);
  isci.join();
  EXPECT_EQ(sonuc, 0);
  EXPECT_EQ(test::dosya_icerigi(o().oyun / YOL), c.yeni);
  EXPECT_NE(nasil(o().son_calisma()).tur, "");
}

}  // namespace
}  // namespace kv
