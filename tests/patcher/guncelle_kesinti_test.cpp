// Whole update runs that are stopped, paused, or meet a folder they may not
// write.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "guncelle_ortami.hpp"
#include "patcher/yama.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::govde;
using namespace std::chrono_literals;

test::Yayin surum(uint64_t sira, unsigned tohum) {
  test::Yayin y;
  y.surum = std::to_string(sira) + ".0";
  y.sira = sira;
  y.dosyalar = {{"a.bin", govde(3000, tohum)},
                {"b.bin", govde(500000, tohum + 1)},
                {"c.bin", govde(1500000, 99)}};
  return y;
}

size_t boyut(const fs::path& p) {
  std::error_code ec;
  auto n = fs::file_size(p, ec);
  return ec ? 0 : static_cast<size_t>(n);
}

// A stop ends the run with 2 wherever it is seen: no final status, the state
// file as it was, `guncel` false.
TEST(GuncelleKesinti, Durdurma) {
  struct {
    const char* ad;
    const char* kurallar;
    // Sets the stop from the status sink, given the message.
    std::function<bool(const test::Durum&)> ilette;
    // Or from another thread, once this holds of the game folder.
    std::function<bool(const fs::path&)> klasorde;
    unsigned eszamanli = 0;  // downloads in flight; 0: as the suite runs
  } durumlar[] = {
      {"denetimde", "", [](const test::Durum& d) { return d.asama == "denetim" && d.i == 3; }, {}},
      // b.bin's statuses with bytes moved: one file at a time only, as with
      // several in flight b.bin may be done before the run names it
      // (IndirmeHavuzu.DurdurmaHepsiniKeser stops those).
      {"aktarimda",
       "",
       [](const test::Durum& d) {
         return d.asama == "indirme" && d.dosya == "b.bin" && d.yuzde > 0;
       },
       {},
       1},
      // The body is cut after 3000 bytes; the run then waits a second.
      {"beklemede",
       "kes=3000",
       {},
       [](const fs::path& k) { return boyut(k / "b.bin.yeni") == 3000; }},
  };
  for (const auto& c : durumlar) {
    test::GuncelleOrtami o;
    o.secenek.bekleme_adimi_ms = 100;
    const test::Yayin r1 = surum(1, 1), r2 = surum(2, 10);
    o.yayin->yayinla(r1);
    ASSERT_EQ(o.yeni_yama().guncelle(), 0) << c.ad;
    o.yayin->yayinla(r2);
    o.iletileri_sil();

    if (c.eszamanli != 0) o.secenek.eszamanli_indirme = c.eszamanli;
    Yama& y = o.yeni_yama(c.kurallar);
    if (c.ilette)
      o.ileti_kancasi = [&](const std::string& m) {
        if (c.ilette(test::durum_coz(m))) y.durdur.exchange(true);
      };
    std::thread izleyici([&] {
      if (!c.klasorde) return;
      while (!c.klasorde(o.oyun)) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(300ms);
      y.durdur.exchange(true);
    });
    EXPECT_EQ(y.guncelle(), 2) << c.ad;
    izleyici.join();

    EXPECT_FALSE(y.guncel.load()) << c.ad;
    for (const auto& d : o.durumlar())
      EXPECT_TRUE(d.asama != "guncel" && d.asama != "hata") << c.ad << ": " << d.ham;
    EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r1)) << c.ad;
    for (const auto& s : o.son_calisma())
      EXPECT_TRUE(s.rfind("HATA", 0) != 0 && s.rfind("guncel:", 0) != 0) << c.ad << ": " << s;
    // Nothing but whole files of either release, and partial downloads.
    for (const auto& [yol, icerik] : test::oyun_dosyalari(o.oyun)) {
      const bool eski = test::yayin_agaci(r1)[yol] == icerik;
      const bool yeni = test::yayin_agaci(r2)[yol] == icerik;
      const bool gecici = yol.size() > 5 && yol.substr(yol.size() - 5) == ".yeni";
      EXPECT_TRUE(eski || yeni || gecici) << c.ad << ": " << yol;
    }
    if (c.klasorde) {
      EXPECT_EQ(o.govde_istekleri(r2.dosyalar[1].icerik).size(), 1u) << c.ad;
    }

    // The next run picks up where this one stopped.
    o.ileti_kancasi = nullptr;
    EXPECT_EQ(o.yeni_yama().guncelle(), 0) << c.ad;
    EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r2)) << c.ad;
  }
}

TEST(GuncelleKesinti, DuraklatmaIlerlemeyiTutar) {
  test::GuncelleOrtami o;
  // c.bin's second message comes after its first block only one file at a
  // time; DuraklatmaHepsiniTutar pauses several in flight.
  o.secenek.eszamanli_indirme = 1;
  const test::Yayin r = surum(1, 20);
  o.yayin->yayinla(r);
  Yama& y = o.yeni_yama();
  // Paused after c.bin's first block (its second message).
  int c_iletileri = 0;
  o.ileti_kancasi = [&](const std::string& m) {
    const test::Durum d = test::durum_coz(m);
    if (d.asama == "indirme" && d.dosya == "c.bin" && ++c_iletileri == 2) y.duraklat.exchange(true);
  };
  int sonuc = -1;
  std::thread isci([&] { sonuc = y.guncelle(); });
  while (!y.duraklat.load()) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(200ms);
  const int iletiler = o.ileti_sayisi.load();
  const size_t yazilan = boyut(o.oyun / "c.bin.yeni");
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(o.ileti_sayisi.load(), iletiler) << "progress moved while paused";
  EXPECT_EQ(boyut(o.oyun / "c.bin.yeni"), yazilan);
  EXPECT_GT(yazilan, 0u);
  EXPECT_LT(yazilan, r.dosyalar[2].icerik.size());
  y.duraklat.exchange(false);
  isci.join();
  EXPECT_EQ(sonuc, 0);
  EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r));
  EXPECT_EQ(o.durumlar().back().asama, "guncel");
}

// A partial download of gigabytes is read back before it is resumed: a stop
// during that read ends the run at once and keeps the partial file. The
// entry is 4 GiB by its manifest line alone, and the partial file is sparse:
// nothing of it is ever fetched.
TEST(GuncelleKesinti, DurdurmaGeriOkumayiKeser) {
  test::GuncelleOrtami o;
  test::Yayin y;
  y.dosyalar = {{"a.bin", "a"}};
  std::string metin = test::YayinKurucu::bildirim_metni(y);
  metin += "dosya " + std::string(64, 'e') + " 4294967296 b.bin\n";
  o.yayin->govde_yaz("a");
  const test::BildirimBilgisi bilgi = o.yayin->bildirim_yaz(metin);
  o.yayin->isaretci_yaz(o.yayin->imzala(test::YayinKurucu::isaretci_govdesi(y, bilgi)));
  const fs::path yarim = o.oyun / "b.bin.yeni";
  const uintmax_t yarim_boyut = (uintmax_t{4} << 30) - 1;
  test::dosya_yaz(yarim, "");
  fs::resize_file(yarim, yarim_boyut);
  o.secenek.eszamanli_indirme = 1;
  Yama& y_ = o.yeni_yama();
  std::atomic<bool> indiriyor{false};
  o.ileti_kancasi = [&](const std::string& m) {
    if (test::durum_coz(m).dosya == "b.bin") indiriyor.exchange(true);
  };
  int sonuc = -1;
  std::chrono::steady_clock::time_point bitis;
  std::thread isci([&] {
    sonuc = y_.guncelle();
    bitis = std::chrono::steady_clock::now();
  });
  const auto son = std::chrono::steady_clock::now() + 30s;
  while (!indiriyor.load() && std::chrono::steady_clock::now() < son)
    std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(300ms);
  const auto durduruldu = std::chrono::steady_clock::now();
  y_.durdur.exchange(true);
  isci.join();
  EXPECT_TRUE(indiriyor.load());
  EXPECT_EQ(sonuc, 2);
  // Reading 4 GiB back takes seconds on any disk.
  EXPECT_LT(bitis - durduruldu, 1s);
  EXPECT_EQ(boyut(yarim), yarim_boyut);
  EXPECT_TRUE(test::istekler(o.sunucu_klasoru + "/dosya/ee/").empty()) << "no request for it";
}

// Cases run by CTest again in a private mount namespace, where
// KV_OZEL_BAGLAMA/salt_okunur is a read-only folder holding "hedef" = "eski\n".
TEST(OzelBaglama, SaltOkunurOyunKlasoru) {
  const fs::path ozel = test::ortam_yolu("KV_OZEL_BAGLAMA");
  if (ozel.empty()) GTEST_SKIP() << "runs only inside the private mount namespace";
  const fs::path k = ozel / "salt_okunur";
  struct {
    const char* ad;
    test::YayinDosyasi dosya;
    std::string hata;
  } durumlar[] = {
      {"indirme",
       {"hedef", "yeni\n"},
       "Dosya yazılamıyor: hedef (oyun açık olabilir ya da klasöre yazma izni yok)"},
      {"klasor_olusturma",
       {"alt/x", "x"},
       "Kurulum klasöründe beklenmeyen bağlantı ya da klasör: alt/x"},
      {"durum_dosyasi", {"hedef", "eski\n"}, "Durum dosyası yazılamadı (klasöre yazma izni yok)"},
  };
  for (const auto& c : durumlar) {
    test::GuncelleOrtami o(k);
    test::Yayin r;
    r.dosyalar = {c.dosya};
    o.yayin->yayinla(r);
    EXPECT_EQ(o.yeni_yama().guncelle(), 1) << c.ad;
    EXPECT_EQ(o.durumlar().back().asama, "hata") << c.ad;
    EXPECT_EQ(o.durumlar().back().mesaj, c.hata) << c.ad;
    EXPECT_EQ(test::agac(k), (std::map<std::string, std::string>{{"hedef", "eski\n"}})) << c.ad;
  }
}

}  // namespace
}  // namespace kv
