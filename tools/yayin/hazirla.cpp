// kv-yayin hazirla: a signed release of a game folder.
//
// Order of writing, so that a tree copied to the server in the same order
// never names content that is not there: bodies, then the manifest, then the
// pointer. Everything is checked before the first byte is written, and the
// pointer is replaced by one rename at the very end, so a failure anywhere
// leaves the previous release served.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "common/ayarlar.hpp"
#include "patcher/yollar.hpp"
#include "release/bildirim.hpp"
#include "release/imzala.hpp"
#include "release/isaretci.hpp"
#include "release/ozet.hpp"
#include "yayin/agac.hpp"
#include "yayin/bicim.hpp"
#include "yayin/tara.hpp"
#include "yayin/yayin.hpp"

namespace kv::yayin {

namespace {

constexpr const char* P = ayarlar::PLATFORM;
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

// "1234567 bayt (1.2 MiB)"
std::string bayt_metni(uint64_t n) {
  static const char* kBirim[] = {"KiB", "MiB", "GiB", "TiB"};
  std::string s = sayi(n) + " bayt";
  if (n >= 1024) {
    double d = static_cast<double>(n);
    int b = -1;
    while (d >= 1024 && b < 3) {
      d /= 1024;
      ++b;
    }
    char m[32];
    std::snprintf(m, sizeof m, " (%.1f %s)", d, kBirim[b]);
    s += m;
  }
  return s;
}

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
  if (!bildirim_coz(bildirim_metni(P, s.surum, {}), P, b, hata)) {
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

std::unique_ptr<Imzalayici> anahtar_yukle(const fs::path& yol, Rapor& r) {
  std::string pem, hata;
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
  return tamam;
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
  if (!isaretci_coz(o.metin, acik.data(), P, o.isaretci, hata)) {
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
    Ozet h;
    h.ekle(m.data(), m.size());
    unsigned char oz[32];
    o.bildirim_var =
        h.bitir(oz) && onaltilik(oz) == i.bildirim && bildirim_coz(m, P, o.bildirim, hata);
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

// Signs and re-reads a pointer; the parsed record must be the one meant.
bool isaretci_yap(const Imzalayici& k, const Isaretci& i, std::string& metin, Rapor& r) {
  const std::array<unsigned char, 64> acik = k.acik_anahtar();
  std::string hata;
  Isaretci geri;
  if (!imzala(k, isaretci_govdesi(P, i), metin)) {
    r.hatalar.push_back("işaretçi imzalanamadı");
    return false;
  }
  if (!isaretci_coz(metin, acik.data(), P, geri, hata)) {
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
// with a large file at the end.
bool ozetle_hepsi(const std::vector<OyunDosyasi>& dosyalar, unsigned isci,
                  std::vector<Dosya>& girdiler, Rapor& r) {
  std::vector<size_t> sira(dosyalar.size());
  for (size_t i = 0; i < sira.size(); ++i) sira[i] = i;
  std::stable_sort(sira.begin(), sira.end(),
                   [&](size_t a, size_t b) { return dosyalar[a].boyut > dosyalar[b].boyut; });
  std::vector<std::string> hatalar(dosyalar.size());
  paralel(sira.size(), isci, [&](size_t j) {
    size_t i = sira[j];
    if (!ozetle(dosyalar[i].tam, girdiler[i].ozet, girdiler[i].boyut, hatalar[i])) return;
    if (girdiler[i].boyut > 4294967296ULL) {
      hatalar[i] = gorunur(dosyalar[i].yol) + ": 4294967296 bayttan büyük";
    }
  });
  bool tamam = true;
  for (size_t i = 0; i < hatalar.size(); ++i) {
    if (!hatalar[i].empty()) {
      r.hatalar.push_back(hatalar[i] + " [" + gorunur(dosyalar[i].yol) + "]");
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
bool govdeleri_yaz(const fs::path& kok, const std::vector<OyunDosyasi>& dosyalar,
                   const std::vector<Dosya>& girdiler, unsigned isci, HazirlaOzeti& ozet,
                   Rapor& r) {
  std::map<std::string, size_t> tekil;
  for (size_t i = 0; i < girdiler.size(); ++i) tekil.emplace(girdiler[i].ozet, i);
  std::vector<size_t> isler;
  std::set<std::string> onekler;
  for (const auto& [o, i] : tekil) {
    isler.push_back(i);
    onekler.insert(o.substr(0, 2));
  }
  std::error_code ec;
  for (const std::string& o : onekler) {
    fs::path k = agacta(kok, "dosya/" + o);
    fs::create_directories(k, ec);
    if (ec || !fs::is_directory(k)) {
      r.hatalar.push_back(gorunur(baytlar(k)) + ": klasör oluşturulamadı (" + ec.message() + ")");
      return false;
    }
  }

  std::vector<GovdeSonucu> sonuc(isler.size());
  paralel(isler.size(), isci, [&](size_t j) {
    const Dosya& d = girdiler[isler[j]];
    const fs::path hedef = agacta(kok, govde_adi(d.ozet));
    std::error_code e;
    if (fs::is_regular_file(fs::symlink_status(hedef, e))) {
      std::string o, h;
      uint64_t b = 0;
      if (ozetle(hedef, o, b, h) && o == d.ozet && b == d.boyut) return;
      sonuc[j].bozuktu = true;
    }
    sonuc[j].yazildi = govde_kopyala(dosyalar[isler[j]].tam, hedef, d.ozet, d.boyut, sonuc[j].hata);
  });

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
        r.uyarilar.push_back(govde_adi(d.ozet) + ": bozuktu, yeniden yazıldı (" + gorunur(d.yol) +
                             ")");
      }
    }
  }
  return tamam;
}

// What an up-to-date player of the previous release downloads: entries with
// no previous entry at the same path (case aside), and ordinary entries whose
// size or digest changed. An "ilk" file is fetched only when missing.
void farki_say(const Onceki& o, const std::vector<Dosya>& girdiler, HazirlaOzeti& ozet) {
  std::map<std::u16string, const Dosya*> eski;
  if (o.bildirim_var) {
    for (const Dosya& d : o.bildirim.dosyalar) eski.emplace(katli(d.yol), &d);
  }
  std::set<std::u16string> kalan;
  for (const auto& [k, d] : eski) kalan.insert(k);
  for (const Dosya& d : girdiler) {
    std::u16string k = katli(d.yol);
    auto it = eski.find(k);
    kalan.erase(k);
    bool yeni = it == eski.end() ||
                (!d.ilk && (it->second->ozet != d.ozet || it->second->boyut != d.boyut));
    if (yeni) {
      ++ozet.yeni_dosya;
      ozet.yeni_bayt += d.boyut;
    }
  }
  ozet.kalkan_dosya = kalan.size();
}

bool bildirimi_yaz(const fs::path& kok, const std::string& surum,
                   const std::vector<Dosya>& girdiler, std::string& metin, std::string& ozet_metni,
                   Rapor& r) {
  metin = bildirim_metni(P, surum, girdiler);
  Bildirim geri;
  std::string hata;
  if (!bildirim_coz(metin, P, geri, hata)) {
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
  Ozet h;
  h.ekle(metin.data(), metin.size());
  unsigned char o[32];
  if (!h.bitir(o)) {
    r.hatalar.push_back("bildirimin özeti hesaplanamadı");
    return false;
  }
  ozet_metni = onaltilik(o);

  const fs::path yol = agacta(kok, bildirim_adi(ozet_metni));
  std::error_code ec;
  fs::create_directories(yol.parent_path(), ec);
  std::string mevcut;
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

void ozet_yaz(const Isaretci& i, const HazirlaOzeti& o, const Onceki& onceki, Rapor& r) {
  r.bilgi.push_back("yayın hazır: sürüm " + i.surum + ", sıra " + sayi(i.sira) +
                    (i.zorunlu ? ", zorunlu" : "") + ", zaman " + i.zaman);
  r.bilgi.push_back("  dosya: " + sayi(o.dosya) + ", toplam " + bayt_metni(o.bayt));
  if (onceki.var) {
    r.bilgi.push_back(
        "  önceki sürüme (" + onceki.isaretci.surum + ", sıra " + sayi(onceki.isaretci.sira) +
        ") göre yeni ya da değişen: " + sayi(o.yeni_dosya) + " dosya, " + bayt_metni(o.yeni_bayt) +
        " (güncel bir oyuncunun indireceği); kalkan: " + sayi(o.kalkan_dosya) + " dosya");
  } else {
    r.bilgi.push_back("  ilk yayın: yeni " + sayi(o.yeni_dosya) + " dosya, " +
                      bayt_metni(o.yeni_bayt));
  }
  r.bilgi.push_back("  dosya/ altına yazılan gövde: " + sayi(o.yazilan_govde) + ", " +
                    bayt_metni(o.yazilan_bayt));
  r.bilgi.push_back("  bildirim: " + bildirim_adi(i.bildirim) + " (" + sayi(i.boyut) + " bayt)");
  r.bilgi.push_back("  işaretçi: " + isaretci_adi());
  r.bilgi.push_back("sunucuya yükleme sırası: dosya/, sonra " + std::string(P) +
                    "/bildirim/, en son " + isaretci_adi());
}

}  // namespace

bool hazirla(const HazirlaSecenekleri& s, HazirlaOzeti& ozet, Rapor& r) {
  ozet = HazirlaOzeti();
  if (!secenekleri_denetle(s, r)) return false;
  std::unique_ptr<Imzalayici> anahtar = anahtar_yukle(s.anahtar, r);
  if (!anahtar || !klasorleri_denetle(s, r)) return false;
  const std::array<unsigned char, 64> acik = anahtar->acik_anahtar();

  Onceki onceki;
  uint64_t sira = 0;
  if (!onceki_oku(s.yayin, acik, onceki, r) || !sira_sec(s, onceki, sira, r)) return false;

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

  if (!ozetle_hepsi(dosyalar, s.isci, girdiler, r)) return false;
  if (!govdeleri_yaz(s.yayin, dosyalar, girdiler, s.isci, ozet, r)) return false;

  std::string bildirim;
  if (!bildirimi_yaz(s.yayin, s.surum, girdiler, bildirim, yeni.bildirim, r)) return false;
  yeni.boyut = static_cast<uint32_t>(bildirim.size());
  if (!isaretci_yap(*anahtar, yeni, isaretci_metni, r)) return false;

  // Another run may have published meanwhile; its pointer is not replaced.
  const fs::path son = agacta(s.yayin, isaretci_adi());
  std::string simdiki, hata;
  std::error_code ec;
  bool var = fs::exists(fs::symlink_status(son, ec));
  if (var != onceki.var ||
      (var && (!oku(son, kIsaretciSiniri, simdiki, hata) || simdiki != onceki.metin))) {
    r.hatalar.push_back(isaretci_adi() + ": hazırlık sırasında değişti; yeniden çalıştırın");
    return false;
  }
  fs::create_directories(son.parent_path(), ec);
  if (!atomik_yaz(son, isaretci_metni, hata)) {
    r.hatalar.push_back(hata);
    return false;
  }

  ozet.sira = sira;
  ozet.bildirim = yeni.bildirim;
  ozet.dosya = girdiler.size();
  for (const Dosya& d : girdiler) ozet.bayt += d.boyut;
  farki_say(onceki, girdiler, ozet);
  ozet_yaz(yeni, ozet, onceki, r);
  return true;
}

}  // namespace kv::yayin
