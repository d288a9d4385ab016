// The windowed start and shutdown order, written once above the platform,
// with a fake platform, a fake web view and a real patcher against the test
// patch server: the failure paths end with their message box, the close and
// exit 0; a normal run goes from "hazir" to the game start.
#include "shell/uygulama.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/metin.hpp"
#include "destek.hpp"
#include "sahte.hpp"
#include "shell/giris.hpp"
#include "sunucu_istemci.hpp"
#include "yayin_kur.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::SahteGorunum;
using test::SahteKancalar;

#ifdef _WIN32
constexpr char kIstemciProgrami[] = "kv_test_istemci.exe";
#else
constexpr char kIstemciProgrami[] = "kv_test_istemci";
#endif

const std::string kSayfa = "<!doctype html><p>sayfa</p>";

// The platform of one windowed run. Its loop plays the runtime and the page
// (`sayfa_adimi`, called on every turn until it returns false) and the
// window: posted texts are delivered, a close request closes the window.
class SahtePlatform final : public GirisPlatformu {
 public:
  bool arayuz = true;
  bool pencere_var = true;
  bool olustur_sonucu = true;  // the fake view's answer to olustur
  SahteKancalar kancalar_;
  SahteGorunum* gorunum = nullptr;
  Pencere* sahip = nullptr;
  std::vector<std::string> sira;
  int bitis_kodu = -1;
  std::function<bool(SahtePlatform&)> sayfa_adimi;
  int pencere_yeri = 0;

  void sertlestir() override {}
  uint32_t launcher_yolu_oku(std::u16string&) override { return 0; }
  void klasore_gec(const std::u16string&) override {}
  bool sessiz_istendi() override { return false; }
  bool arayuz_baslat() override {
    sira.push_back("arayuz");
    return arayuz;
  }
  YerelPencere pencere_olustur() override {
    sira.push_back("pencere");
    return pencere_var ? &pencere_yeri : nullptr;
  }
  void olaylari_bagla(Pencere& p) override { sahip = &p; }
  std::unique_ptr<Gorunum> gorunum_yarat() override {
    auto g = std::make_unique<SahteGorunum>();
    g->olustur_sonucu = olustur_sonucu;
    gorunum = g.get();
    return g;
  }
  Kancalar& kancalar() override { return kancalar_; }
  void goster() override { sira.push_back("goster"); }
  void dongu() override {
    sira.push_back("dongu");
    int islenen_kapat = 0;
    const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool sayfa_devam = true;
    while (std::chrono::steady_clock::now() < son) {
      if (sayfa_devam && sayfa_adimi) sayfa_devam = sayfa_adimi(*this);
      kancalar_.ertelenenleri_calistir();
      for (auto& m : kancalar_.al()) sahip->ileti_teslim(std::move(m));
      if (kancalar_.kapat_istekleri > islenen_kapat) {
        // WM_CLOSE, then WM_DESTROY; the loop ends on the quit.
        sahip->kapaniyor();
        sahip->yok_edildi();
        sira.push_back("kapandi");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the window never closed";
  }
  void bitir(int kod) override {
    sira.push_back("bitir");
    bitis_kodu = kod;
  }

  // What the page received, as UTF-8.
  std::vector<std::string> sayfaya_gelenler() const { return gorunum->sayfaya_gelenler(); }
};

class UygulamaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oyun_ = test::yeni_klasor() / "oyun";
    fs::create_directories(oyun_);
    u_.oyun_klasoru = test::u16(oyun_);
    u_.launcher_yolu = test::u16(oyun_ / "QorvanLauncher");
    ad_ = test::benzersiz();
    yayin_ = std::make_unique<test::YayinKurucu>(test::sunucu_kok() / ad_);
    secenek_.anahtar = yayin_->anahtar();
    secenek_.bekleme_adimi_ms = 1;
    secenek_.taban_url = test::sunucu_http() + u"/" + genislet(ad_) + u"/";
    kopru_ayari_.icerik_url = u"";  // the content feed has tests of its own
    kopru_ayari_.izinli_adresler = u"qorvan.com;discord.gg;discord.com";
  }

  int calistir(SahtePlatform& p, std::string_view sayfa = kSayfa) {
    return pencereli_calis(u_, p, &secenek_, sayfa, &kopru_ayari_);
  }

  fs::path oyun_;
  std::string ad_;
  Uygulama u_;
  std::unique_ptr<test::YayinKurucu> yayin_;
  YamaSecenekleri secenek_;
  KopruAyarlari kopru_ayari_;
};

TEST_F(UygulamaTest, BaslangicHatalariIkiyleBiter) {
  {
    SahtePlatform p;
    p.arayuz = false;
    EXPECT_EQ(calistir(p), cikis_baslatilamadi);
    EXPECT_EQ(p.sira, std::vector<std::string>{"arayuz"});
  }
  {
    SahtePlatform p;
    p.pencere_var = false;
    EXPECT_EQ(calistir(p), cikis_baslatilamadi);
    EXPECT_EQ(p.sira, (std::vector<std::string>{"arayuz", "pencere"}));
    EXPECT_EQ(u_.yama, nullptr) << "no patcher without a window";
  }
}

// Each creation failure: its message box, then the close, then the whole
// shutdown and exit 0.
TEST_F(UygulamaTest, GorunumHatalariKutuKapanisVeSifir) {
  struct Durum {
    const char* ad;
    bool olustur;
    GorunumSonucu sonuc;
    std::string sayfa;
    std::string metin;
  };
  const Durum durumlar[] = {
      {"no runtime", false, GorunumSonucu::tamam, kSayfa,
       "Arayüz bileşeni (Microsoft Edge WebView2) bu bilgisayarda bulunamadı.\n"
       "Windows güncellemelerini yükleyip yeniden deneyin."},
      {"environment", true, GorunumSonucu::baslatilamadi, kSayfa,
       "Arayüz bileşeni (Microsoft Edge WebView2) başlatılamadı."},
      {"controller", true, GorunumSonucu::pencere_acilamadi, kSayfa, "Arayüz penceresi açılamadı."},
      {"page", true, GorunumSonucu::tamam, "\xEF\xBB\xBF", "Arayüz yüklenemedi."},
  };
  for (const Durum& d : durumlar) {
    Uygulama u;
    u.oyun_klasoru = u_.oyun_klasoru;
    u.launcher_yolu = u_.launcher_yolu;
    SahtePlatform p;
    p.olustur_sonucu = d.olustur;
    // The runtime's answer, on the loop's first turn.
    p.sayfa_adimi = [&](SahtePlatform& s) {
      if (d.olustur) s.gorunum->sahip->olusturma_bitti(d.sonuc);
      return false;
    };
    EXPECT_EQ(pencereli_calis(u, p, &secenek_, d.sayfa, &kopru_ayari_), cikis_tamam) << d.ad;
    EXPECT_EQ(p.bitis_kodu, 0) << d.ad;
    EXPECT_EQ(p.kancalar_.olaylar, (std::vector<std::string>{"kutu: " + d.metin, "kapat"})) << d.ad;
    EXPECT_EQ(p.sira, (std::vector<std::string>{"arayuz", "pencere", "goster", "dongu", "kapandi",
                                                "bitir"}))
        << d.ad;
    EXPECT_EQ(u.ana_pencere.load(), nullptr) << d.ad;
    EXPECT_TRUE(u.yama->durdur.load()) << d.ad;
    EXPECT_FALSE(u.kopru->isci_calisiyor()) << d.ad << ": no run was ever started";
    EXPECT_EQ(p.gorunum->cagrilar.back(), "kapat") << d.ad;
  }
}

// The normal road: the page says "hazir", hears ayar first and the run's
// statuses, and "oyna" starts the client and closes the launcher with 0.
TEST_F(UygulamaTest, HazirdanOyunBaslayanaKadar) {
  test::Yayin y;
  const fs::path istemci = test::ortam_yolu("KV_INSA") / "tests" / "shell" / kIstemciProgrami;
  y.dosyalar = {{"Kovrax_Release.exe", test::dosya_icerigi(istemci)}, {"veri/a.txt", "A"}};
  yayin_->yayinla(y);

  SahtePlatform p;
  int adim = 0;
  p.sayfa_adimi = [&](SahtePlatform& s) {
    if (adim == 0) {
      s.gorunum->sahip->olusturma_bitti(GorunumSonucu::tamam);
      s.gorunum->sayfa_gonderir(u"hazir");
      adim = 1;
      return true;
    }
    for (const auto& m : s.sayfaya_gelenler())
      if (m.find("\"asama\":\"guncel\"") != std::string::npos) {
        s.gorunum->sayfa_gonderir(u"oyna");
        return false;
      }
    return true;
  };
  EXPECT_EQ(calistir(p), cikis_tamam);
  EXPECT_EQ(p.bitis_kodu, 0);
  const auto gelen = p.sayfaya_gelenler();
  ASSERT_FALSE(gelen.empty());
  EXPECT_EQ(gelen.front(), "{\"t\":\"ayar\",\"launcher\":\"0.1.0\",\"baslik\":\"Qorvan\"}");
  EXPECT_TRUE(p.kancalar_.kutular.empty());
  EXPECT_TRUE(test::bekle([&] { return fs::exists(oyun_ / "istemci_cikti.txt"); }, 30000));
  EXPECT_EQ(u_.ana_pencere.load(), nullptr);
}

// Closed while the run is paused: the stop request ends it before the
// shutdown's wait runs out.
TEST_F(UygulamaTest, DuraklatilmisCalismaKapanistaBiter) {
  test::Yayin y;
  y.dosyalar = {{"Kovrax_Release.exe", "istemci"}, {"veri/a.txt", "A"}};
  yayin_->yayinla(y);
  SahtePlatform p;
  int adim = 0;
  p.sayfa_adimi = [&](SahtePlatform& s) {
    if (adim == 0) {
      s.gorunum->sahip->olusturma_bitti(GorunumSonucu::tamam);
      s.gorunum->sayfa_gonderir(u"duraklat");
      s.gorunum->sayfa_gonderir(u"hazir");
      adim = 1;
      return true;
    }
    if (!test::istekler(ad_ + "/windows/bildirim/").empty()) {
      s.kancalar_.kapat_iste();  // the user closes the window
      return false;
    }
    return true;
  };
  EXPECT_EQ(calistir(p), cikis_tamam);
  EXPECT_EQ(p.bitis_kodu, 0);
  EXPECT_FALSE(u_.kopru->isci_calisiyor()) << "the paused run gave up on the stop request";
  EXPECT_FALSE(fs::exists(oyun_ / ".yama_durum"));
}

}  // namespace
}  // namespace kv
