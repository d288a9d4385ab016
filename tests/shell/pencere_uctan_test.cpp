// The launcher window end to end on Linux, under a virtual display: the test
// variant of the real launcher against the test patch server. The page's
// "hazir" starts the run, the run completes, the page shows the folder up to
// date (a screenshot of the real window is kept in the build folder), and a
// real pointer click on "BAŞLAT" starts the stand-in game client and closes
// the launcher with 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cocuk.hpp"
#include "common/metin.hpp"
#include "destek.hpp"
#include "sunucu_istemci.hpp"
#include "yayin_kur.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The output of a shell command line (test tools only: xdotool, ImageMagick).
std::string komut_ciktisi(const std::string& komut) {
  std::string cikti;
  std::unique_ptr<FILE, int (*)(FILE*)> boru(popen(komut.c_str(), "r"), pclose);
  if (!boru) return cikti;
  std::array<char, 256> tampon;
  while (fgets(tampon.data(), tampon.size(), boru.get()) != nullptr) cikti += tampon.data();
  while (!cikti.empty() && (cikti.back() == '\n' || cikti.back() == ' ')) cikti.pop_back();
  return cikti;
}

bool var(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

void uyu(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The launcher started next talks to release `ad` of the test server with its
// key, and keeps its instance lock in `calisma`.
void sunucuya_yonelt(const std::string& ad, const test::YayinKurucu& yayin, const fs::path& calisma,
                     const std::string& icerik_url) {
  test::ortam_ayarla("XDG_RUNTIME_DIR", calisma.string());
  test::ortam_ayarla("KV_DENEME_TABAN_URL", daralt(test::sunucu_http()) + "/" + ad + "/");
  test::ortam_ayarla("KV_DENEME_ANAHTAR", yayin.anahtar_metni());
  test::ortam_ayarla("KV_DENEME_ICERIK_URL", icerik_url);
}

// Waits up to 60 s until `metin` stands `adet` times in the log; true then.
bool gunlukte_bekle(const fs::path& gunluk, const std::string& metin, size_t adet = 1) {
  for (int i = 0; i < 3000; ++i) {
    const std::string g = test::dosya_icerigi(gunluk);
    size_t n = 0;
    for (size_t p = g.find(metin); p != std::string::npos; p = g.find(metin, p + 1)) ++n;
    if (n >= adet) return true;
    uyu(20);
  }
  return false;
}

// The first window `xdotool search` finds with `arama` within `adim` x 20 ms; empty when none.
std::string pencere_bul(const std::string& arama, int adim) {
  std::string pencere;
  for (int i = 0; i < adim && pencere.empty(); ++i) {
    pencere = komut_ciktisi("xdotool search " + arama + " 2>/dev/null | head -1");
    if (pencere.empty()) uyu(20);
  }
  return pencere;
}

// Where a screenshot of the real window is kept: the build folder.
fs::path ekran_yolu(const char* ad) { return test::ortam_yolu("KV_INSA") / "tests" / "shell" / ad; }

// Why a windowed test cannot run here; empty when it can.
std::string eksik_arac() {
  if (!test::ekran_var()) return "no display (run under xvfb-run)";
  if (!var("xdotool") || !var("import") || !var("convert"))
    return "xdotool and ImageMagick are needed (scripts/paketler.sh installs them)";
  return {};
}

// A fresh game folder holding a copy of the launcher that `degisken` names
// (none when null), and the folder of its instance lock, removed at the end.
struct OyunKlasoru {
  explicit OyunKlasoru(const char* degisken) {
    fs::create_directories(oyun);
    if (degisken != nullptr) fs::copy_file(test::ortam_yolu(degisken), launcher);
  }
  ~OyunKlasoru() {
    std::error_code ec;
    fs::remove_all(calisma, ec);
  }
  const fs::path oyun = test::yeni_klasor() / "oyun";
  const fs::path calisma = test::calisma_klasoru();
  const fs::path launcher = oyun / "QorvanLauncher";
  const fs::path gunluk = oyun / "launcher.log";
};

constexpr char kIcerik[] = R"({"baglantilar":{"site":"https://qorvan.com"},
"duyurular":[{"no":7,"kategori":"Güncelleme","tarih":"2026-12-09T18:30:00","baslik":"Kış sezonu açıldı",
"ozet":"Yeni zindanlar, yeni ödüller."},
{"no":6,"kategori":"Etkinlik","tarih":"2026-12-01","baslik":"Hafta sonu çift deneyim"}],
"haberler":[{"surum":"1.0.0","tarih":"2026-12-08","baslik":"İlk sürüm","satirlar":["Açılış"]}]})";

TEST(PencereUctanTest, HazirGuncelBaslatVeKapanis) {
  if (const std::string neden = eksik_arac(); !neden.empty()) GTEST_SKIP() << neden;

  const OyunKlasoru k("KV_DENEME_LAUNCHER");

  const std::string ad = test::benzersiz();
  test::YayinKurucu yayin(test::sunucu_kok() / ad);
  test::Yayin y;
  y.surum = "1.0.0";
  y.dosyalar = {{"Kovrax_Release.exe", test::dosya_icerigi(test::ortam_yolu("KV_INSA") / "tests" /
                                                           "shell" / "kv_test_istemci")},
                {"veri/a.txt", "A"},
                {"veri/harita.bin", std::string(256 * 1024, 'h')}};
  yayin.yayinla(y);
  test::dosya_yaz(test::sunucu_kok() / ad / "launcher" / "icerik", kIcerik);

  sunucuya_yonelt(ad, yayin, k.calisma,
                  daralt(test::sunucu_http()) + "/" + ad + "/launcher/icerik");

  test::Cocuk c;
  ASSERT_TRUE(c.baslat(k.launcher, {}));
  const std::string pencere = pencere_bul("--name '^Qorvan$'", 1500);
  ASSERT_FALSE(pencere.empty()) << "no window";

  // The page's "hazir" starts the run; it ends up to date.
  ASSERT_TRUE(gunlukte_bekle(k.gunluk, "guncel: surum 1.0.0")) << test::dosya_icerigi(k.gunluk);
  EXPECT_EQ(test::dosya_icerigi(k.oyun / "veri" / "harita.bin"), std::string(256 * 1024, 'h'));
  EXPECT_EQ(test::istekler(ad + "/launcher/icerik").size(), 1u) << "the content is fetched once";
  uyu(2000);  // the page renders the last status and the content

  // The real window as the player sees it.
  const fs::path ekran = ekran_yolu("pencere_guncel.png");
  fs::remove(ekran);
  ASSERT_EQ(std::system(("import -window " + pencere + " '" + ekran.string() + "'").c_str()), 0);
  ASSERT_TRUE(fs::exists(ekran));

  // BAŞLAT sits at the right of the footer: 24 px from the right edge, 214
  // px wide, in the middle of the 116 px footer.
  const std::string boyut = komut_ciktisi("convert '" + ekran.string() + "' -format '%w %h' info:");
  int genislik = 0, yukseklik = 0;
  ASSERT_EQ(std::sscanf(boyut.c_str(), "%d %d", &genislik, &yukseklik), 2) << boyut;
  const int x = genislik - 24 - 107, yy = yukseklik - 58;
  // Enabled, the button is red; disabled it is dark brown. A point left of
  // its label.
  const std::string nokta = "p{" + std::to_string(x - 90) + "," + std::to_string(yy) + "}";
  const std::string renk = komut_ciktisi("convert '" + ekran.string() + "' -format '%[fx:int(255*" +
                                         nokta + ".r)] %[fx:int(255*" + nokta + ".g)]' info:");
  int r = 0, g = 0;
  ASSERT_EQ(std::sscanf(renk.c_str(), "%d %d", &r, &g), 2) << renk;
  EXPECT_GT(r, 100) << "BAŞLAT is not enabled (red): " << renk;
  EXPECT_GT(r, g + 60) << renk;

  ASSERT_EQ(std::system(("xdotool mousemove --window " + pencere + " " + std::to_string(x) + " " +
                         std::to_string(yy) + " click 1")
                            .c_str()),
            0);
  EXPECT_EQ(c.bekle(30000), 0) << "the launcher closes once the game has started";
  for (int i = 0; i < 1500 && !fs::exists(k.oyun / "istemci_cikti.txt"); ++i) uyu(20);
  const std::string rapor = test::dosya_icerigi(k.oyun / "istemci_cikti.txt");
  EXPECT_NE(rapor.find("argc=1"), std::string::npos) << rapor;
  EXPECT_NE(rapor.find("cwd=" + k.oyun.string()), std::string::npos) << rapor;
  EXPECT_NE(test::dosya_icerigi(k.gunluk).find("oyun baslatildi"), std::string::npos);
}

// The message box: a second top-level window titled "Qorvan", smaller than
// the main one. Empty when none came within 30 s.
std::string kutu_bekle() {
  for (int i = 0; i < 1500; ++i) {
    const std::string pencereler = komut_ciktisi("xdotool search --name '^Qorvan$' 2>/dev/null");
    size_t bas = 0;
    while (bas < pencereler.size()) {
      size_t son = pencereler.find('\n', bas);
      if (son == std::string::npos) son = pencereler.size();
      const std::string kimlik = pencereler.substr(bas, son - bas);
      bas = son + 1;
      const std::string g = komut_ciktisi("xdotool getwindowgeometry --shell " + kimlik +
                                          " 2>/dev/null | grep WIDTH | cut -d= -f2");
      if (!g.empty() && std::stoi(g) < 1000) return kimlik;
    }
    uyu(20);
  }
  return {};
}

// The box `kutu` as the player sees it, kept as the screenshot `ad`: the
// launcher waits for the player; Return dismisses the box and the launcher
// ends with 0.
void kutuyu_kapat(test::Cocuk& c, const std::string& kutu, const char* ad) {
  uyu(500);
  std::system(("import -window root '" + ekran_yolu(ad).string() + "'").c_str());
  EXPECT_EQ(c.bekle(500), -1) << "the launcher waits for the player";
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + kutu + " key Return").c_str()), 0);
  EXPECT_EQ(c.bekle(30000), 0);
}

// A page resource that cannot be shown: the player sees the GTK error box
// over the window (a screenshot is kept beside the other), and dismissing it
// closes the launcher with 0. Nothing runs and nothing is logged.
TEST(PencereUctanTest, SayfaYuklenemeyinceKutuVeSifir) {
  if (const std::string neden = eksik_arac(); !neden.empty()) GTEST_SKIP() << neden;
  const OyunKlasoru k("KV_BOZUK_SAYFA_LAUNCHER");
  test::ortam_ayarla("XDG_RUNTIME_DIR", k.calisma.string());

  test::Cocuk c;
  ASSERT_TRUE(c.baslat(k.launcher, {}));
  std::string kutu = kutu_bekle();
  ASSERT_FALSE(kutu.empty()) << "no message box";
  kutuyu_kapat(c, kutu, "pencere_hata.png");
  EXPECT_FALSE(fs::exists(k.gunluk));

  // A session's end while the box is up (SIGTERM) answers the box and closes
  // the window too, although GTK ignores a close under a modal box.
  test::Cocuk c2;
  ASSERT_TRUE(c2.baslat(k.launcher, {}));
  ASSERT_FALSE(kutu_bekle().empty()) << "no message box the second time";
  c2.kapat();
  EXPECT_EQ(c2.bekle(30000), 0);
}

// The web processes (WebKitWebProcess) below process `kok`, by walking the
// parent links of every process.
std::vector<int> web_surecleri(int kok) {
  std::map<int, int> ebeveyn;
  std::map<int, std::string> ad;
  for (const auto& g : fs::directory_iterator("/proc")) {
    const std::string isim = g.path().filename().string();
    if (isim.empty() || isim.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(isim);
    const std::string stat = test::dosya_icerigi(g.path() / "stat");
    const size_t kapa = stat.rfind(')');
    if (kapa == std::string::npos) continue;
    int ppid = 0;
    char durum = 0;
    if (std::sscanf(stat.c_str() + kapa + 1, " %c %d", &durum, &ppid) != 2) continue;
    ebeveyn[pid] = ppid;
    ad[pid] = test::dosya_icerigi(g.path() / "comm");
  }
  std::vector<int> v;
  for (const auto& [pid, isim] : ad) {
    if (isim.rfind("WebKitWebProces", 0) != 0) continue;
    for (int p = ebeveyn[pid], adim = 0; p > 1 && adim < 64; p = ebeveyn[p], ++adim)
      if (p == kok) {
        v.push_back(pid);
        break;
      }
  }
  return v;
}

// The page's web process dies under a real window (a crash, the system's
// out-of-memory killer): the player sees the "başlatılamadı" box instead of a
// window that stays blank for good, and dismissing it closes the launcher
// with 0, the worker stopped as on every close.
TEST(PencereUctanTest, WebSureciOlunceKutuVeSifir) {
  if (const std::string neden = eksik_arac(); !neden.empty()) GTEST_SKIP() << neden;
  const OyunKlasoru k("KV_DENEME_LAUNCHER");
  const std::string ad = test::benzersiz();
  test::YayinKurucu yayin(test::sunucu_kok() / ad);
  test::Yayin y;
  y.dosyalar = {{"Kovrax_Release.exe", "istemci"}, {"veri/a.txt", "A"}};
  yayin.yayinla(y);
  sunucuya_yonelt(ad, yayin, k.calisma, "");

  test::Cocuk c;
  ASSERT_TRUE(c.baslat(k.launcher, {}));
  // The page is up once its "hazir" started the run.
  ASSERT_TRUE(gunlukte_bekle(k.gunluk, "guncel: surum")) << test::dosya_icerigi(k.gunluk);
  const std::vector<int> surecler = web_surecleri(static_cast<int>(c.kimlik()));
  ASSERT_FALSE(surecler.empty()) << "no web process below the launcher";
  for (int pid : surecler) kill(pid, SIGKILL);

  const std::string kutu = kutu_bekle();
  ASSERT_FALSE(kutu.empty()) << "no message box after the web process died";
  kutuyu_kapat(c, kutu, "pencere_surec.png");
}

// The bounding box of the red EVET button of the page's question, inside the
// centre of a screenshot of the window ("WxH+X+Y"); empty when none is there.
std::string evet_kutusu(const fs::path& ekran, int genislik, int yukseklik) {
  const int kx = genislik / 2 - 320, ky = yukseklik / 2 - 220;
  const std::string kutu =
      komut_ciktisi("convert '" + ekran.string() + "' -crop 640x440+" + std::to_string(kx) + "+" +
                    std::to_string(ky) +
                    " +repage -fx '(r>0.5&&g<0.3&&b<0.25)?1:0' -threshold 50% -format '%@' info:");
  int w = 0, h = 0, x = 0, y = 0;
  if (std::sscanf(kutu.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) != 4 || w < 20 || h < 10) return {};
  return std::to_string(kx + x + w / 2) + " " + std::to_string(ky + y + h / 2);
}

// The restart after the launcher replaced itself, with the real window: the
// page asks, a click on EVET starts the new launcher and ends this one with
// 0; the new one takes the instance lock and shows the game up to date (a
// screenshot of it is kept in the build folder).
TEST(PencereUctanTest, KendiniYenileyenLauncherYenidenBaslar) {
  if (const std::string neden = eksik_arac(); !neden.empty()) GTEST_SKIP() << neden;
  const OyunKlasoru k(nullptr);
  // The installed launcher is an older file; the release carries the one the
  // build made, which runs just as well.
  const std::string yeni = test::dosya_icerigi(test::ortam_yolu("KV_DENEME_LAUNCHER"));
  ASSERT_FALSE(yeni.empty());
  test::dosya_yaz(k.launcher, yeni + std::string(64, '\0'));
  fs::permissions(k.launcher, fs::perms::owner_all);
  const std::string ad = test::benzersiz();
  test::YayinKurucu yayin(test::sunucu_kok() / ad);
  test::Yayin y;
  y.dosyalar = {{"QorvanLauncher", yeni}, {"Kovrax_Release.exe", "istemci"}, {"veri/a.txt", "A"}};
  yayin.yayinla(y);
  sunucuya_yonelt(ad, yayin, k.calisma, "");

  test::Cocuk eski;
  ASSERT_TRUE(eski.baslat(k.launcher, {}));
  ASSERT_TRUE(gunlukte_bekle(k.gunluk, "launcher yenilendi")) << test::dosya_icerigi(k.gunluk);
  EXPECT_EQ(test::dosya_icerigi(k.launcher), yeni);
  const std::string pencere = pencere_bul(
      "--all --onlyvisible --pid " + std::to_string(eski.kimlik()) + " --name '^Qorvan$'", 500);
  ASSERT_FALSE(pencere.empty()) << "no window";

  // The question, and its EVET button.
  const fs::path soru = ekran_yolu("pencere_soru.png");
  std::string nokta;
  int genislik = 0, yukseklik = 0;
  for (int i = 0; i < 100 && nokta.empty(); ++i) {
    uyu(100);
    fs::remove(soru);
    if (std::system(("import -window " + pencere + " '" + soru.string() + "'").c_str()) != 0)
      continue;
    const std::string boyut =
        komut_ciktisi("convert '" + soru.string() + "' -format '%w %h' info:");
    if (std::sscanf(boyut.c_str(), "%d %d", &genislik, &yukseklik) != 2) continue;
    nokta = evet_kutusu(soru, genislik, yukseklik);
  }
  ASSERT_FALSE(nokta.empty()) << "the question with EVET is not shown";
  ASSERT_EQ(
      std::system(("xdotool mousemove --window " + pencere + " " + nokta + " click 1").c_str()), 0);
  EXPECT_EQ(eski.bekle(30000), 0) << "the old launcher ends once the new one is started";

  // The new launcher: its own window once it holds the lock, then a run that
  // finds everything in place.
  gunlukte_bekle(k.gunluk, "guncel: surum", 2);
  const std::string g = test::dosya_icerigi(k.gunluk);
  EXPECT_NE(g.find("guncel: surum 1.0.0, sira 1, indirilen 0"), std::string::npos) << g;
  const std::string yeni_pencere = pencere_bul("--onlyvisible --name '^Qorvan$'", 500);
  ASSERT_FALSE(yeni_pencere.empty()) << "the new launcher shows no window";
  const int yeni_pid = std::atoi(komut_ciktisi("xdotool getwindowpid " + yeni_pencere).c_str());
  ASSERT_GT(yeni_pid, 1);
  EXPECT_NE(static_cast<uint32_t>(yeni_pid), eski.kimlik());
  uyu(2000);  // the page renders the last status
  const fs::path ekran = ekran_yolu("pencere_yeniden.png");
  fs::remove(ekran);
  EXPECT_EQ(std::system(("import -window " + yeni_pencere + " '" + ekran.string() + "'").c_str()),
            0);
  EXPECT_TRUE(evet_kutusu(ekran, genislik, yukseklik).empty())
      << "the new launcher asks again, though it is the new one";

  kill(yeni_pid, SIGTERM);
  for (int i = 0; i < 1500 && fs::exists("/proc/" + std::to_string(yeni_pid)); ++i) uyu(20);
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(yeni_pid))) << "the new launcher did not close";
}

}  // namespace
}  // namespace kv
