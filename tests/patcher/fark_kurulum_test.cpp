// Applying one patch to an old file, the patch coming from a fake fetcher:
// the right patch rebuilds the body, and every patch that is not what its
// list says ends as a wrong hint, never as a body built; an old file cut
// short under its mapping fails the build, not the process; the
// process-wide memory budget makes applications wait their turn, refuses
// one larger than itself, and a stop ends a wait.
#include "patcher/fark_kurulum.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "destek.hpp"
#include "patcher/is_baslat.hpp"
#include "release/fark.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using T = KurulumSonucu::Tur;

struct Uygulama {
  std::string cikti;
  size_t cagri = 0;  // fetches asked for
  KurulumSonucu sonuc;
};

// Applies what the fake server serves (`sunulan`, or `ag` on failure) to the
// old file `eski`, the list claiming `girdi`.
Uygulama uygula(
    const std::string& eski, const FarkGirdisi& girdi, uint64_t yeni_boyut,
    const std::string& sunulan, Ag::Sonuc ag = Ag::Sonuc::tamam, FarkBellegi* bellek = nullptr,
    const SurdurFn& surdur = [] { return true; },
    const std::function<void(const fs::path&)>& ilk_bloktan_sonra = nullptr,
    size_t parca_boyu = 5003) {
  const fs::path klasor = test::yeni_klasor();
  const fs::path yol = klasor / "eski.bin";
  test::dosya_yaz(yol, eski);
  platform::AcikDosya f = platform::ac(test::u16(yol), platform::Acilis::okuma_sirali);
  EXPECT_TRUE(f.acik());
  platform::AcikDosya hedef =
      platform::ac(test::u16(klasor / "yeni.bin"), platform::Acilis::okuma_yazma);
  EXPECT_TRUE(hedef.acik());
  FarkBellegi yerel(FARK_BELLEK_BUTCESI);
  Uygulama u;
  u.sonuc = farkla_kur(
      f, eski.size(), girdi, hedef, yeni_boyut,
      [&](const ParcaFn& parca, std::u16string& hata) {
        ++u.cagri;
        if (ag != Ag::Sonuc::tamam) {
          hata = u"sunucu yanit vermedi";
          return ag;
        }
        for (size_t i = 0; i < sunulan.size(); i += parca_boyu) {
          const size_t k = std::min<size_t>(parca_boyu, sunulan.size() - i);
          if (!parca(reinterpret_cast<const unsigned char*>(sunulan.data() + i), k)) {
            return Ag::Sonuc::durduruldu;
          }
          if (i == 0 && ilk_bloktan_sonra) ilk_bloktan_sonra(yol);
        }
        return Ag::Sonuc::tamam;
      },
      [&](const unsigned char* v, size_t n) {
        u.cikti.append(reinterpret_cast<const char*>(v), n);
        return true;
      },
      surdur, bellek ? *bellek : yerel);
  return u;
}

FarkGirdisi girdisi(const std::string& eski, const std::string& fark) {
  return {ozet_metni(eski), eski.size(), ozet_metni(fark), fark.size()};
}

TEST(FarkKurulum, DogruVeYanlisFarklar) {
  // An old file with room for the edits to be found in it, as in a pack.
  const std::string eski = test::rastgele_baytlar(300000, 1) + std::string(100000, 'a') +
                           test::rastgele_baytlar(200000, 2);
  std::string yeni = eski;
  yeni.replace(1000, 500, test::rastgele_baytlar(500, 3));
  yeni.insert(350000, test::rastgele_baytlar(7000, 4));
  std::string fark, hata;
  ASSERT_TRUE(fark_yap(eski, yeni, 19, 0, fark, hata)) << hata;
  ASSERT_LT(fark.size(), 20000u);

  std::string bozuk = fark;
  bozuk[fark.size() / 2] ^= 0x55;
  std::string baska_eski = eski;
  baska_eski[2000] ^= 1;
  const FarkGirdisi dogru = girdisi(eski, fark);
  FarkGirdisi yanlis_ozet = dogru;
  yanlis_ozet.fark_ozet = ozet_metni("baska");
  FarkGirdisi uzun_liste = dogru;
  uzun_liste.fark_boyut += 1;

  struct Durum {
    const char* ad;
    std::string eski;
    FarkGirdisi girdi;
    uint64_t yeni_boyut;
    std::string sunulan;
    Ag::Sonuc ag;
    T tur;
    const char* neden;
  };
  const std::vector<Durum> durumlar = {
      {"dogru", eski, dogru, yeni.size(), fark, Ag::Sonuc::tamam, T::tamam, ""},
      {"baska_eski_dosya", baska_eski, dogru, yeni.size(), fark, Ag::Sonuc::tamam, T::ipucu_yanlis,
       "fark cozulemedi"},
      {"bozuk_cerceve", eski, girdisi(eski, bozuk), yeni.size(), bozuk, Ag::Sonuc::tamam,
       T::ipucu_yanlis, "fark"},
      {"yanlis_ozet", eski, yanlis_ozet, yeni.size(), fark, Ag::Sonuc::tamam, T::ipucu_yanlis,
       "fark ozeti tutmuyor"},
      {"listelenenden_uzun", eski, dogru, yeni.size(), fark + "x", Ag::Sonuc::tamam,
       T::ipucu_yanlis, "fark listelenenden uzun geldi"},
      {"eksik_gelen", eski, uzun_liste, yeni.size(), fark, Ag::Sonuc::tamam, T::ipucu_yanlis,
       "fark eksik geldi"},
      {"baska_boyutta_yeni", eski, dogru, yeni.size() + 1, fark, Ag::Sonuc::tamam, T::ipucu_yanlis,
       "fark baska boyutta"},
      {"eski_boyutu_tutmuyor", eski + "z", dogru, yeni.size(), fark, Ag::Sonuc::tamam,
       T::ipucu_yanlis, "fark baska bir eski dosyanin"},
      {"cok_buyuk", eski, dogru, FARK_EN_BUYUK + 1, fark, Ag::Sonuc::tamam, T::ipucu_yanlis,
       "fark icin dosya cok buyuk"},
      {"ag_hatasi", eski, dogru, yeni.size(), fark, Ag::Sonuc::sunucu_hatasi, T::ag_hatasi, ""},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const Uygulama u = uygula(d.eski, d.girdi, d.yeni_boyut, d.sunulan, d.ag);
    EXPECT_EQ(u.sonuc.tur, d.tur) << u.sonuc.neden;
    EXPECT_EQ(u.sonuc.neden.rfind(d.neden, 0), 0u) << u.sonuc.neden;
    EXPECT_EQ(u.sonuc.kopyalanan, u.cikti.size());
    if (d.tur == T::tamam) {
      EXPECT_TRUE(u.cikti == yeni);
      EXPECT_EQ(u.sonuc.indirilen, fark.size());
    }
    if (d.tur == T::ag_hatasi) {
      EXPECT_EQ(u.sonuc.ag_sonucu, Ag::Sonuc::sunucu_hatasi);
      EXPECT_EQ(u.sonuc.ag_metni, u"sunucu yanit vermedi");
    }
  }
}

// Another process cuts the old file short while the patch is applied: where
// the system lets it (POSIX; Windows refuses to shrink a mapped file), the
// build fails with its reason instead of the process dying of the fault.
TEST(FarkKurulum, EskiDosyaKisalirsaKurulumDuser) {
  const std::string eski = test::rastgele_baytlar(2 << 20, 11);
  std::string yeni = eski;
  for (size_t i = 0; i < yeni.size(); i += 8192) yeni[i] ^= 0x5A;
  std::string fark, hata;
  ASSERT_TRUE(fark_yap(eski, yeni, 3, 0, fark, hata)) << hata;
  ASSERT_GT(fark.size(), 4 * 64u);
  bool kisaldi = false;
  const Uygulama u = uygula(eski, girdisi(eski, fark), yeni.size(), fark, Ag::Sonuc::tamam,
                            nullptr, [] { return true; }, [&](const fs::path& yol) {
                              std::error_code ec;
                              fs::resize_file(yol, 0, ec);
                              kisaldi = !ec;
                            }, 64);
  if (kisaldi) {
    EXPECT_EQ(u.sonuc.tur, T::kaynak_yetmedi) << u.sonuc.neden;
    EXPECT_EQ(u.sonuc.neden, "fark uygulanirken eslenen dosya kisaldi ya da disk doldu");
  } else {
    EXPECT_EQ(u.sonuc.tur, T::tamam) << u.sonuc.neden;
    EXPECT_TRUE(u.cikti == yeni);
  }
}

// The output's pages are brought in ahead of the decoder by threads of
// their own: the file comes out the same with all of them, with one, and
// with none to be had; and a target cut short under them (where the system
// lets another handle do that) fails the build with its reason, whichever
// thread meets the missing pages first.
TEST(FarkKurulum, OnYuklemeIsParcacikliVeIsParcaciksiz) {
  const std::string eski = test::rastgele_baytlar(6 << 20, 12);
  std::string yeni = eski;
  for (size_t i = 0; i < yeni.size(); i += 8192) yeni[i] ^= 0x5A;
  std::string fark, hata;
  ASSERT_TRUE(fark_yap(eski, yeni, 3, 0, fark, hata)) << hata;
  for (const int izin : {-1, 0, 1}) {
    for (const bool kes : {false, true}) {
      SCOPED_TRACE(testing::Message() << "izin " << izin << (kes ? ", hedef kesildi" : ""));
      bool kesildi = false;
      is_baslatma_siniri(izin);
      const Uygulama u = uygula(
          eski, girdisi(eski, fark), yeni.size(), fark, Ag::Sonuc::tamam, nullptr,
          [] { return true; },
          [&](const fs::path& yol) {
            if (!kes) return;
            std::error_code ec;
            fs::resize_file(yol.parent_path() / "yeni.bin", 0, ec);
            kesildi = !ec;
          },
          256);
      is_baslatma_siniri(-1);
      if (kesildi) {
        EXPECT_EQ(u.sonuc.tur, T::kaynak_yetmedi) << u.sonuc.neden;
        EXPECT_EQ(u.sonuc.neden.rfind("fark uygulanirken", 0), 0u) << u.sonuc.neden;
      } else {
        EXPECT_EQ(u.sonuc.tur, T::tamam) << u.sonuc.neden;
        EXPECT_TRUE(u.cikti == yeni);
      }
    }
  }
}

TEST(FarkKurulum, Butce) {
  struct Durum {
    const char* ad;
    bool bilinen;
    uint64_t kullanilabilir;
    uint64_t butce;
  };
  const Durum durumlar[] = {
      {"bilinmiyor", false, 0, FARK_BELLEK_BUTCESI},
      {"bol", true, 16ull << 30, FARK_BELLEK_BUTCESI},
      {"az", true, 2ull << 30, 512ull << 20},
      {"hic", true, 0, 0},
  };
  for (const Durum& d : durumlar) {
    EXPECT_EQ(fark_butcesi(d.bilinen, d.kullanilabilir), d.butce) << d.ad;
  }
  // A share the budget cannot hold is refused with its reason, nothing
  // fetched: the caller goes on to the chunks.
  const std::string eski = test::rastgele_baytlar(1000, 5);
  FarkBellegi kucuk(fark_bellek_payi(eski.size(), 1000) - 1);
  const Uygulama u = uygula(eski, girdisi(eski, "x"), 1000, "x", Ag::Sonuc::tamam, &kucuk);
  EXPECT_EQ(u.sonuc.tur, T::kaynak_yetmedi);
  EXPECT_EQ(u.sonuc.neden.rfind("fark icin bellek yetmedi", 0), 0u) << u.sonuc.neden;
  EXPECT_EQ(u.cagri, 0u);
  EXPECT_EQ(kucuk.tutulan(), 0u);
}

TEST(FarkKurulum, BellekSirayla) {
  using A = FarkBellegi::Alim;
  FarkBellegi b(100);
  const SurdurFn hep = [] { return true; };
  ASSERT_EQ(b.al(60, hep), A::alindi);

  // 60 more does not fit beside 60: it waits until the first is given back.
  std::atomic<bool> ikinci{false};
  std::thread t([&] {
    EXPECT_EQ(b.al(60, hep), A::alindi);
    ikinci = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(ikinci.load());
  b.birak(60);
  t.join();
  EXPECT_TRUE(ikinci.load());
  EXPECT_EQ(b.tutulan(), 60u);
  b.birak(60);

  // One larger than the budget is refused at once, even with nothing held.
  EXPECT_EQ(b.al(150, hep), A::sigmaz);
  EXPECT_EQ(b.tutulan(), 0u);
  // A smaller budget set meanwhile holds for what is asked from then on.
  b.butce_ayarla(50);
  EXPECT_EQ(b.al(60, hep), A::sigmaz);
  EXPECT_EQ(b.al(50, hep), A::alindi);
  b.birak(50);
}

// A stop ends a wait with nothing held, and the turn passes on to those
// behind the one that gave up.
TEST(FarkKurulum, BekleyenDurur) {
  FarkBellegi b(100);
  const SurdurFn hep = [] { return true; };
  using A = FarkBellegi::Alim;
  ASSERT_EQ(b.al(100, hep), A::alindi);
  std::atomic<bool> dur{false};
  std::atomic<int> sonuc{-1};
  std::thread vazgecen(
      [&] { sonuc = b.al(50, [&] { return !dur.load(); }) == A::durdu ? 0 : 1; });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::atomic<bool> arkadaki{false};
  std::thread t([&] {
    EXPECT_EQ(b.al(50, hep), A::alindi);
    arkadaki = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  dur = true;
  vazgecen.join();
  EXPECT_EQ(sonuc.load(), 0);
  b.birak(100);
  t.join();
  EXPECT_TRUE(arkadaki.load());
  EXPECT_EQ(b.tutulan(), 50u);
  b.birak(50);

  // An application waiting for memory and told to stop fetches nothing.
  const std::string eski = test::rastgele_baytlar(1000, 5);
  FarkBellegi dolu(fark_bellek_payi(1000, 1000));
  ASSERT_EQ(dolu.al(fark_bellek_payi(1000, 1000), hep), A::alindi);
  const Uygulama u =
      uygula(eski, girdisi(eski, "x"), 1000, "x", Ag::Sonuc::tamam, &dolu, [] { return false; });
  EXPECT_EQ(u.sonuc.tur, T::durduruldu);
  EXPECT_EQ(u.cagri, 0u);
  EXPECT_EQ(dolu.tutulan(), fark_bellek_payi(1000, 1000));
}

}  // namespace
}  // namespace kv
