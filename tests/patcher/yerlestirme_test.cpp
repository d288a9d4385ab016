// The commit stage seen from outside: a verified file that cannot be renamed
// into place ends the run with the text a single download gives, after every
// file before it is in place and logged, and with nothing after it logged or
// in place, however many files had been handed over behind it. The rename is
// refused by a file bound over the target (Linux, inside the private mount
// namespace: a mount point cannot be renamed over) or by a handle held
// without sharing (Windows, the game still running).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ayarlar.hpp"
#include "guncelle_ortami.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#endif

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::govde;
using Agac = std::map<std::string, std::string>;

// Keeps the file at `yol` from being replaced while it lives.
class Tutucu {
 public:
  Tutucu(const fs::path& yol, const fs::path& kaynak) {
#ifdef _WIN32
    (void)kaynak;
    h_ = CreateFileW(yol.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
    tutuyor_ = h_ != INVALID_HANDLE_VALUE;
#else
    yol_ = yol;
    tutuyor_ = ::mount(kaynak.c_str(), yol.c_str(), nullptr, MS_BIND, nullptr) == 0;
#endif
  }
  ~Tutucu() { birak(); }
  bool tutuyor() const { return tutuyor_; }
  void birak() {
    if (!tutuyor_) return;
    tutuyor_ = false;
#ifdef _WIN32
    CloseHandle(h_);
#else
    ::umount2(yol_.c_str(), MNT_DETACH);
#endif
  }

 private:
  bool tutuyor_ = false;
#ifdef _WIN32
  HANDLE h_ = INVALID_HANDLE_VALUE;
#else
  fs::path yol_;
#endif
};

TEST(OzelBaglama, YerineKonamayanDosyaKuyruktakileriDurdurur) {
#ifndef _WIN32
  if (test::ortam_yolu("KV_OZEL_BAGLAMA").empty())
    GTEST_SKIP()
        << "runs only inside the private mount namespace (a bind mount refuses the rename)";
#endif
  struct {
    const char* ad;
    size_t adet;     // files in the release, all changed
    size_t tutulan;  // the one whose rename is refused
    size_t boyut;
  } durumlar[] = {
      {"ikincisi", 4, 1, 50000},
      // Small files: many are handed over behind the refused one.
      {"kuyrukta", 60, 5, 3000},
      {"sonuncusu", 5, 4, 20000},
  };
  for (const auto& c : durumlar) {
    test::GuncelleOrtami o;
    test::Yayin r1, r2;
    r1.sira = 1;
    r2.sira = 2;
    r2.surum = "2.0.0";
    for (size_t i = 0; i < c.adet; ++i) {
      const std::string yol = "veri/k" + std::to_string(i % 3) + "/d" + std::to_string(i) + ".bin";
      r1.dosyalar.push_back({yol, govde(c.boyut, static_cast<unsigned>(i))});
      r2.dosyalar.push_back({yol, govde(c.boyut, static_cast<unsigned>(1000 + i))});
    }
    o.yayin->yayinla(r1);
    ASSERT_EQ(o.yeni_yama().guncelle(), 0) << c.ad;
    o.yayin->yayinla(r2);
    const std::string tutulan = r2.dosyalar[c.tutulan].yol;
    const fs::path kopya = o.kum / "kopya.bin";
    test::dosya_yaz(kopya, r1.dosyalar[c.tutulan].icerik);
    Tutucu tutucu(o.oyun / tutulan, kopya);
    ASSERT_TRUE(tutucu.tutuyor()) << c.ad;

    EXPECT_EQ(o.yeni_yama().guncelle(), 1) << c.ad;
    const std::string metin = "Dosya yerine konamadı: " + tutulan + " (oyun açık olabilir)";
    EXPECT_EQ(o.durumlar().back().asama, "hata") << c.ad;
    EXPECT_EQ(o.durumlar().back().mesaj, metin) << c.ad;
    // The log: the files before it, in order, and then the error.
    std::vector<std::string> beklenen = {"basladi; launcher " +
                                         std::string(ayarlar::LAUNCHER_SURUMU)};
    for (size_t i = 0; i < c.tutulan; ++i) beklenen.push_back("indirildi: " + r2.dosyalar[i].yol);
    beklenen.push_back("HATA: " + metin);
    std::vector<std::string> satirlar = o.satirlar();
    const std::vector<std::string> son(satirlar.end() - static_cast<long>(beklenen.size()),
                                       satirlar.end());
    EXPECT_EQ(son, beklenen) << c.ad;
    tutucu.birak();

    // The files before it are the new ones, the rest the old ones; besides,
    // only complete temporaries of the refused file and of files after it.
    for (size_t i = 0; i < c.adet; ++i) {
      const std::string& yol = r2.dosyalar[i].yol;
      const std::string& beklenen_icerik =
          i < c.tutulan ? r2.dosyalar[i].icerik : r1.dosyalar[i].icerik;
      EXPECT_EQ(test::dosya_icerigi(o.oyun / yol), beklenen_icerik) << c.ad << ": " << yol;
    }
    for (const auto& [yol, icerik] : test::oyun_dosyalari(o.oyun)) {
      if (!yol.ends_with(".yeni")) continue;
      const std::string hedef = yol.substr(0, yol.size() - 5);
      size_t i = 0;
      while (i < c.adet && r2.dosyalar[i].yol != hedef) ++i;
      ASSERT_LT(i, c.adet) << c.ad << ": " << yol;
      EXPECT_GE(i, c.tutulan) << c.ad << ": " << yol;
      EXPECT_EQ(r2.dosyalar[i].icerik.compare(0, icerik.size(), icerik), 0) << c.ad << ": " << yol;
    }
    EXPECT_EQ(test::dosya_icerigi(o.oyun / (tutulan + ".yeni")), r2.dosyalar[c.tutulan].icerik)
        << c.ad;
    EXPECT_EQ(test::dosya_icerigi(o.oyun / ".yama_durum"), test::durum_metni(r1)) << c.ad;

    // The next run puts the refused file in place without fetching it again.
    const size_t istek = o.govde_istekleri(r2.dosyalar[c.tutulan].icerik).size();
    EXPECT_EQ(o.yeni_yama().guncelle(), 0) << c.ad;
    EXPECT_EQ(o.govde_istekleri(r2.dosyalar[c.tutulan].icerik).size(), istek) << c.ad;
    EXPECT_EQ(test::oyun_dosyalari(o.oyun), test::yayin_agaci(r2)) << c.ad;
  }
}

}  // namespace
}  // namespace kv
