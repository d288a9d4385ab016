// kv-yayin hazirla: a signed release of a game folder.
//
// Order of writing, so that a tree copied to the server in the same order
// never names content that is not there: bodies and their hints (chunk
// indexes, patches, patch lists), then the manifest, then the pointer. Everything is checked before
// the first byte is written, and the pointer is replaced by one rename at the very end, so a
// failure anywhere leaves the previous release served.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "common/ayarlar.hpp"
#include "common/metin.hpp"
#include "patcher/yollar.hpp"
#include "release/bildirim.hpp"
#include "release/imzala.hpp"
#include "release/isaretci.hpp"
#include "release/ozet.hpp"
#include "report/durum.hpp"
#include "yayin/agac.hpp"
#include "yayin/anahtar_ara.hpp"
#include "yayin/bicim.hpp"
#include "yayin/degisiklik.hpp"
#include "yayin/gosterge.hpp"
#include "yayin/ipucu.hpp"
#include "yayin/tara.hpp"
#include "yayin/yayin.hpp"

namespace kv::yayin {

namespace {

constexpr uint64_t kEnBuyukSira = 9999999999ULL;
constexpr uint64_t kIsaretciSiniri = 4096;
constexpr uint64_t kBildirimSiniri = 16777216;

std::string simdi_utc() {
  std::time_t t = std::time(nullptr);
  char metin[32] = {};
  std::strftime(metin, sizeof metin, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
  return metin;
}

std::string sayi(uint64_t n) { return std::to_string(n); }

bool icinde(const fs::path& ust, const fs::path& alt) {
  auto u = ust.begin(), a = alt.begin();
  for (; u != ust.end(); ++u, ++a) {
    if (a == alt.end() || *u != *a) return false;
  }
  return true;
}

fs::path kanonik(const fs::path& p) {
  std::error_code ec;
  fs::path k = fs::weakly_canonical(fs::absolute(p, ec), ec);
  return ec ? fs::absolute(p, ec).lexically_normal() : k;
}

// The version, time and number as the launcher's own parsers see them.
bool secenekleri_denetle(const HazirlaSecenekleri& s, Rapor& r) {
  bool tamam = true;
  Bildirim b;
  std::string hata;
  if (!bildirim_coz(bildirim_metni(ayarlar::PLATFORM, s.surum, {}), ayarlar::PLATFORM, b, hata)) {
    r.hatalar.push_back("--surum '" + gorunur(s.surum) +
                        "' geçersiz: 1-24 karakter; ilki harf ya da rakam, diğerleri harf, rakam, "
                        "'.', '_' ya da '-'");
    tamam = false;
  }
  if (!s.zaman.empty() && std::any_of(s.zaman.begin(), s.zaman.end(), [](char c) {
        return c == '\n' || static_cast<unsigned char>(c) >= 0x80;
      })) {
    r.hatalar.push_back("--zaman yalnız ASCII ve tek satır olabilir");
    tamam = false;
  }
  if (s.sira && (*s.sira == 0 || *s.sira > kEnBuyukSira)) {
    r.hatalar.push_back("--sira 1 ile 9999999999 arasında olmalı");
    tamam = false;
  }
  return tamam;
}

std::unique_ptr<Imzalayici> anahtar_yukle(const fs::path& yol, std::string& pem, Rapor& r) {
  std::string hata;
  if (!oku(yol, 1 << 20, pem, hata)) {
    r.hatalar.push_back("--anahtar " + hata);
    return nullptr;
  }
  std::unique_ptr<Imzalayici> k = Imzalayici::pem_yukle(pem);
  if (!k) {
    r.hatalar.push_back("--anahtar " + gorunur(baytlar(yol)) +
                        ": parolasız bir P-256 özel anahtarı (PEM) değil");
    return nullptr;
  }
  std::error_code ec;
  fs::perms izin = fs::status(yol, ec).permissions();
  if (!ec && (izin & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) {
    r.uyarilar.push_back(gorunur(baytlar(yol)) +
                         ": özel anahtar başkalarınca okunabilir; chmod 600 yapın");
  }
  return k;
}

// The key must never reach the game folder or the tree (both are
// published), and neither folder may hold the other.
bool klasorleri_denetle(const HazirlaSecenekleri& s, Rapor& r) {
  std::error_code ec;
  if (!fs::is_directory(s.oyun, ec)) {
    r.hatalar.push_back("--oyun " + gorunur(baytlar(s.oyun)) + ": klasör değil ya da yok");
    return false;
  }
  const fs::path oyun = kanonik(s.oyun), yayin = kanonik(s.yayin), anahtar = kanonik(s.anahtar);
  bool tamam = true;
  if (icinde(oyun, yayin) || icinde(yayin, oyun)) {
    r.hatalar.push_back("--yayin ve --oyun birbirinin içinde olamaz");
    tamam = false;
  }
  if (icinde(oyun, anahtar) || icinde(yayin, anahtar)) {
    r.hatalar.push_back("--anahtar " + gorunur(baytlar(s.anahtar)) +
                        ": özel anahtar oyun klasöründe ya da yayın ağacında; yayınlanırdı. "
                        "Onu bu klasörlerin dışında tutun");
    tamam = false;
  }
  if (!s.liste.empty()) {
    const fs::path liste = kanonik(s.liste);
    if (!fs::is_directory(liste.parent_path(), ec)) {
      r.hatalar.push_back("--liste " + gorunur(baytlar(s.liste)) + ": klasörü yok");
      tamam = false;
    } else if (icinde(oyun, liste) || icinde(yayin, liste)) {
      r.hatalar.push_back("--liste " + gorunur(baytlar(s.liste)) +
                          ": oyun klasöründe ya da yayın ağacında olamaz (yayınlanırdı); "
                          "başka bir yer seçin");
      tamam = false;
    }
  }
  return tamam;
}

// The launcher trusts one key; a release signed with another is refused by
// every installed launcher, so it is refused here first.
bool anahtari_esle(const HazirlaSecenekleri& s, const std::array<unsigned char, 64>& acik,
                   Rapor& r) {
  if (!s.beklenen_anahtar || *s.beklenen_anahtar == acik) return true;
  r.hatalar.push_back("--anahtar " + gorunur(baytlar(s.anahtar)) +
                      ": bu özel anahtarın açık yarısı (" + anahtar_hex(acik).substr(0, 16) +
                      "…) --anahtar-hex ile verilen anahtar (" +
                      anahtar_hex(*s.beklenen_anahtar).substr(0, 16) +
                      "…) değil; launcher bu yayını reddederdi. Launcher'ın IMZA_ANAHTARI "
                      "değeriyle eşleşen özel anahtarı verin");
  return false;
}

struct Onceki {
  bool var = false;
  std::string metin;  // the pointer's bytes, to notice a change before replacing it
  Isaretci isaretci;
  bool bildirim_var = false;
  Bildirim bildirim;
};

// The current pointer, trusted only when it verifies with the given key.
bool onceki_oku(const fs::path& kok, const std::array<unsigned char, 64>& acik, Onceki& o,
                Rapor& r) {
  const fs::path yol = agacta(kok, isaretci_adi());
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(yol, ec))) return true;
  std::string hata;
  if (!oku(yol, kIsaretciSiniri, o.metin, hata)) {
    r.hatalar.push_back(hata);
    return false;
  }
  if (!isaretci_coz(o.metin, acik.data(), ayarlar::PLATFORM, o.isaretci, hata)) {
    r.hatalar.push_back(isaretci_adi() + ": mevcut işaretçi bu anahtarla doğrulanamadı (" + hata +
                        "). Yanlış anahtar mı? Sıra numarasına güvenilemediği için hiçbir şey "
                        "yazılmadı");
    return false;
  }
  o.var = true;

  // The previous manifest only feeds the summary; a missing one is noted.
  std::string m;
  const Isaretci& i = o.isaretci;
  if (oku(agacta(kok, bildirim_adi(i.bildirim)), i.boyut, m, hata) && m.size() == i.boyut) {
    o.bildirim_var =
        ozet_metni(m) == i.bildirim && bildirim_coz(m, ayarlar::PLATFORM, o.bildirim, hata);
  }
  if (!o.bildirim_var) {
    r.uyarilar.push_back(bildirim_adi(i.bildirim) +
                         ": önceki sürümün bildirimi yok ya da bozuk; 'yeni' sayıları bütün "
                         "dosyaları sayar");
  }
  return true;
}

bool sira_sec(const HazirlaSecenekleri& s, const Onceki& o, uint64_t& sira, Rapor& r) {
  const uint64_t mevcut = o.var ? o.isaretci.sira : 0;
  if (s.sira) {
    if (*s.sira <= mevcut) {
      r.hatalar.push_back("--sira " + sayi(*s.sira) + ": ağaçtaki mevcut sıra " + sayi(mevcut) +
                          "; yeni sıra ondan büyük olmalı (launcher daha küçüğünü geri dönüş "
                          "sayar)");
      return false;
    }
    sira = *s.sira;
    return true;
  }
  if (mevcut >= kEnBuyukSira) {
    r.hatalar.push_back("mevcut sıra " + sayi(mevcut) + " artırılamaz");
    return false;
  }
  sira = mevcut + 1;
  return true;
}

// A tree without a pointer is a new tree only when the publisher says so:
// a mistyped --yayin would otherwise publish sequence 1, which every
// installed launcher refuses as a rollback.
bool ilk_yayin_denetle(const HazirlaSecenekleri& s, const Onceki& o, Rapor& r) {
  if (!o.var && !s.ilk_yayin) {
    std::error_code ec;
    r.hatalar.push_back("--yayin " + gorunur(baytlar(s.yayin)) + ": " +
                        (fs::is_directory(s.yayin, ec) ? isaretci_adi() + " yok"
                                                       : std::string("böyle bir klasör yok")) +
                        ". İlk yayınsa --ilk-yayin ekleyin; değilse --yayin yolunu "
                        "denetleyin (yeni bir ağaçtaki sıra 1'i kurulu launcher'lar geri "
                        "dönüş sayıp reddeder)");
    return false;
  }
  if (o.var && s.ilk_yayin) {
    r.hatalar.push_back("--ilk-yayin: " + gorunur(baytlar(s.yayin)) +
                        " ağacında zaten bir yayın "
                        "var (sürüm " +
                        o.isaretci.surum + ", sıra " + sayi(o.isaretci.sira) +
                        "); --ilk-yayin'ı kaldırın");
    return false;
  }
  return true;
}

// Signs and re-reads a pointer; the parsed record must be the one meant.
bool isaretci_yap(const Imzalayici& k, const Isaretci& i, std::string& metin, Rapor& r) {
  const std::array<unsigned char, 64> acik = k.acik_anahtar();
  std::string hata;
  Isaretci geri;
  if (!imzala(k, isaretci_govdesi(ayarlar::PLATFORM, i), metin)) {
    r.hatalar.push_back("işaretçi imzalanamadı");
    return false;
  }
  if (!isaretci_coz(metin, acik.data(), ayarlar::PLATFORM, geri, hata)) {
    r.hatalar.push_back("işaretçi launcher'ın denetiminden geçmedi: " + hata);
    return false;
  }
  if (geri.surum != i.surum || geri.sira != i.sira || geri.bildirim != i.bildirim ||
      geri.boyut != i.boyut || geri.zorunlu != i.zorunlu || geri.zaman != i.zaman) {
    r.hatalar.push_back("işaretçi geri okunduğunda farklı çıktı");
    return false;
  }
  return true;
}

bool ilkleri_isaretle(const std::vector<std::string>& ilkler, std::vector<Dosya>& girdiler,
                      Rapor& r) {
  std::map<std::u16string, size_t> dizin;
  for (size_t i = 0; i < girdiler.size(); ++i) dizin.emplace(katli(girdiler[i].yol), i);
  bool tamam = true;
  for (const std::string& y : ilkler) {
    auto it = yol_gecerli(y) ? dizin.find(katli(y)) : dizin.end();
    if (it == dizin.end()) {
      r.hatalar.push_back("--ilk " + gorunur(y) + ": oyun klasöründe böyle bir dosya yok");
      tamam = false;
      continue;
    }
    Dosya& d = girdiler[it->second];
    d.ilk = true;
    // The launcher's name is not known here; its entry ends in .exe, which
    // the rule refuses for every entry.
    if (!ilk_kurali(std::u16string(), d)) {
      r.hatalar.push_back("--ilk " + gorunur(y) +
                          ": 'ilk' satırı yalnız ayar dosyası olabilir (.exe, .dll, .pck, .pyd, "
                          ".bat, .cmd olamaz): " +
                          gorunur(d.yol));
      tamam = false;
    }
  }
  return tamam;
}

// Hashes every file on all cores, biggest first so that no core is left
// with a large file at the end; each block is also searched for private-key
// material.
bool ozetle_hepsi(const std::vector<OyunDosyasi>& dosyalar, unsigned isci, Gosterge* g,
                  std::vector<Dosya>& girdiler, Rapor& r) {
  std::vector<size_t> sira(dosyalar.size());
  uint64_t toplam = 0;
  for (size_t i = 0; i < sira.size(); ++i) {
    sira[i] = i;
    toplam += dosyalar[i].boyut;
  }
  std::stable_sort(sira.begin(), sira.end(),
                   [&](size_t a, size_t b) { return dosyalar[a].boyut > dosyalar[b].boyut; });
  if (g) g->basla("özetleniyor", dosyalar.size(), toplam);
  std::vector<std::string> hatalar(dosyalar.size());
  paralel(sira.size(), isci, [&](size_t j) {
    size_t i = sira[j];
    AnahtarArayici arayici(dosyalar[i].boyut);
    auto blok = [&](const unsigned char* v, uint32_t n) {
      arayici.blok(v, n);
      if (g) g->ekle(n);
    };
    bool tamam = ozetle(dosyalar[i].tam, girdiler[i].ozet, girdiler[i].boyut, hatalar[i], blok);
    if (g) g->dosya_bitti();
    if (!tamam) return;
    if (girdiler[i].boyut > 4294967296ULL) {
      hatalar[i] = gorunur(dosyalar[i].yol) + ": 4294967296 bayttan büyük";
    } else if (std::string bulunan = arayici.sonuc(); !bulunan.empty()) {
      hatalar[i] = gorunur(dosyalar[i].yol) + ": özel anahtar içeriyor (" + bulunan +
                   "); yayınlanırsa herkes indirir. Dosyayı oyun klasöründen çıkarın";
    }
  });
  if (g) g->bitir();
  bool tamam = true;
  for (size_t i = 0; i < hatalar.size(); ++i) {
    if (!hatalar[i].empty()) {
      r.hatalar.push_back(hatalar[i] + " [" + gorunur(dosyalar[i].yol) + "]");
      tamam = false;
    }
  }
  return tamam;
}

// A copy of the signing key under any name, whatever its form.
bool anahtar_kopyasi_yok(const std::string& pem, const std::vector<Dosya>& girdiler, Rapor& r) {
  const std::string ozet = ozet_metni(pem);
  if (ozet.empty()) return true;
  bool tamam = true;
  for (const Dosya& d : girdiler) {
    if (d.boyut == pem.size() && d.ozet == ozet) {
      r.hatalar.push_back(gorunur(d.yol) +
                          ": --anahtar ile verilen imza anahtarının kopyası; yayınlanırsa herkes "
                          "sizin adınıza yayın imzalayabilir. Dosyayı oyun klasöründen çıkarın");
      tamam = false;
    }
  }
  return tamam;
}

struct GovdeSonucu {
  bool yazildi = false;
  bool bozuktu = false;
  std::string hata;
};

// Each distinct body once: kept when present with the right size and
// digest, otherwise copied from the game file through a temporary file.
// A dry run checks the bodies the same way and only counts what it would write.
bool govdeleri_yaz(const fs::path& kok, const std::vector<OyunDosyasi>& dosyalar,
                   const std::vector<Dosya>& girdiler, unsigned isci, bool kuru, Gosterge* g,
                   HazirlaOzeti& ozet, Rapor& r) {
  std::map<std::string, size_t> tekil;
  for (size_t i = 0; i < girdiler.size(); ++i) tekil.emplace(girdiler[i].ozet, i);
  std::vector<size_t> isler;
  std::set<std::string> onekler;
  for (const auto& [o, i] : tekil) {
    isler.push_back(i);
    onekler.insert(o.substr(0, 2));
  }
  std::error_code ec;
  for (const std::string& o : kuru ? std::set<std::string>() : onekler) {
    fs::path k = agacta(kok, "dosya/" + o);
    fs::create_directories(k, ec);
    if (ec || !fs::is_directory(k)) {
      r.hatalar.push_back(gorunur(baytlar(k)) + ": klasör oluşturulamadı (" + ec.message() + ")");
      return false;
    }
  }

  uint64_t toplam = 0;
  for (size_t i : isler) toplam += girdiler[i].boyut;
  if (g) g->basla(kuru ? "gövdeler denetleniyor" : "gövdeler yazılıyor", isler.size(), toplam);
  const BlokFn say = [g](const unsigned char*, uint32_t n) {
    if (g) g->ekle(n);
  };
  std::vector<GovdeSonucu> sonuc(isler.size());
  paralel(isler.size(), isci, [&](size_t j) {
    const Dosya& d = girdiler[isler[j]];
    const fs::path hedef = agacta(kok, govde_adi(d.ozet));
    std::error_code e;
    struct Bitti {
      Gosterge* g;
      ~Bitti() {
        if (g) g->dosya_bitti();
      }
    } bitti{g};
    fs::file_status st = fs::symlink_status(hedef, e);
    if (fs::is_regular_file(st)) {
      std::string o, h;
      uint64_t b = 0;
      if (ozetle(hedef, o, b, h, say) && o == d.ozet && b == d.boyut) return;
      sonuc[j].bozuktu = true;
    } else if (kuru && fs::exists(st)) {
      sonuc[j].hata = gorunur(baytlar(hedef)) + ": düz dosya değil; yazılamazdı";
      return;
    }
    if (kuru) {
      sonuc[j].yazildi = true;
      return;
    }
    sonuc[j].yazildi =
        govde_kopyala(dosyalar[isler[j]].tam, hedef, d.ozet, d.boyut, sonuc[j].hata, say);
  });
  if (g) g->bitir();

  bool tamam = true;
  for (size_t j = 0; j < isler.size(); ++j) {
    const Dosya& d = girdiler[isler[j]];
    if (!sonuc[j].hata.empty()) {
      r.hatalar.push_back(sonuc[j].hata);
      tamam = false;
    } else if (sonuc[j].yazildi) {
      ++ozet.yazilan_govde;
      ozet.yazilan_bayt += d.boyut;
      if (sonuc[j].bozuktu) {
        r.uyarilar.push_back(
            govde_adi(d.ozet) +
            (kuru ? ": bozuk, yeniden yazılacak (" : ": bozuktu, yeniden yazıldı (") +
            gorunur(d.yol) + ")");
      }
    }
  }
  return tamam;
}

// A release that changes no file, or that gives the previous version other
// content, is almost always a mistake (the same command twice, a forgotten
// --surum); players would see the same version with other files.
bool degisiklik_denetle(const HazirlaSecenekleri& s, const Onceki& o, const HazirlaOzeti& ozet,
                        Rapor& r) {
  if (!o.var || s.zorla) return true;
  if (!o.bildirim_var) {
    r.uyarilar.push_back("önceki bildirim okunamadığı için değişiklik denetimi yapılamadı");
    return true;
  }
  const bool ayni_surum = o.isaretci.surum == s.surum;
  if (ozet.degisiklikler.empty()) {
    r.hatalar.push_back(std::string("bu yayın hiçbir dosyayı değiştirmiyor (önceki: sürüm ") +
                        o.isaretci.surum + ", sıra " + sayi(o.isaretci.sira) + ")" +
                        (ayni_surum ? " ve sürümü de aynı" : "") +
                        "; oyun klasörü doğru mu? Yine de yayınlamak için --zorla ekleyin");
    return false;
  }
  if (ayni_surum) {
    r.hatalar.push_back("--surum " + s.surum + ": önceki yayının (sıra " + sayi(o.isaretci.sira) +
                        ") sürümü de bu, ama dosyalar farklı (" + sayi(ozet.degisiklikler.size()) +
                        " değişiklik); oyuncular aynı sürüm adıyla başka dosyalar görürdü. Yeni "
                        "bir --surum verin ya da bilerek yapıyorsanız --zorla ekleyin");
    return false;
  }
  return true;
}

// The manifest's text, judged by the launcher's parser, and its digest.
bool bildirimi_hazirla(const std::string& surum, const std::vector<Dosya>& girdiler,
                       std::string& metin, std::string& ozet, Rapor& r) {
  metin = bildirim_metni(ayarlar::PLATFORM, surum, girdiler);
  Bildirim geri;
  std::string hata;
  if (!bildirim_coz(metin, ayarlar::PLATFORM, geri, hata)) {
    r.hatalar.push_back("bildirim launcher'ın denetiminden geçmedi: " + hata);
    return false;
  }
  bool ayni = geri.surum == surum && geri.dosyalar.size() == girdiler.size();
  for (size_t i = 0; ayni && i < girdiler.size(); ++i) {
    const Dosya &a = geri.dosyalar[i], &b = girdiler[i];
    ayni = a.yol == b.yol && a.ozet == b.ozet && a.boyut == b.boyut && a.ilk == b.ilk;
  }
  if (!ayni) {
    r.hatalar.push_back("bildirim geri okunduğunda farklı çıktı");
    return false;
  }
  ozet = ozet_metni(metin);
  if (ozet.empty()) {
    r.hatalar.push_back("bildirimin özeti hesaplanamadı");
    return false;
  }
  return true;
}

bool bildirimi_yaz(const fs::path& kok, const std::string& metin, const std::string& ozet,
                   Rapor& r) {
  const fs::path yol = agacta(kok, bildirim_adi(ozet));
  std::error_code ec;
  fs::create_directories(yol.parent_path(), ec);
  std::string mevcut, hata;
  if (fs::is_regular_file(fs::symlink_status(yol, ec)) && oku(yol, kBildirimSiniri, mevcut, hata) &&
      mevcut == metin) {
    return true;
  }
  if (!atomik_yaz(yol, metin, hata)) {
    r.hatalar.push_back(hata);
    return false;
  }
  return true;
}

// History entries above the live number were written by runs whose pointer
// never went live (a failure before the rename, or a pointer put back by
// hand): they are not releases, and once a pointer passed them temizle would
// count them as ones. They go before this run's entry is written; a dry run
// names them.
bool yayinlanmamislari_sil(const fs::path& kok, uint64_t canli, uint64_t sira, bool kuru,
                           Rapor& r) {
  const fs::path klasor = agacta(kok, gecmis_klasoru());
  std::error_code ec;
  if (!fs::exists(klasor, ec)) return true;
  std::map<uint64_t, fs::path> silinecek;
  for (fs::directory_iterator it(klasor, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string ad = baytlar(it->path().filename());
    uint64_t n = 0;
    std::error_code e;
    if (ad.size() != 14 || ad.substr(10) != ".txt" ||
        !ondalik_oku(std::string_view(ad).substr(0, 10), 10, OndeSifir::olur, n) ||
        it->is_symlink(e) || !it->is_regular_file(e)) {
      continue;
    }
    if (n > canli && n != sira) silinecek.emplace(n, it->path());
  }
  if (ec) {
    r.hatalar.push_back(gecmis_klasoru() + ": okunamadı (" + ec.message() + ")");
    return false;
  }
  for (const auto& [n, yol] : silinecek) {
    std::error_code e;
    if (!kuru && (!fs::remove(yol, e) || e)) {
      r.hatalar.push_back(gecmis_adi(n) + ": silinemedi (" + e.message() + ")");
      return false;
    }
    r.uyarilar.push_back(gecmis_adi(n) + ": sırası (" + sayi(n) + ") yayındakinden (" +
                         sayi(canli) + ") büyük; işaretçisi yayına hiç çıkmamış bir hazırlığın " +
                         (kuru ? "kaydı, yayınlarken silinecek" : "kaydıydı, silindi"));
  }
  return true;
}

// Chunk indexes and patches for the players of the last two releases, with
// the bodies and before the manifest, so that a tree uploaded in the same
// order never names a hint that is not there.
bool ipuclari_hazirla(const HazirlaSecenekleri& s, const Onceki& onceki,
                      const std::array<unsigned char, 64>& acik,
                      const std::vector<OyunDosyasi>& dosyalar, const std::vector<Dosya>& girdiler,
                      HazirlaOzeti& ozet, Rapor& r) {
  std::vector<EskiYayin> eskiler;
  if (onceki.bildirim_var) {
    eskiler.push_back({onceki.isaretci.surum, onceki.isaretci.sira, onceki.bildirim});
    EskiYayin y;
    if (eski_yayini_bul(s.yayin, acik, onceki.isaretci.sira, y)) eskiler.push_back(std::move(y));
  }
  IpucuSecenekleri is;
  is.fark = s.fark;
  is.seviye = s.fark_seviyesi;
  is.isci = s.isci;
  is.bellek = s.bellek;
  is.kuru = s.kuru;
  is.gosterge = s.gosterge;
  IpucuOzeti ipucu;
  if (!ipuclarini_yaz(s.yayin, dosyalar, girdiler, eskiler, is, ipucu, r)) return false;
  maliyetleri_ekle(eskiler, ipucu, ozet);
  return true;
}

}  // namespace

bool hazirla(const HazirlaSecenekleri& s, HazirlaOzeti& ozet, Rapor& r) {
  ozet = HazirlaOzeti();
  ozet.kuru = s.kuru;
  if (!secenekleri_denetle(s, r)) return false;
  std::string pem;
  std::unique_ptr<Imzalayici> anahtar = anahtar_yukle(s.anahtar, pem, r);
  if (!anahtar || !klasorleri_denetle(s, r)) return false;
  const std::array<unsigned char, 64> acik = anahtar->acik_anahtar();
  if (!anahtari_esle(s, acik, r)) return false;

  Onceki onceki;
  uint64_t sira = 0;
  if (!onceki_oku(s.yayin, acik, onceki, r) || !ilk_yayin_denetle(s, onceki, r) ||
      !sira_sec(s, onceki, sira, r)) {
    return false;
  }

  // A trial pointer with a placeholder digest and the largest manifest size
  // the parser accepts (the real one has no more digits): a time text that
  // makes the pointer too large, or a key that cannot sign, fails here, before
  // hours of hashing and before anything is written.
  Isaretci yeni{s.surum,
                sira,
                std::string(64, '0'),
                static_cast<uint32_t>(kBildirimSiniri),
                s.zorunlu,
                s.zaman.empty() ? simdi_utc() : s.zaman};
  std::string isaretci_metni;
  if (!isaretci_yap(*anahtar, yeni, isaretci_metni, r)) return false;

  std::vector<OyunDosyasi> dosyalar;
  oyun_tara(s.oyun, dosyalar, r.hatalar);
  if (dosyalar.empty() && r.hatalar.empty()) {
    r.hatalar.push_back("--oyun " + gorunur(baytlar(s.oyun)) + ": klasörde hiç dosya yok");
  }
  std::vector<Dosya> girdiler;
  for (const OyunDosyasi& d : dosyalar) girdiler.push_back({d.yol, "", d.boyut, false});
  ilkleri_isaretle(s.ilk, girdiler, r);
  if (!r.hatalar.empty()) return false;

  const bool ozetlendi = ozetle_hepsi(dosyalar, s.isci, s.gosterge, girdiler, r);
  if (!anahtar_kopyasi_yok(pem, girdiler, r) || !ozetlendi) return false;

  ozet.sira = sira;
  ozet.surum = yeni.surum;
  ozet.zaman = yeni.zaman;
  ozet.onceki_var = onceki.var;
  ozet.onceki_surum = onceki.isaretci.surum;
  ozet.onceki_sira = onceki.var ? onceki.isaretci.sira : 0;
  ozet.dosya = girdiler.size();
  for (const Dosya& d : girdiler) ozet.bayt += d.boyut;
  farki_hesapla(onceki.bildirim_var ? &onceki.bildirim : nullptr, girdiler, ozet);
  for (const Degisiklik& c : ozet.degisiklikler) {
    if (c.tur == Degisiklik::Tur::degisen && c.onceki_ilk && !c.ilk) {
      r.uyarilar.push_back(gorunur(c.yol) +
                           ": önceki yayında 'ilk' idi, bunda değil; oyuncuların değiştirdiği "
                           "kopya bu yayınla üzerine yazılır (istenmiyorsa --ilk " +
                           gorunur(c.yol) + ")");
    }
  }
  if (!degisiklik_denetle(s, onceki, ozet, r)) return false;

  if (!govdeleri_yaz(s.yayin, dosyalar, girdiler, s.isci, s.kuru, s.gosterge, ozet, r) ||
      !ipuclari_hazirla(s, onceki, acik, dosyalar, girdiler, ozet, r)) {
    return false;
  }
  std::string bildirim;
  if (!bildirimi_hazirla(s.surum, girdiler, bildirim, yeni.bildirim, r)) return false;
  if (!s.kuru && !bildirimi_yaz(s.yayin, bildirim, yeni.bildirim, r)) return false;
  yeni.boyut = static_cast<uint32_t>(bildirim.size());
  if (!isaretci_yap(*anahtar, yeni, isaretci_metni, r)) return false;
  ozet.bildirim = yeni.bildirim;

  std::string hata;
  if (!s.liste.empty() && !atomik_yaz(s.liste, degisiklik_json(ozet), hata)) {
    r.hatalar.push_back("--liste " + hata);
    return false;
  }

  if (!s.kuru) {
    // Another run may have published meanwhile; its pointer is not replaced.
    const fs::path son = agacta(s.yayin, isaretci_adi());
    std::string simdiki;
    std::error_code ec;
    bool var = fs::exists(fs::symlink_status(son, ec));
    if (var != onceki.var ||
        (var && (!oku(son, kIsaretciSiniri, simdiki, hata) || simdiki != onceki.metin))) {
      r.hatalar.push_back(isaretci_adi() + ": hazırlık sırasında değişti; yeniden çalıştırın");
      return false;
    }
    if (!yayinlanmamislari_sil(s.yayin, onceki.var ? onceki.isaretci.sira : 0, sira, false, r)) {
      return false;
    }
    // The history first: a pointer is never published without its entry,
    // which is what lets temizle keep the releases players may still be on.
    const fs::path gecmis = agacta(s.yayin, gecmis_adi(sira));
    fs::create_directories(gecmis.parent_path(), ec);
    if (!atomik_yaz(gecmis, isaretci_metni, hata) || !atomik_yaz(son, isaretci_metni, hata)) {
      r.hatalar.push_back(hata);
      return false;
    }
  } else if (!yayinlanmamislari_sil(s.yayin, onceki.var ? onceki.isaretci.sira : 0, sira, true,
                                    r)) {
    return false;
  }
  ozet_yaz(yeni, ozet, r);
  return true;
}

}  // namespace kv::yayin
