// The Linux web view backend, for real: WebKitGTK in a GTK window under a
// virtual display, driven by the real window host. A test page tries
// everything the launcher page must never do (a navigation, frames, a new
// window, a remote image, a fetch, a script dialog) against the test server,
// which must see no request at all; the bridge script carries strings both
// ways intact.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/metin.hpp"
#include "destek.hpp"
#include "sahte.hpp"
#include "shell/gorunum.hpp"
#include "shell/kopru.hpp"
#include "shell/pencere.hpp"
#include "sunucu_istemci.hpp"

namespace kv {
namespace {

// Passes every call on to the host and records what the backend reported.
class Vekil final : public GorunumSahibi {
 public:
  GorunumSahibi* hedef = nullptr;
  std::vector<std::string> iletiler;   // strings, and "<dize degil>"
  std::vector<std::string> kaynaklar;  // the sender's address of each
  // gezinme counts each question about a navigation and gezinme_izni only those the host answered
  // with yes, so refusals are the difference between the two.
  int gezinme = 0, gezinme_izni = 0, cerceve = 0, yeni_pencere = 0, kaynak = 0, surec = 0;
  bool bitti = false;

  void olusturma_bitti(GorunumSonucu s) override {
    bitti = true;
    hedef->olusturma_bitti(s);
  }
  bool gezinme_izinli() override {
    ++gezinme;
    const bool izin = hedef->gezinme_izinli();
    gezinme_izni += izin ? 1 : 0;
    return izin;
  }
  bool cerceve_izinli() override {
    ++cerceve;
    return hedef->cerceve_izinli();
  }
  void yeni_pencere_istendi() override {
    ++yeni_pencere;
    hedef->yeni_pencere_istendi();
  }
  bool kaynak_reddedilsin() override {
    ++kaynak;
    return hedef->kaynak_reddedilsin();
  }
  void surec_bitti(SurecHatasi h) override {
    ++surec;
    hedef->surec_bitti(h);
  }
  void ileti_geldi(bool dize, std::u16string metin, std::u16string kaynak) override {
    iletiler.push_back(dize ? daralt(metin) : "<dize degil>");
    kaynaklar.push_back(daralt(kaynak));
    hedef->ileti_geldi(dize, std::move(metin), std::move(kaynak));
  }
};

// The real backend with the recorder between it and the host.
class KayitliGorunum final : public Gorunum {
 public:
  explicit KayitliGorunum(std::unique_ptr<Gorunum> ic) : ic_(std::move(ic)) {}
  // Declared before ic_, so it is destroyed after it: the backend holds this recorder as its owner
  // and must not outlive it.
  Vekil vekil;

  GorunumSonucu olustur(YerelPencere p, const std::u16string& k, GorunumSahibi& s) override {
    vekil.hedef = &s;
    return ic_->olustur(p, k, vekil);
  }
  void ayarla() override { ic_->ayarla(); }
  void olaylari_kur() override { ic_->olaylari_kur(); }
  void sinirlar(int x, int y, int g, int h) override { ic_->sinirlar(x, y, g, h); }
  void goster() override { ic_->goster(); }
  void gizle() override { ic_->gizle(); }
  void konum_degisti() override { ic_->konum_degisti(); }
  void odaklan() override { ic_->odaklan(); }
  bool sayfa_yukle(const std::u16string& html) override { return ic_->sayfa_yukle(html); }
  std::u16string belge_adresi() override { return ic_->belge_adresi(); }
  void json_gonder(const std::u16string& json) override { ic_->json_gonder(json); }
  void kapat() override { ic_->kapat(); }

 private:
  std::unique_ptr<Gorunum> ic_;
};

// Runs the GTK loop until `kosul` holds or `ms` pass.
bool dongu(const std::function<bool()>& kosul, int ms) {
  const auto son = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is tested before the clock, so one that already holds succeeds even with no time
  // left. One that is always false turns the call into a plain wait that keeps the loop running.
  while (!kosul()) {
    if (std::chrono::steady_clock::now() >= son) return false;
    // FALSE keeps each step from blocking. The inner loop drains what is ready and then returns to
    // the condition and the deadline, which a blocking step could hold up without end.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(5000);
  }
  return true;
}

// Compares whole strings, so a message with anything before or after the wanted text does not
// count.
bool var(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Builds the page with every outside address under `sunucu`. The listener is attached before
// anything is sent, the navigations start 300 ms later from a timer, and "hazir-deneme" is the
// script's last statement, so its arrival means the immediate attempts are behind it.
// "hala-burada" follows 1500 ms after the navigations and can come only from a page that is still
// there.
std::string test_sayfasi(const std::string& sunucu) {
  // Each raw string ends at the first closing parenthesis followed by a double quote, so that pair
  // must not occur inside the page's own text.
  return R"(<!doctype html><html><head><meta charset="utf-8"><title>deneme</title></head><body>
<a id="yeni" target="_blank" href=")" +
         sunucu + R"(/yeni-sekme.html"
   style="position:fixed;left:0;top:0;width:300px;height:300px;display:block">yeni</a>
<p>deneme sayfası ş</p>
<img id="uzak" src=")" +
         sunucu + R"(/resim.png">
<img id="yerel" src="data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7">
<iframe src=")" +
         sunucu + R"(/cerceve.html"></iframe>
<iframe srcdoc="<script>parent.chrome.webview.postMessage('cerceve-calisti')</script>"></iframe>
<a id="bag" href=")" +
         sunucu + R"(/bag.html">bağlantı</a>
<form id="form" action=")" +
         sunucu + R"(/form" method="get"><input name="a" value="1"></form>
<script>
var w = window.chrome.webview;
w.addEventListener('message', function (e) { w.postMessage('yanki:' + JSON.stringify(e.data)); });
document.getElementById('uzak').onerror = function () { w.postMessage('uzak-resim:hata'); };
document.getElementById('uzak').onload = function () { w.postMessage('uzak-resim:yuklendi'); };
document.getElementById('yerel').onload = function () { w.postMessage('yerel-resim:yuklendi'); };
w.postMessage({nesne: 1});
w.postMessage(12);
var acilan = window.open(')" +
         sunucu + R"(/yeni.html');
w.postMessage('acilan:' + (acilan ? 'pencere' : 'yok'));
fetch(')" +
         sunucu + R"(/fetch.txt').then(function () { w.postMessage('fetch:yuklendi'); },
                                          function () { w.postMessage('fetch:hata'); });
alert('uyari'); w.postMessage('alert-dondu');
w.postMessage('onay:' + confirm('emin misin'));
setTimeout(function () {
  document.getElementById('bag').click();
  document.getElementById('form').submit();
  location.href = ')" +
         sunucu + R"(/gezinme.html';
  location.reload();
  setTimeout(function () { w.postMessage('hala-burada'); }, 1500);
}, 300);
w.postMessage('hazir-deneme');
</script></body></html>)";
}

TEST(GorunumWebkitTest, SayfaninYapmamasiGerekenlerReddedilir) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display (run under xvfb-run)";
  const std::string ad = test::benzersiz();
  const std::string sunucu = daralt(test::sunucu_http()) + "/" + ad;
  const std::string sayfa = test_sayfasi(sunucu);
  // Everything the page asks for exists, so only the refusal stops it.
  const unsigned char gif_baytlari[] = {
      0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00,
      0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c,
      0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x01, 0x44, 0x00, 0x3b};
  const std::string gif(reinterpret_cast<const char*>(gif_baytlari), sizeof(gif_baytlari));
  test::dosya_yaz(test::sunucu_kok() / ad / "resim.png", gif);
  for (const char* f :
       {"cerceve.html", "bag.html", "gezinme.html", "yeni.html", "yeni-sekme.html", "fetch.txt"})
    test::dosya_yaz(test::sunucu_kok() / ad / f, "<p>x</p>");

  GtkWidget* pencere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(pencere), 800, 600);
  const std::string baslik = "kv-deneme-" + ad;
  gtk_window_set_title(GTK_WINDOW(pencere), baslik.c_str());
  gtk_widget_show_all(pencere);

  test::SahteKancalar kancalar;
  std::atomic<YerelPencere> ana{pencere};
  KopruAyarlari a;
  Kopru kopru(kancalar, ana, u"launcher", &a);
  KayitliGorunum gorunum(gorunum_yap());
  Pencere sahip(gorunum, kancalar, kopru, nullptr, pencere, sayfa);
  Vekil& v = gorunum.vekil;

  sahip.gorunum_kur();
  EXPECT_FALSE(v.bitti) << "the outcome comes later, from the loop";
  ASSERT_TRUE(dongu([&] { return var(v.iletiler, "hazir-deneme"); }, 30000))
      << "the page did not load";
  EXPECT_TRUE(kancalar.olaylar.empty()) << (kancalar.olaylar.empty() ? "" : kancalar.olaylar[0]);
  // What the host takes for the page's own document: a page loaded from text
  // with no base is "about:blank", in every message and as the loaded one.
  EXPECT_EQ(daralt(gorunum.belge_adresi()), daralt(SAYFA_ADRESI));
  for (const std::string& k : v.kaynaklar) EXPECT_EQ(k, daralt(SAYFA_ADRESI));

  // Host to page: the text arrives as the parsed object, quotes, backslashes,
  // line breaks and markup intact.
  const std::string json =
      R"({"t":"uyari","mesaj":"a\"b\\c\nd</script><b>x</b>'); alert(1);//","n":[1,true,null]})";
  sahip.ileti_teslim(std::make_unique<std::string>(json));
  sahip.ileti_teslim(std::make_unique<std::string>("{\"t\":\"ikinci\"}"));
  ASSERT_TRUE(dongu([&] { return var(v.iletiler, "yanki:{\"t\":\"ikinci\"}"); }, 10000));
  const auto ilk = std::find(v.iletiler.begin(), v.iletiler.end(), "yanki:" + json);
  ASSERT_NE(ilk, v.iletiler.end()) << "the first text did not come back intact";
  EXPECT_LT(ilk - v.iletiler.begin(),
            std::find(v.iletiler.begin(), v.iletiler.end(), "yanki:{\"t\":\"ikinci\"}") -
                v.iletiler.begin())
      << "in order";
  // Not JSON: nothing reaches the listeners, and the page goes on.
  sahip.ileti_teslim(std::make_unique<std::string>("bu json degil"));

  ASSERT_TRUE(dongu([&] { return var(v.iletiler, "hala-burada"); }, 15000));

  // A link that opens a new window, clicked by a real pointer (a script's
  // window.open without a click is already blocked by the engine).
  const std::string tikla =
      "xdotool search --name '^" + baslik + "$' mousemove --window %1 100 100 click 1";
  ASSERT_EQ(std::system(tikla.c_str()), 0) << tikla;
  EXPECT_TRUE(dongu([&] { return v.yeni_pencere >= 1; }, 10000)) << "the click never came";
  dongu([] { return false; }, 500);

  EXPECT_TRUE(var(v.iletiler, "uzak-resim:hata")) << "a remote image is refused";
  EXPECT_FALSE(var(v.iletiler, "uzak-resim:yuklendi"));
  EXPECT_TRUE(var(v.iletiler, "yerel-resim:yuklendi")) << "an inline image still shows";
  EXPECT_TRUE(var(v.iletiler, "fetch:hata"));
  EXPECT_TRUE(var(v.iletiler, "acilan:yok")) << "window.open gives nothing";
  EXPECT_TRUE(var(v.iletiler, "alert-dondu")) << "alert returns without a dialog";
  EXPECT_TRUE(var(v.iletiler, "onay:false"));
  EXPECT_FALSE(var(v.iletiler, "cerceve-calisti")) << "a frame's content never runs";
  EXPECT_EQ(std::count(v.iletiler.begin(), v.iletiler.end(), "<dize degil>"), 2)
      << "an object and a number are not strings";
  EXPECT_EQ(v.gezinme_izni, 1) << "only the page's own load";
  EXPECT_GE(v.gezinme, 2) << "the link, the form, the location change and the reload were asked";
  EXPECT_EQ(v.kaynak, 1) << "asked once, at creation";
  EXPECT_TRUE(test::istekler(ad).empty()) << "the server saw a request from the page";
  EXPECT_TRUE(kancalar.olaylar.empty());

  sahip.kapaniyor();
  sahip.yok_edildi();
  gtk_widget_destroy(pencere);
  dongu([] { return false; }, 100);
}

}  // namespace
}  // namespace kv
