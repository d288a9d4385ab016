// The window host with a fake web view and fake platform hooks: the creation
// chain and its four failure texts, the page resource decoding, what the
// page may never do, the message limit and the delivery of texts.
#include "shell/pencere.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "patcher/yama.hpp"
#include "platform/dosya.hpp"
#include "sahte.hpp"
#include "shell/kopru.hpp"

namespace kv {
namespace {

using test::SahteGorunum;
using test::SahteKancalar;

constexpr char16_t kBilesenYok[] =
    u"Arayüz bileşeni (Microsoft Edge WebView2) bu bilgisayarda bulunamadı.\n"
    u"Windows güncellemelerini yükleyip yeniden deneyin.";
constexpr char16_t kBaslatilamadi[] = u"Arayüz bileşeni (Microsoft Edge WebView2) başlatılamadı.";
constexpr char16_t kPencereAcilamadi[] = u"Arayüz penceresi açılamadı.";
constexpr char16_t kYuklenemedi[] = u"Arayüz yüklenemedi.";

const std::string kSayfa = "<!doctype html><title>Ş</title>";

// A window with fakes of its own, one per case of a table.
struct TekPencere {
  TekPencere(int* ana_yeri, std::string_view sayfa)
      : ana(ana_yeri), pencere(gorunum, kancalar, kopru, nullptr, ana_yeri, sayfa) {
    kancalar.gorunum = &gorunum;
  }
  SahteGorunum gorunum;
  SahteKancalar kancalar;
  std::atomic<YerelPencere> ana;
  Kopru kopru{kancalar, ana, u"launcher"};
  Pencere pencere;
};

class PencereTest : public ::testing::Test {
 protected:
  void kur(std::string_view sayfa = kSayfa) {
    ana_.store(&ana_yeri_);
    KopruAyarlari a;  // no content address: nothing is fetched
    a.izinli_adresler = u"qorvan.com;discord.gg;discord.com";
    kopru_ = std::make_unique<Kopru>(kancalar_, ana_, u"launcher", &a);
    pencere_ = std::make_unique<Pencere>(gorunum_, kancalar_, *kopru_, nullptr, &ana_yeri_, sayfa);
    kancalar_.gorunum = &gorunum_;
  }

  // Creation that succeeds, as the runtime reports it.
  void hazirla(std::string_view sayfa = kSayfa) {
    kur(sayfa);
    pencere_->gorunum_kur();
    ASSERT_NE(gorunum_.sahip, nullptr);
    gorunum_.olusturma_biter(GorunumSonucu::tamam);
  }

  void TearDown() override {
    EXPECT_EQ(kancalar_.isleyicide_yapilan, 0)
        << "a box, close, link or process start was made inside a runtime handler";
  }

  int ana_yeri_ = 0;
  std::atomic<YerelPencere> ana_{nullptr};
  SahteGorunum gorunum_;
  SahteKancalar kancalar_;
  std::unique_ptr<Kopru> kopru_;
  std::unique_ptr<Pencere> pencere_;
};

TEST_F(PencereTest, BasariliKurulumSirasi) {
  hazirla();
  const char16_t a = platform::ayirici();
  EXPECT_EQ(gorunum_.veri_klasoru,
            std::u16string(u"VERI") + a + u"QorvanLauncher" + a + u"WebView2");
  EXPECT_EQ(gorunum_.pencere, &ana_yeri_);
  const std::vector<std::string> beklenen = {
      "olustur", "ayarla", "olaylari_kur", "sinirlar 0,0 1280x720", "goster", "sayfa_yukle"};
  EXPECT_EQ(gorunum_.cagrilar, beklenen);
  EXPECT_EQ(gorunum_.html, genislet(kSayfa));
  EXPECT_TRUE(kancalar_.olaylar.empty());
}

TEST_F(PencereTest, VeriKlasoruBilinmeyinceBosGecer) {
  kancalar_.klasor_var = false;
  hazirla();
  EXPECT_TRUE(gorunum_.veri_klasoru.empty());
  EXPECT_TRUE(kancalar_.olaylar.empty());
}

// Each failure: one message box with its text, then one close request.
TEST_F(PencereTest, OlusturmaHatalariKutuVeKapanis) {
  struct Durum {
    const char* ad;
    bool olustur_sonucu;
    GorunumSonucu sonuc;  // at once when olustur fails, else in the completion
    std::string sayfa;
    bool yukleme_sonucu;
    std::u16string metin;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const Durum durumlar[] = {
      {"no runtime", false, GorunumSonucu::bulunamadi, kSayfa, true, kBilesenYok},
      // A runtime that is there but cannot use its folder, its state or the
      // disk: installing it again is not the answer.
      {"runtime did not start, at once", false, GorunumSonucu::baslatilamadi, kSayfa, true,
       kBaslatilamadi},
      {"no runtime, told in the completion", true, GorunumSonucu::bulunamadi, kSayfa, true,
       kBilesenYok},
      {"environment failed", true, GorunumSonucu::baslatilamadi, kSayfa, true, kBaslatilamadi},
      {"controller failed", true, GorunumSonucu::pencere_acilamadi, kSayfa, true,
       kPencereAcilamadi},
      {"empty resource", true, GorunumSonucu::tamam, "", true, kYuklenemedi},
      {"only the byte order mark", true, GorunumSonucu::tamam, bom, true, kYuklenemedi},
      {"one invalid byte", true, GorunumSonucu::tamam, "<p>\xC3(</p>", true, kYuklenemedi},
      {"an encoded surrogate", true, GorunumSonucu::tamam, "<p>\xED\xA0\x80</p>", true,
       kYuklenemedi},
      {"navigation refused", true, GorunumSonucu::tamam, kSayfa, false, kYuklenemedi},
  };
  for (const Durum& d : durumlar) {
    TekPencere t(&ana_yeri_, d.sayfa);
    auto& [gorunum, kancalar, ana, kopru, pencere] = t;
    gorunum.olustur_sonucu = d.olustur_sonucu;
    gorunum.olustur_hatasi = d.sonuc;
    gorunum.yukleme_sonucu = d.yukleme_sonucu;
    pencere.gorunum_kur();
    if (d.olustur_sonucu) {
      EXPECT_EQ(kancalar.zamanlayici, OLUSTURMA_SINIRI_MS) << d.ad << ": the deadline runs";
      kancalar.ertelenenleri_calistir();
      ASSERT_TRUE(kancalar.olaylar.empty()) << d.ad << ": nothing before the runtime answers";
      gorunum.olusturma_biter(d.sonuc);
      EXPECT_EQ(kancalar.zamanlayici, 0u) << d.ad << ": the answer ends the deadline";
    }
    // Nothing from inside the handler: the box and the close come from the
    // loop, the box first.
    EXPECT_TRUE(kancalar.olaylar.empty()) << d.ad;
    EXPECT_EQ(kancalar.ertelenenleri_calistir(), 1) << d.ad;
    const std::vector<std::string> beklenen = {"kutu: " + daralt(d.metin), "kapat"};
    EXPECT_EQ(kancalar.olaylar, beklenen) << d.ad;
    EXPECT_EQ(kancalar.isleyicide_yapilan, 0) << d.ad;
  }
}

TEST(SayfaMetniTest, BaytSirasiIsaretiVeKatiCozum) {
  struct Durum {
    const char* ad;
    std::string baytlar;
    std::u16string metin;
  };
  const Durum durumlar[] = {
      {"with the mark", "\xEF\xBB\xBF<p>ç</p>", u"<p>ç</p>"},
      {"without it", "<p>ç</p>", u"<p>ç</p>"},
      {"the mark alone", "\xEF\xBB\xBF", u""},
      // Two bytes are too short to be the mark: decoded as they are (and
      // invalid, so empty).
      {"two bytes of the mark", "\xEF\xBB", u""},
      {"mark then one letter", "\xEF\xBB\xBFx", u"x"},
      {"a second mark stays", "\xEF\xBB\xBF\xEF\xBB\xBFx", u"\uFEFFx"},
      {"overlong form", "<\xC0\xBC>", u""},
      {"empty", "", u""},
  };
  for (const Durum& d : durumlar) EXPECT_EQ(sayfa_metni(d.baytlar), d.metin) << d.ad;
}

TEST_F(PencereTest, YalnizIlkGezinmeGecerCerceveVeKaynakReddedilir) {
  hazirla();
  EXPECT_TRUE(pencere_->gezinme_izinli()) << "the page's own load";
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(pencere_->gezinme_izinli()) << i;
  EXPECT_FALSE(pencere_->cerceve_izinli());
  EXPECT_TRUE(pencere_->kaynak_reddedilsin());
  pencere_->yeni_pencere_istendi();
  EXPECT_TRUE(kancalar_.olaylar.empty());
  EXPECT_TRUE(kancalar_.al().empty()) << "a new window request sends nothing";
}

// 2099 units reach the bridge (an over-long link: it answers with a
// warning); 2100 do not; neither does a message that is not a string.
TEST_F(PencereTest, IletiSiniri) {
  hazirla();
  auto uzun = [](size_t n) { return u"ac:https://qorvan.com/" + std::u16string(n - 22, u'a'); };
  gorunum_.sahip->ileti_geldi(true, uzun(2099), SAYFA_ADRESI);
  kancalar_.ertelenenleri_calistir();
  ASSERT_EQ(kancalar_.al().size(), 1u) << "2099 units are handled";
  gorunum_.sahip->ileti_geldi(true, uzun(2100), SAYFA_ADRESI);
  gorunum_.sahip->ileti_geldi(true, uzun(5000), SAYFA_ADRESI);
  gorunum_.sahip->ileti_geldi(false, u"", SAYFA_ADRESI);
  gorunum_.sahip->ileti_geldi(true, u"", SAYFA_ADRESI);
  EXPECT_EQ(kancalar_.ertelenenleri_calistir(), 0);
  EXPECT_TRUE(kancalar_.al().empty());
  EXPECT_TRUE(kancalar_.acilan_baglantilar.empty());
}

// Only the page's own document speaks to the bridge and is spoken to: a
// message from any other address is dropped, and so is a text while another
// document is loaded.
TEST_F(PencereTest, YalnizSayfaninBelgesiKonusur) {
  hazirla();
  const char16_t* const yabancilar[] = {
      u"https://qorvan.com/", u"http://127.0.0.1/", u"data:text/html,<p>x</p>",  u"about:srcdoc",
      u"about:blank#x",       u"ABOUT:BLANK",       u"file:///C:/launcher.html", u""};
  for (const char16_t* k : yabancilar) gorunum_.sayfa_gonderir(u"yeniden_baslat", k);
  EXPECT_EQ(kancalar_.ertelenenleri_calistir(), 0);
  gorunum_.sayfa_gonderir(u"yeniden_baslat");
  EXPECT_EQ(kancalar_.ertelenenleri_calistir(), 1) << "the page itself";
  EXPECT_EQ(kancalar_.baslatilanlar.size(), 1u);

  for (const char16_t* k : yabancilar) {
    gorunum_.adres = k;
    pencere_->ileti_teslim(std::make_unique<std::string>("{\"t\":\"a\"}"));
  }
  EXPECT_TRUE(gorunum_.gonderilenler.empty()) << "nothing for another document";
  gorunum_.adres = SAYFA_ADRESI;
  pencere_->ileti_teslim(std::make_unique<std::string>("{\"t\":\"a\"}"));
  EXPECT_EQ(gorunum_.gonderilenler.size(), 1u);
}

TEST_F(PencereTest, IletiTeslimi) {
  kur();
  // Before the view exists: dropped (and freed).
  pencere_->ileti_teslim(std::make_unique<std::string>("{\"t\":\"a\"}"));
  pencere_->boyut_ayarla();
  pencere_->gorunum_kur();
  gorunum_.olusturma_biter(GorunumSonucu::tamam);
  EXPECT_TRUE(gorunum_.gonderilenler.empty());

  pencere_->ileti_teslim(std::make_unique<std::string>("{\"t\":\"ç\"}"));
  pencere_->ileti_teslim(std::make_unique<std::string>("{\"t\":\"\xFF\"}"));  // invalid UTF-8
  pencere_->ileti_teslim(std::make_unique<std::string>(""));
  pencere_->ileti_teslim(nullptr);
  ASSERT_EQ(gorunum_.gonderilenler.size(), 1u);
  EXPECT_EQ(gorunum_.gonderilenler[0], u"{\"t\":\"ç\"}");

  kancalar_.genislik = 900;
  kancalar_.yukseklik = 500;
  pencere_->boyut_ayarla();
  EXPECT_EQ(gorunum_.cagrilar.back(), "sinirlar 0,0 900x500");

  pencere_->yok_edildi();
  EXPECT_EQ(gorunum_.cagrilar.back(), "kapat");
  EXPECT_FALSE(pencere_->gorunum_var());
  pencere_->ileti_teslim(std::make_unique<std::string>("{\"t\":\"b\"}"));
  pencere_->boyut_ayarla();
  EXPECT_EQ(gorunum_.gonderilenler.size(), 1u) << "after the view is released";
  EXPECT_EQ(gorunum_.cagrilar.back(), "kapat");
}

TEST_F(PencereTest, KapanisDurdurmaIsteginiKaldirir) {
  ana_.store(&ana_yeri_);
  Kopru kopru(kancalar_, ana_, u"launcher");
  Yama yama(u"klasor", u"klasor/launcher", [](const std::string&) {});
  Pencere pencere(gorunum_, kancalar_, kopru, &yama, &ana_yeri_, kSayfa);
  pencere.kapaniyor();
  EXPECT_TRUE(yama.durdur.load());
}

TEST_F(PencereTest, KapandiktanSonraBitenOlusturmaSessizceKapatilir) {
  kur();
  pencere_->gorunum_kur();
  pencere_->kapaniyor();
  pencere_->yok_edildi();
  gorunum_.sahip->olusturma_bitti(GorunumSonucu::tamam);
  EXPECT_EQ(gorunum_.cagrilar.back(), "kapat");
  EXPECT_TRUE(kancalar_.olaylar.empty());
  EXPECT_EQ(std::count(gorunum_.cagrilar.begin(), gorunum_.cagrilar.end(), "sayfa_yukle"), 0);
}

// Page commands run from the loop after the runtime's handler returned: a
// link (the shell), a restart (a process), a refused start (a warning) are
// never made inside it, and keep their order.
TEST_F(PencereTest, KomutlarIsleyicidenSonraCalisir) {
  hazirla();
  gorunum_.sayfa_gonderir(u"ac:https://qorvan.com/haber");
  gorunum_.sayfa_gonderir(u"yeniden_baslat");
  gorunum_.sayfa_gonderir(u"oyna");
  EXPECT_TRUE(kancalar_.acilan_baglantilar.empty());
  EXPECT_TRUE(kancalar_.baslatilanlar.empty());
  EXPECT_TRUE(kancalar_.al().empty()) << "no warning from inside the handler";
  EXPECT_EQ(kancalar_.ertelenen_sayisi(), 3u);

  EXPECT_EQ(kancalar_.ertelenenleri_calistir(), 3);
  EXPECT_EQ(kancalar_.acilan_baglantilar, std::vector<std::u16string>{u"https://qorvan.com/haber"});
  EXPECT_EQ(kancalar_.baslatilanlar, std::vector<std::u16string>{u"launcher"});
  EXPECT_EQ(kancalar_.olaylar, std::vector<std::string>{"kapat"}) << "the restart closes";
  const auto gelen = kancalar_.al();
  ASSERT_EQ(gelen.size(), 1u);
  EXPECT_EQ(test::json_alani(*gelen[0], "mesaj"), "Dosyalar henüz doğrulanmadı.");
}

// A web view process that dies (or freezes for good) once the page is up:
// the "başlatılamadı" box and the close, once, from the loop; commands that
// were already queued do nothing any more.
TEST_F(PencereTest, SurecOlunceKutuVeKapanis) {
  struct Durum {
    const char* ad;
    SurecHatasi hata;
  };
  for (const Durum& d : {Durum{"browser process", SurecHatasi::tarayici_bitti},
                         Durum{"render process", SurecHatasi::cizici_bitti}}) {
    TekPencere t(&ana_yeri_, kSayfa);
    auto& [gorunum, kancalar, ana, kopru, pencere] = t;
    pencere.surec_bitti(d.hata);  // before the view: nothing to lose yet
    pencere.gorunum_kur();
    gorunum.olusturma_biter(GorunumSonucu::tamam);
    EXPECT_EQ(kancalar.ertelenenleri_calistir(), 0) << d.ad;
    gorunum.sayfa_gonderir(u"yeniden_baslat");
    gorunum.surec_biter(d.hata);
    gorunum.surec_biter(d.hata);
    EXPECT_TRUE(kancalar.olaylar.empty()) << d.ad << ": not inside the handler";
    kancalar.ertelenenleri_calistir();
    EXPECT_EQ(kancalar.olaylar,
              (std::vector<std::string>{"kutu: " + daralt(kBaslatilamadi), "kapat"}))
        << d.ad;
    EXPECT_TRUE(kancalar.baslatilanlar.empty()) << d.ad << ": the queued restart is dropped";
    EXPECT_EQ(kancalar.isleyicide_yapilan, 0) << d.ad;
  }
}

// Unresponsive is reported every few seconds while it lasts: a spell of 30 s
// fails; reports that stop for more than 15 s start a new spell.
TEST_F(PencereTest, YanitsizCiziciOtuzSaniyedeKutu) {
  hazirla();
  auto bildir = [&](uint32_t t) {
    kancalar_.saat = t;
    gorunum_.surec_biter(SurecHatasi::cizici_yanitsiz);
    kancalar_.ertelenenleri_calistir();
  };
  bildir(1000);
  bildir(6000);
  bildir(11000);
  bildir(40000);  // recovered in between: a new spell from here
  bildir(50000);
  bildir(60000);
  bildir(69000);
  EXPECT_TRUE(kancalar_.olaylar.empty());
  bildir(70000);  // 30 s since the spell began
  EXPECT_EQ(kancalar_.olaylar,
            (std::vector<std::string>{"kutu: " + daralt(kBaslatilamadi), "kapat"}));
  bildir(80000);
  EXPECT_EQ(kancalar_.olaylar.size(), 2u) << "once";
}

// A creation whose completion never comes: after the deadline the box and
// the close; a completion that still arrives is dropped.
TEST_F(PencereTest, OlusturmaSuresiDolunca) {
  kur();
  pencere_->gorunum_kur();
  EXPECT_EQ(kancalar_.zamanlayici, OLUSTURMA_SINIRI_MS);
  EXPECT_EQ(OLUSTURMA_SINIRI_MS, 30000u);
  pencere_->olusturma_suresi_doldu();
  EXPECT_EQ(gorunum_.cagrilar.back(), "kapat") << "a late completion finds nothing";
  kancalar_.ertelenenleri_calistir();
  EXPECT_EQ(kancalar_.olaylar,
            (std::vector<std::string>{"kutu: " + daralt(kBaslatilamadi), "kapat"}));
  gorunum_.olusturma_biter(GorunumSonucu::tamam);
  kancalar_.ertelenenleri_calistir();
  EXPECT_EQ(std::count(gorunum_.cagrilar.begin(), gorunum_.cagrilar.end(), "sayfa_yukle"), 0);
  EXPECT_EQ(kancalar_.olaylar.size(), 2u);

  // In time: the deadline is removed and a late timer does nothing.
  TekPencere t(&ana_yeri_, kSayfa);
  t.pencere.gorunum_kur();
  t.gorunum.olusturma_biter(GorunumSonucu::tamam);
  EXPECT_EQ(t.kancalar.zamanlayici, 0u);
  t.pencere.olusturma_suresi_doldu();
  t.kancalar.ertelenenleri_calistir();
  EXPECT_TRUE(t.kancalar.olaylar.empty());
  EXPECT_EQ(t.gorunum.cagrilar.back(), "sayfa_yukle");
}

// Minimised: hidden (once); restored: shown, then fitted. The focus goes to
// the page when the window gets it, and at creation when it already has it.
TEST_F(PencereTest, SimgeDurumuVeOdak) {
  kancalar_.odakta = true;
  hazirla();
  EXPECT_EQ(gorunum_.cagrilar,
            (std::vector<std::string>{"olustur", "ayarla", "olaylari_kur", "sinirlar 0,0 1280x720",
                                      "goster", "odaklan", "sayfa_yukle"}));
  gorunum_.cagrilar.clear();
  pencere_->boyut_ayarla(true);
  pencere_->boyut_ayarla(true);
  pencere_->odak_geldi();  // nothing to type into while minimised
  kancalar_.genislik = 1000;
  kancalar_.yukseklik = 600;
  pencere_->boyut_ayarla(false);
  pencere_->odak_geldi();
  pencere_->boyut_ayarla(false);
  EXPECT_EQ(gorunum_.cagrilar, (std::vector<std::string>{"gizle", "goster", "sinirlar 0,0 1000x600",
                                                         "odaklan", "sinirlar 0,0 1000x600"}));
}

// Minimised before the view exists (a shortcut that starts minimised, or a
// minimise during creation): the view comes hidden, and is shown and fitted
// on the restore. A restore before the view came leaves the usual start.
TEST_F(PencereTest, SimgeyeKucukkenOlusanGorunumGizliKalir) {
  struct Durum {
    const char* ad;
    std::vector<bool> oncesi;  // the sizes told before the view, minimised or not
    std::vector<std::string> beklenen;
  };
  const Durum durumlar[] = {
      {"minimised at the start", {true}, {"olustur", "ayarla", "olaylari_kur", "gizle"}},
      {"minimised during creation", {false, true}, {"olustur", "ayarla", "olaylari_kur", "gizle"}},
      {"minimised and restored during creation",
       {true, false},
       {"olustur", "ayarla", "olaylari_kur", "sinirlar 0,0 1280x720", "goster", "odaklan"}},
  };
  for (const Durum& d : durumlar) {
    TekPencere t(&ana_yeri_, kSayfa);
    t.kancalar.odakta = true;
    t.pencere.gorunum_kur();
    for (bool simge : d.oncesi) t.pencere.boyut_ayarla(simge);
    t.gorunum.olusturma_biter(GorunumSonucu::tamam);
    std::vector<std::string> beklenen = d.beklenen;
    beklenen.push_back("sayfa_yukle");
    EXPECT_EQ(t.gorunum.cagrilar, beklenen) << d.ad;
    t.gorunum.cagrilar.clear();
    t.pencere.odak_geldi();
    t.pencere.boyut_ayarla(false);
    const std::vector<std::string> sonra =
        d.oncesi.back() ? std::vector<std::string>{"goster", "sinirlar 0,0 1280x720"}
                        : std::vector<std::string>{"odaklan", "sinirlar 0,0 1280x720"};
    EXPECT_EQ(t.gorunum.cagrilar, sonra) << d.ad;
  }
}

TEST_F(PencereTest, TasinincaGorunumeBildirilir) {
  kur();
  pencere_->gorunum_kur();
  pencere_->tasindi();  // no view yet
  gorunum_.olusturma_biter(GorunumSonucu::tamam);
  gorunum_.cagrilar.clear();
  pencere_->tasindi();
  EXPECT_EQ(gorunum_.cagrilar, std::vector<std::string>{"konum"});
  pencere_->yok_edildi();
  pencere_->tasindi();
  EXPECT_EQ(gorunum_.cagrilar.back(), "kapat");
}

// A logoff or shutdown ends the view's processes too: the failure that
// follows shows no box (which would hold the session's end), and the end
// stops the run as a close does. A cancelled end shows what was held.
TEST_F(PencereTest, OturumSonundaKutuYokCalismaDurur) {
  enum Sira { once_soru, kutu_sirada_iken_soru };
  struct Durum {
    const char* ad;
    Sira sira;
    bool bitiyor;
  };
  const Durum durumlar[] = {
      {"asked, then the browser dies, the session ends", once_soru, true},
      {"failure queued before the question, the session ends", kutu_sirada_iken_soru, true},
      {"asked, the browser dies, the end is cancelled", once_soru, false},
  };
  for (const Durum& d : durumlar) {
    ana_.store(&ana_yeri_);
    Yama yama(u"klasor", u"klasor/launcher", [](const std::string&) {});
    SahteGorunum gorunum;
    SahteKancalar kancalar;
    kancalar.gorunum = &gorunum;
    Kopru kopru(kancalar, ana_, u"launcher");
    Pencere pencere(gorunum, kancalar, kopru, &yama, &ana_yeri_, kSayfa);
    pencere.gorunum_kur();
    gorunum.olusturma_biter(GorunumSonucu::tamam);
    if (d.sira == once_soru) pencere.oturum_sonu_soruldu();
    gorunum.surec_biter(SurecHatasi::tarayici_bitti);
    if (d.sira == kutu_sirada_iken_soru) pencere.oturum_sonu_soruldu();
    kancalar.ertelenenleri_calistir();
    EXPECT_TRUE(kancalar.olaylar.empty()) << d.ad << ": no box while the session ends";
    EXPECT_FALSE(yama.durdur.load()) << d.ad;
    pencere.oturum_sonu(d.bitiyor);
    kancalar.ertelenenleri_calistir();
    if (d.bitiyor) {
      EXPECT_TRUE(yama.durdur.load()) << d.ad << ": the run stops as on a close";
      EXPECT_TRUE(kancalar.olaylar.empty()) << d.ad;
    } else {
      EXPECT_FALSE(yama.durdur.load()) << d.ad;
      EXPECT_EQ(kancalar.olaylar,
                (std::vector<std::string>{"kutu: " + daralt(kBaslatilamadi), "kapat"}))
          << d.ad;
    }
    EXPECT_EQ(kancalar.isleyicide_yapilan, 0) << d.ad;
  }
}

}  // namespace
}  // namespace kv
