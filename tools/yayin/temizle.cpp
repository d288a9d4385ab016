// kv-yayin temizle: the bodies and manifests that no recent release names.
//
// What is recent comes from the history hazirla keeps: windows/gecmis/ holds
// a copy of every pointer it published, and each copy carries the release
// key's signature, so an entry that does not verify with the given key is not
// the tool's and stops the run. Everything is decided before the first
// deletion: the current pointer verifies, and every manifest that stays is
// present, matches its digest and parses. Deletions go history first, then
// manifests, then bodies, so a run stopped half-way never leaves an entry
// naming a deleted manifest, nor a manifest naming a deleted body.
#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "common/ayarlar.hpp"
#include "release/bildirim.hpp"
#include "release/isaretci.hpp"
#include "release/ozet.hpp"
#include "yayin/agac.hpp"
#include "yayin/gosterge.hpp"
#include "yayin/yayin.hpp"

namespace kv::yayin {

namespace {

constexpr uint64_t kIsaretciSiniri = 4096;
constexpr uint64_t kBildirimSiniri = 16777216;

bool onaltilik_mi(std::string_view s, size_t n) {
  return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool rakam_mi(std::string_view s, size_t n) {
  return s.size() == n &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Yayin {
  Isaretci isaretci;
  std::string kayit;  // its history entry's name, empty for none
};

// A signed pointer read from the tree; false with the fault in `r`.
bool isaretci_oku(const fs::path& yol, const std::string& ad,
                  const std::array<unsigned char, 64>& anahtar, Isaretci& i, Rapor& r) {
  std::string metin, hata;
  if (!oku(yol, kIsaretciSiniri, metin, hata)) {
    r.hatalar.push_back(hata);
    return false;
  }
  if (!isaretci_coz(metin, anahtar.data(), ayarlar::PLATFORM, i, hata)) {
    r.hatalar.push_back(ad + ": bu anahtarla doğrulanamadı (" + hata + ")");
    return false;
  }
  return true;
}

// The history entries, by sequence number; every entry must verify.
bool gecmisi_oku(const fs::path& kok, const std::array<unsigned char, 64>& anahtar,
                 std::map<uint64_t, Yayin>& gecmis, Rapor& r) {
  const fs::path klasor = agacta(kok, gecmis_klasoru());
  std::error_code ec;
  if (!fs::exists(klasor, ec)) return true;
  bool tamam = true;
  for (fs::directory_iterator it(klasor, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string ad = baytlar(it->path().filename());
    const std::string goreli = gecmis_klasoru() + "/" + ad;
    if (ad.size() != 14 || !rakam_mi(ad.substr(0, 10), 10) || ad.substr(10) != ".txt" ||
        !it->is_regular_file(ec) || it->is_symlink(ec)) {
      r.uyarilar.push_back(gorunur(goreli) + ": geçmiş kaydı değil; dokunulmadı");
      continue;
    }
    Yayin y;
    y.kayit = goreli;
    if (!isaretci_oku(it->path(), goreli, anahtar, y.isaretci, r)) {
      tamam = false;
      continue;
    }
    if (gecmis_adi(y.isaretci.sira) != goreli) {
      r.hatalar.push_back(goreli + ": içindeki sıra " + std::to_string(y.isaretci.sira) +
                          ", adıyla uyuşmuyor");
      tamam = false;
      continue;
    }
    gecmis.emplace(y.isaretci.sira, y);
  }
  if (ec) {
    r.hatalar.push_back(gecmis_klasoru() + ": okunamadı (" + ec.message() + ")");
    tamam = false;
  }
  return tamam;
}

// A manifest that stays: present, named by its own digest, of the size its
// pointer gives (when one does), and valid; its bodies go into `govdeler`.
bool bildirimi_tut(const fs::path& kok, const std::string& ozet, std::optional<uint32_t> boyut,
                   const std::string& kimin, std::set<std::string>& govdeler, Rapor& r) {
  const std::string ad = bildirim_adi(ozet);
  std::string metin, hata;
  if (!oku(agacta(kok, ad), kBildirimSiniri, metin, hata)) {
    r.hatalar.push_back(kimin + " için " + hata);
    return false;
  }
  Bildirim b;
  if ((boyut && metin.size() != *boyut) || ozet_metni(metin) != ozet) {
    hata = "boyutu ya da özeti adıyla tutmuyor";
  } else if (!bildirim_coz(metin, ayarlar::PLATFORM, b, hata)) {
    hata = "reddedildi: " + hata;
  } else {
    for (const Dosya& d : b.dosyalar) govdeler.insert(d.ozet);
    return true;
  }
  r.hatalar.push_back(ad + " (" + kimin + "): " + hata);
  return false;
}

struct Silinecek {
  fs::path yol;
  std::string ad;
  uint64_t boyut = 0;
};

std::string yayin_metni(const Isaretci& i) {
  return "sıra " + std::to_string(i.sira) + " (" + i.surum + ")";
}

}  // namespace

bool temizle(const TemizleSecenekleri& s, TemizleOzeti& ozet, Rapor& r) {
  ozet = TemizleOzeti();
  const size_t onceki_hatalar = r.hatalar.size();
  auto vazgec = [&] {
    r.hatalar.push_back("temizlik yapılmadı: hiçbir dosya silinmedi");
    return false;
  };
  if (s.tut == 0) {
    r.hatalar.push_back("--tut en az 1 olmalı (şimdiki yayın her zaman kalır)");
    return vazgec();
  }
  Isaretci simdiki;
  if (!isaretci_oku(agacta(s.yayin, isaretci_adi()), isaretci_adi(), s.anahtar, simdiki, r)) {
    return vazgec();
  }
  std::map<uint64_t, Yayin> gecmis;
  if (!gecmisi_oku(s.yayin, s.anahtar, gecmis, r)) return vazgec();

  // Entries above the current number were written by a run that never
  // replaced the pointer; they are not releases, and what they name stays.
  std::vector<Yayin> yayinlar, yayinlanmamis;
  for (const auto& [sira, y] : gecmis) {
    (sira <= simdiki.sira ? yayinlar : yayinlanmamis).push_back(y);
  }
  if (yayinlar.empty() || yayinlar.back().isaretci.sira != simdiki.sira ||
      yayinlar.back().isaretci.bildirim != simdiki.bildirim) {
    // A tree from before the history, or a pointer replaced by hand.
    if (!yayinlar.empty() && yayinlar.back().isaretci.sira == simdiki.sira) yayinlar.pop_back();
    yayinlar.push_back({simdiki, ""});
  }
  std::reverse(yayinlar.begin(), yayinlar.end());  // newest first

  const size_t tutulan = std::min<size_t>(s.tut, yayinlar.size());
  // Fewer releases known than asked to keep: older ones may be unknown, so
  // manifests that no entry names stay as well.
  const bool eksik_gecmis = yayinlar.size() < s.tut;

  std::set<std::string> govdeler, tutulan_bildirim, bilinen_bildirim;
  for (const Yayin& y : yayinlar) bilinen_bildirim.insert(y.isaretci.bildirim);
  for (const Yayin& y : yayinlanmamis) bilinen_bildirim.insert(y.isaretci.bildirim);
  for (size_t i = 0; i < tutulan; ++i) {
    const Isaretci& y = yayinlar[i].isaretci;
    ozet.tutulan.push_back(y.sira);
    if (tutulan_bildirim.insert(y.bildirim).second) {
      bildirimi_tut(s.yayin, y.bildirim, y.boyut, yayin_metni(y), govdeler, r);
    }
  }
  // Manifests of unpublished entries are kept when present; nothing checks them.
  for (const Yayin& y : yayinlanmamis) {
    r.uyarilar.push_back(y.kayit + ": sırası (" + std::to_string(y.isaretci.sira) +
                         ") yayındakinden büyük; yarıda kalmış bir hazırlık, dosyalarına "
                         "dokunulmadı");
    std::error_code ec;
    if (tutulan_bildirim.insert(y.isaretci.bildirim).second &&
        fs::exists(agacta(s.yayin, bildirim_adi(y.isaretci.bildirim)), ec)) {
      bildirimi_tut(s.yayin, y.isaretci.bildirim, y.isaretci.boyut, y.kayit, govdeler, r);
    }
  }

  std::vector<Silinecek> silinecek_kayit, silinecek_bildirim, silinecek_govde;
  for (size_t i = tutulan; i < yayinlar.size(); ++i) {
    const Yayin& y = yayinlar[i];
    if (y.kayit.empty()) continue;
    std::error_code ec;
    uint64_t b = fs::file_size(agacta(s.yayin, y.kayit), ec);
    silinecek_kayit.push_back({agacta(s.yayin, y.kayit), y.kayit, ec ? 0 : b});
  }

  std::error_code ec;
  const fs::path bildirimler = agacta(s.yayin, std::string(ayarlar::PLATFORM) + "/bildirim");
  for (fs::directory_iterator it(bildirimler, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string ad = baytlar(it->path().filename());
    const std::string goreli = std::string(ayarlar::PLATFORM) + "/bildirim/" + ad;
    const std::string ad_ozeti = ad.size() == 68 ? ad.substr(0, 64) : "";
    if (!onaltilik_mi(ad_ozeti, 64) || ad.substr(64) != ".txt" || it->is_symlink() ||
        !it->is_regular_file()) {
      r.uyarilar.push_back(gorunur(goreli) + ": bildirim adı değil; dokunulmadı");
      continue;
    }
    if (tutulan_bildirim.count(ad_ozeti)) continue;
    if (eksik_gecmis && !bilinen_bildirim.count(ad_ozeti)) {
      bildirimi_tut(s.yayin, ad_ozeti, std::nullopt, "geçmişte olmayan bir yayın", govdeler, r);
      continue;
    }
    silinecek_bildirim.push_back({it->path(), goreli, it->file_size()});
  }
  if (r.hatalar.size() != onceki_hatalar) return vazgec();

  const fs::path dosya = agacta(s.yayin, "dosya");
  uint64_t yabanci = 0;
  for (fs::directory_iterator k(dosya, ec); !ec && k != fs::directory_iterator(); k.increment(ec)) {
    const std::string onek = baytlar(k->path().filename());
    if (!onaltilik_mi(onek, 2) || k->is_symlink() || !k->is_directory()) {
      ++yabanci;
      continue;
    }
    std::error_code e;
    for (fs::directory_iterator it(k->path(), e); !e && it != fs::directory_iterator();
         it.increment(e)) {
      const std::string ad = baytlar(it->path().filename());
      if (!onaltilik_mi(ad, 64) || ad.compare(0, 2, onek) != 0 || it->is_symlink() ||
          !it->is_regular_file()) {
        ++yabanci;
        continue;
      }
      const uint64_t b = it->file_size();
      if (govdeler.count(ad)) {
        ++ozet.kalan_govde;
        ozet.kalan_bayt += b;
      } else {
        silinecek_govde.push_back({it->path(), govde_adi(ad), b});
      }
    }
  }
  if (yabanci > 0) {
    r.uyarilar.push_back("dosya/ altında gövde adı taşımayan " + std::to_string(yabanci) +
                         " öğe var (yarıda kalmış hazırlıktan .tmp olabilir); dokunulmadı");
  }

  auto sil = [&](std::vector<Silinecek>& v, uint64_t& sayac) {
    std::sort(v.begin(), v.end(),
              [](const Silinecek& a, const Silinecek& b) { return a.ad < b.ad; });
    for (const Silinecek& x : v) {
      if (s.kuru) {
        r.bilgi.push_back("  silinecek: " + x.ad + " (" + std::to_string(x.boyut) + " bayt)");
      } else {
        std::error_code e;
        if (!fs::remove(x.yol, e) || e) {
          r.hatalar.push_back(x.ad + ": silinemedi (" + e.message() + ")");
          continue;
        }
      }
      ++sayac;
      if (&v != &silinecek_kayit) ozet.silinen_bayt += x.boyut;
    }
  };
  if (s.kuru) r.bilgi.push_back("kuru çalışma: hiçbir şey silinmedi; silinecekler:");
  sil(silinecek_kayit, ozet.silinen_gecmis);
  // A manifest goes only when its history entry went.
  if (r.hatalar.size() == onceki_hatalar) sil(silinecek_bildirim, ozet.silinen_bildirim);
  if (r.hatalar.size() == onceki_hatalar) sil(silinecek_govde, ozet.silinen_govde);
  if (!s.kuru) {
    for (fs::directory_iterator k(dosya, ec); !ec && k != fs::directory_iterator();
         k.increment(ec)) {
      std::error_code e;
      if (k->is_directory(e) && !k->is_symlink(e) && fs::is_empty(k->path(), e)) {
        fs::remove(k->path(), e);
      }
    }
  }

  std::string tutulanlar;
  for (size_t i = 0; i < tutulan; ++i) {
    tutulanlar += (i ? ", " : "") + yayin_metni(yayinlar[i].isaretci);
  }
  r.bilgi.push_back(std::string(s.kuru ? "temizlik (kuru)" : "temizlik tamam") +
                    ": tutulan yayınlar " + tutulanlar);
  if (eksik_gecmis) {
    r.bilgi.push_back("  geçmişte " + std::to_string(yayinlar.size()) + " yayın var (--tut " +
                      std::to_string(s.tut) +
                      "); geçmişin bilmediği bildirimler ve gövdeleri korundu");
  }
  r.bilgi.push_back(std::string(s.kuru ? "  silinecek: " : "  silinen: ") +
                    std::to_string(ozet.silinen_bildirim) + " bildirim, " +
                    std::to_string(ozet.silinen_govde) + " gövde, " +
                    std::to_string(ozet.silinen_gecmis) + " geçmiş kaydı; " +
                    bayt_metni(ozet.silinen_bayt));
  r.bilgi.push_back("  kalan: " + std::to_string(ozet.kalan_govde) + " gövde, " +
                    bayt_metni(ozet.kalan_bayt));
  if (!s.kuru && ozet.silinen_govde + ozet.silinen_bildirim > 0) {
    r.bilgi.push_back(
        "sunucudan da silmek için (yeni yayın yüklendikten sonra): rsync --delete "
        "ile dosya/ ve " +
        std::string(ayarlar::PLATFORM) + "/bildirim/ (docs/yayinci.md)");
  }
  return r.hatalar.size() == onceki_hatalar;
}

}  // namespace kv::yayin
