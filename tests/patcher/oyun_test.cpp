// The game launch: the gate, the client's entry, the re-check just before the
// start, and the start itself with a stand-in client that reports how it was
// started.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/metin.hpp"
#include "destek.hpp"
#include "patcher/yama.hpp"
#include "platform/dosya.hpp"
#include "yayin_kur.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kDogrulanmadi[] = u"Dosyalar henüz doğrulanmadı.";
constexpr char16_t kOyunYok[] = u"Bu sürümün bildiriminde oyun dosyası yok.";
constexpr char16_t kDegismis[] =
    u"Oyun dosyası doğrulamadan sonra değişmiş. Dosyaları yeniden denetleyin.";

#ifdef _WIN32
constexpr char kIstemciProgrami[] = "kv_test_istemci.exe";
#else
constexpr char kIstemciProgrami[] = "kv_test_istemci";
#endif

Dosya giris(const std::string& yol, const std::string& icerik) {
  Dosya d;
  d.yol = yol;
  d.ozet = test::YayinKurucu::ozet_metni(icerik);
  d.boyut = icerik.size();
  return d;
}

class OyunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    klasor_ = test::yeni_klasor() / "oyun";
    fs::create_directories(klasor_);
    yama_ = std::make_unique<Yama>(test::u16(klasor_), test::u16(klasor_ / "QorvanLauncher.exe"),
                                   [](const std::string&) {});
  }

  // Puts the stand-in client in the folder as the game client, and returns
  // its entry.
  Dosya istemci_kur(const std::string& ad = "Kovrax_Release.exe") {
    const fs::path kaynak = test::ortam_yolu("KV_INSA") / "tests" / "shell" / kIstemciProgrami;
    EXPECT_TRUE(fs::exists(kaynak)) << kaynak << " is not built";
    fs::copy_file(kaynak, klasor_ / ad, fs::copy_options::overwrite_existing);
    return giris(ad, test::dosya_icerigi(klasor_ / ad));
  }

  // Waits for the client's report; empty when it never came.
  std::string rapor_bekle() {
    const fs::path rapor = klasor_ / "istemci_cikti.txt";
    for (int i = 0; i < 1500 && !fs::exists(rapor); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return test::dosya_icerigi(rapor);
  }

  std::string gunluk() { return test::dosya_icerigi(klasor_ / "launcher.log"); }

  fs::path klasor_;
  std::unique_ptr<Yama> yama_;
};

TEST_F(OyunTest, GuncelOlmadanReddedilir) {
  yama_->dosyalar = {istemci_kur()};
  std::u16string hata;
  EXPECT_FALSE(yama_->oyunu_baslat(hata));
  EXPECT_EQ(hata, kDogrulanmadi);
  EXPECT_FALSE(fs::exists(klasor_ / "istemci_cikti.txt"));
}

TEST_F(OyunTest, IstemciGirisiYoksaReddedilir) {
  const Dosya istemci = istemci_kur();
  Dosya alt = istemci;
  alt.yol = "bin/Kovrax_Release.exe";
  fs::create_directories(klasor_ / "bin");
  fs::copy_file(klasor_ / "Kovrax_Release.exe", klasor_ / "bin" / "Kovrax_Release.exe");
  struct Durum {
    const char* ad;
    std::vector<Dosya> dosyalar;
  };
  const Durum durumlar[] = {
      {"empty manifest", {}},
      {"other files only", {giris("veri/a.txt", "A"), giris("Kovrax_Release.ex", "")}},
      {"client only in a subfolder", {alt}},
  };
  for (const Durum& d : durumlar) {
    yama_->dosyalar = d.dosyalar;
    yama_->guncel = true;
    std::u16string hata = u"onceki";
    EXPECT_FALSE(yama_->oyunu_baslat(hata)) << d.ad;
    EXPECT_EQ(hata, kOyunYok) << d.ad;
    EXPECT_TRUE(yama_->guncel.load()) << d.ad << ": the flag stays";
  }
  EXPECT_FALSE(fs::exists(klasor_ / "istemci_cikti.txt"));
  EXPECT_FALSE(fs::exists(klasor_ / "bin" / "istemci_cikti.txt"));
}

TEST_F(OyunTest, DogrulamadanSonraDegisenIstemciBaslatilmaz) {
  const fs::path yol = klasor_ / "Kovrax_Release.exe";
  struct Durum {
    const char* ad;
    void (*boz)(const fs::path& yol, Yama& yama);
  };
  const Durum durumlar[] = {
      {"modified", [](const fs::path& y, Yama&) { test::dosya_yaz(y, "baska bir istemci"); }},
      {"one byte appended",
       [](const fs::path& y, Yama&) { test::dosya_yaz(y, test::dosya_icerigi(y) + "x"); }},
      {"deleted", [](const fs::path& y, Yama&) { fs::remove(y); }},
      {"a folder in its place",
       [](const fs::path& y, Yama&) {
         fs::remove(y);
         fs::create_directory(y);
       }},
#ifndef _WIN32
      {"a link in its place",
       [](const fs::path& y, Yama&) {
         fs::rename(y, y.parent_path() / "gercek.exe");
         fs::create_symlink(y.parent_path() / "gercek.exe", y);
       }},
#endif
      {"stop requested (window closing)", [](const fs::path&, Yama& y) { y.durdur = true; }},
  };
  for (const Durum& d : durumlar) {
    SetUp();
    const Dosya istemci = istemci_kur();
    yama_->dosyalar = {giris("veri/a.txt", "A"), istemci};
    yama_->guncel = true;
    d.boz(yol, *yama_);

    std::u16string hata;
    EXPECT_FALSE(yama_->oyunu_baslat(hata)) << d.ad;
    EXPECT_EQ(hata, kDegismis) << d.ad;
    EXPECT_FALSE(yama_->guncel.load()) << d.ad << ": cleared";

    // Until a new run ends up to date, every try is refused at the gate, even
    // with the file put right again.
    fs::remove_all(yol);
    istemci_kur();
    hata.clear();
    EXPECT_FALSE(yama_->oyunu_baslat(hata)) << d.ad;
    EXPECT_EQ(hata, kDogrulanmadi) << d.ad;
    EXPECT_FALSE(fs::exists(klasor_ / "istemci_cikti.txt")) << d.ad;
  }
}

// The client swapped for something else between its re-check and its start:
// what starts is still the verified file. POSIX starts it from the open
// descriptor (the name meanwhile holds another file); Windows holds it open
// without delete sharing, so it cannot be replaced at all.
TEST_F(OyunTest, DogrulananIstemciBaslar) {
  const fs::path yol = klasor_ / "Kovrax_Release.exe";
  const fs::path sahte = klasor_ / "sahte.exe";
  bool degisti = false;
  YamaSecenekleri secenek;
  secenek.baslatma_kancasi = [&] {
    test::dosya_yaz(sahte, "bu bir program degil\n");
    std::error_code ec;
    fs::permissions(sahte, fs::perms::owner_all, fs::perm_options::replace, ec);
    fs::rename(sahte, yol, ec);
    degisti = !ec;
  };
  yama_ = std::make_unique<Yama>(
      test::u16(klasor_), test::u16(klasor_ / "QorvanLauncher.exe"), [](const std::string&) {},
      &secenek);
  yama_->dosyalar = {istemci_kur()};
  yama_->guncel = true;
  std::u16string hata;
  EXPECT_TRUE(yama_->oyunu_baslat(hata)) << daralt(hata);
  EXPECT_NE(rapor_bekle(), "") << "the verified client did not start";
  EXPECT_EQ(degisti, platform::ayirici() == u'/') << "replaced while held";
}

TEST_F(OyunTest, HarfleriFarkliIkiGiristenSonrakiGecerli) {
  const Dosya dogru = istemci_kur();
  const Dosya eski = giris("KOVRAX_RELEASE.EXE", "baska govde");

  // The matching entry first, another spelling last: the last one decides,
  // so the re-check fails.
  yama_->dosyalar = {dogru, eski};
  yama_->guncel = true;
  std::u16string hata;
  EXPECT_FALSE(yama_->oyunu_baslat(hata));
  EXPECT_EQ(hata, kDegismis);

  yama_->dosyalar = {eski, dogru};
  yama_->guncel = true;
  hata.clear();
  EXPECT_TRUE(yama_->oyunu_baslat(hata));
  EXPECT_NE(rapor_bekle(), "");
}

TEST_F(OyunTest, IstemciArgumansizOyunKlasorundeBaslar) {
  yama_->dosyalar = {giris("veri/a.txt", "A"), istemci_kur()};
  yama_->guncel = true;
  std::u16string hata = u"dokunulmadi";
  ASSERT_TRUE(yama_->oyunu_baslat(hata));
  EXPECT_EQ(hata, u"dokunulmadi");
  EXPECT_TRUE(yama_->guncel.load());

  const std::string rapor = rapor_bekle();
  ASSERT_NE(rapor, "") << "the client did not start";
  const std::string klasor = klasor_.string();
  EXPECT_NE(rapor.find("argc=1\n"), std::string::npos) << rapor;
  EXPECT_NE(rapor.find("cwd=" + klasor + "\n"), std::string::npos) << rapor;
#ifdef _WIN32
  // The whole command line is the quoted path of the built-in name.
  EXPECT_NE(rapor.find("komut=\"" + klasor + "\\Kovrax_Release.exe\"\n"), std::string::npos)
      << rapor;
#else
  EXPECT_NE(rapor.find("arg0=" + klasor + "/Kovrax_Release.exe\n"), std::string::npos) << rapor;
#endif
  const std::string log = gunluk();
  EXPECT_NE(log.find(" oyun baslatildi\r\n"), std::string::npos) << log;
}

TEST_F(OyunTest, BaslatilamayanIstemcininKoduGosterilir) {
  // Passes the re-check, but is no program.
  const std::string govde = "bu bir program degil\n";
  test::dosya_yaz(klasor_ / "Kovrax_Release.exe", govde);
#ifdef _WIN32
  const std::u16string kod = u"193";  // ERROR_BAD_EXE_FORMAT
#else
  fs::permissions(klasor_ / "Kovrax_Release.exe", fs::perms::owner_all, fs::perm_options::replace);
  const std::u16string kod = u"8";  // ENOEXEC
#endif
  yama_->dosyalar = {giris("Kovrax_Release.exe", govde)};
  yama_->guncel = true;
  std::u16string hata;
  EXPECT_FALSE(yama_->oyunu_baslat(hata));
  EXPECT_EQ(hata, u"Oyun başlatılamadı (kod " + kod + u")");
  EXPECT_TRUE(yama_->guncel.load()) << "a failed start keeps the flag";
  EXPECT_EQ(gunluk().find("oyun baslatildi"), std::string::npos);
}

}  // namespace
}  // namespace kv
