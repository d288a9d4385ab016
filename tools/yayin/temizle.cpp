// kv-yayin temizle: the bodies and manifests that no recent release names.
//
// What is recent comes from the history hazirla keeps: windows/gecmis/ holds
// a copy of every pointer it published, and each copy carries the release
// key's signature, so an entry that does not verify with the given key is not
// the tool's and stops the run, as does a history that does not end with the
// live pointer. Everything is decided before the first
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
#include "release/fark_listesi.hpp"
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

// The history must end with the live pointer. An entry above it was written
// by a run whose pointer never went live (or was put back), and once a later
// pointer passed it, it would be counted as a release in place of one that
// was live; an entry of the live number for another manifest, or none while
// the history has entries, means the pointer was not written by hazirla. In
// each case which releases were live is not known, so nothing is decided.
bool gecmis_uyusuyor(const std::map<uint64_t, Yayin>& gecmis, const Isaretci& simdiki, Rapor& r) {
  const std::string canli = std::to_string(simdiki.sira);
  bool tamam = true;
  for (auto it = gecmis.upper_bound(simdiki.sira); it != gecmis.end(); ++it) {
    r.hatalar.push_back(it->second.kayit + ": sırası (" + std::to_string(it->first) +
                        ") yayındaki " + isaretci_adi() + " dosyasınınkinden (" + canli +
                        ") büyük; bu hazırlığın işaretçisi yayına çıkmadı ya da geri alındı. "
                        "Bir sonraki hazirla bu kaydı siler; işaretçisi hiç yayında olmadıysa "
                        "kaydı elle de silebilirsiniz");
    tamam = false;
  }
  if (gecmis.empty()) return tamam;
  auto it = gecmis.find(simdiki.sira);
  if (it == gecmis.end()) {
    r.hatalar.push_back(isaretci_adi() + ": yayındaki " + yayin_metni(simdiki) +
                        " geçmişte yok; işaretçi hazirla dışında yazılmış. Yayındaki buysa bir "
                        "kopyasını " +
                        gecmis_adi(simdiki.sira) + " olarak koyun");
    return false;
  }
  const Isaretci& k = it->second.isaretci;
  if (k.bildirim != simdiki.bildirim || k.boyut != simdiki.boyut || k.surum != simdiki.surum) {
    r.hatalar.push_back(it->second.kayit + ": yayındaki " + isaretci_adi() + " ile aynı sırada (" +
                        canli +
                        ") ama başka bir bildirimi gösteriyor; işaretçi hazirla dışında "
                        "değiştirilmiş. Hangisinin yayında olduğunu denetleyin");
    return false;
  }
  return tamam;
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

  if (!gecmis_uyusuyor(gecmis, simdiki, r)) return vazgec();
  std::vector<Yayin> yayinlar;
  for (const auto& [sira, y] : gecmis) yayinlar.push_back(y);
  // A tree from before the history knows its live pointer only.
  if (yayinlar.empty()) yayinlar.push_back({simdiki, ""});
  std::reverse(yayinlar.begin(), yayinlar.end());  // newest first

  const size_t tutulan = std::min<size_t>(s.tut, yayinlar.size());
  // Fewer releases known than asked to keep: older ones may be unknown, so
  // manifests that no entry names stay as well.
  const bool eksik_gecmis = yayinlar.size() < s.tut;

  std::set<std::string> govdeler, tutulan_bildirim, bilinen_bildirim;
  for (const Yayin& y : yayinlar) bilinen_bildirim.insert(y.isaretci.bildirim);
  for (size_t i = 0; i < tutulan; ++i) {
    const Isaretci& y = yayinlar[i].isaretci;
    ozet.tutulan.push_back(y.sira);
    if (tutulan_bildirim.insert(y.bildirim).second) {
      bildirimi_tut(s.yayin, y.bildirim, y.boyut, yayin_metni(y), govdeler, r);
    }
  }

  std::vector<Silinecek> silinecek_kayit, silinecek_bildirim, silinecek_govde;
  std::vector<Silinecek> silinecek_ipucu, kalan_listeler;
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
      // A body, or one of its hints (its chunk index, its patch list).
      const std::string kok_ad = ad.substr(0, 64);
      const std::string uzanti = ad.size() > 64 ? ad.substr(64) : "";
      if (!onaltilik_mi(kok_ad, 64) || ad.compare(0, 2, onek) != 0 || it->is_symlink() ||
          !it->is_regular_file() || (!uzanti.empty() && uzanti != ".dilim" && uzanti != ".fark")) {
        ++yabanci;
        continue;
      }
      const uint64_t b = it->file_size();
      if (govdeler.count(kok_ad)) {
        if (uzanti.empty()) {
          ++ozet.kalan_govde;
          ozet.kalan_bayt += b;
        } else if (uzanti == ".fark") {
          kalan_listeler.push_back({it->path(), govde_adi(kok_ad) + uzanti, b});
        }
      } else {
        (uzanti.empty() ? silinecek_govde : silinecek_ipucu)
            .push_back({it->path(), govde_adi(kok_ad) + uzanti, b});
      }
    }
  }
  if (yabanci > 0) {
    r.uyarilar.push_back("dosya/ altında gövde adı taşımayan " + std::to_string(yabanci) +
                         " öğe var (yarıda kalmış hazırlıktan .tmp olabilir); dokunulmadı");
  }
  // Patches: one stays while a kept body's list names it for a kept old
  // body, the only files a player on a kept release can have. The lists are
  // rewritten without the other entries.
  std::set<std::string> tutulan_fark;
  std::vector<std::pair<fs::path, std::string>> yeni_listeler;
  for (const Silinecek& l : kalan_listeler) {
    const std::string ozeti = baytlar(l.yol.filename()).substr(0, 64);
    std::string metin, hata;
    std::vector<FarkGirdisi> liste, kalan;
    uint64_t govde_boyutu = 0;
    std::error_code e;
    govde_boyutu = fs::file_size(agacta(s.yayin, govde_adi(ozeti)), e);
    if (e || !oku(l.yol, FARK_LISTESI_SINIRI, metin, hata) ||
        !fark_listesi_coz(metin, ozeti, govde_boyutu, liste, hata)) {
      // The launcher would refuse it: it goes, its patches with it.
      silinecek_ipucu.push_back(l);
      continue;
    }
    for (const FarkGirdisi& f : liste) {
      if (govdeler.count(f.eski_ozet)) {
        kalan.push_back(f);
        tutulan_fark.insert(f.fark_ozet);
      }
    }
    if (kalan.size() == liste.size()) continue;
    if (kalan.empty()) {
      silinecek_ipucu.push_back(l);
    } else {
      yeni_listeler.push_back({l.yol, fark_listesi_yaz(ozeti, govde_boyutu, kalan)});
    }
  }
  std::vector<Silinecek> silinecek_fark;
  const fs::path farklar = agacta(s.yayin, "fark");
  for (fs::directory_iterator k(farklar, ec); !ec && k != fs::directory_iterator();
       k.increment(ec)) {
    const std::string onek = baytlar(k->path().filename());
    if (!onaltilik_mi(onek, 2) || k->is_symlink() || !k->is_directory()) continue;
    std::error_code e;
    for (fs::directory_iterator it(k->path(), e); !e && it != fs::directory_iterator();
         it.increment(e)) {
      const std::string ad = baytlar(it->path().filename());
      if (!onaltilik_mi(ad, 64) || ad.compare(0, 2, onek) != 0 || it->is_symlink() ||
          !it->is_regular_file()) {
        continue;
      }
      if (!tutulan_fark.count(ad)) {
        silinecek_fark.push_back({it->path(), fark_yolu(ad), it->file_size()});
      }
    }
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
  // A body's hints go before it, so that no hint describes a missing body.
  if (r.hatalar.size() == onceki_hatalar) sil(silinecek_ipucu, ozet.silinen_ipucu);
  if (r.hatalar.size() == onceki_hatalar) sil(silinecek_govde, ozet.silinen_govde);
  // Lists lose their entries before the patches go.
  for (const auto& [yol, metin] : yeni_listeler) {
    if (r.hatalar.size() != onceki_hatalar) break;
    std::string hata;
    if (s.kuru) {
      r.bilgi.push_back("  yeniden yazılacak: " + gorunur(baytlar(yol.filename())));
    } else if (!atomik_yaz(yol, metin, hata)) {
      r.hatalar.push_back(hata);
    }
  }
  if (r.hatalar.size() == onceki_hatalar) sil(silinecek_fark, ozet.silinen_ipucu);
  for (const fs::path& klasor : {dosya, farklar}) {
    for (fs::directory_iterator k(klasor, ec); !s.kuru && !ec && k != fs::directory_iterator();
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
  r.bilgi.push_back(
      std::string(s.kuru ? "  silinecek: " : "  silinen: ") +
      std::to_string(ozet.silinen_bildirim) + " bildirim, " + std::to_string(ozet.silinen_govde) +
      " gövde, " + std::to_string(ozet.silinen_gecmis) + " geçmiş kaydı, " +
      std::to_string(ozet.silinen_ipucu) + " ipucu; " + bayt_metni(ozet.silinen_bayt));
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
