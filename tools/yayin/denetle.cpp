// kv-yayin denetle: a published tree, checked step by step as the update run
// checks what it downloads. A fault in the pointer or the manifest ends the
// check (nothing after it can be trusted); faults of the version, the "ilk"
// entries and the bodies are all listed.
#include <map>
#include <system_error>
#include <utility>

#include "common/adlar.hpp"
#include "common/ayarlar.hpp"
#include "patcher/yollar.hpp"
#include "release/bildirim.hpp"
#include "release/isaretci.hpp"
#include "release/ozet.hpp"
#include "yayin/agac.hpp"
#include "yayin/denetim_ic.hpp"
#include "yayin/gosterge.hpp"
#include "yayin/ipucu.hpp"
#include "yayin/yayin.hpp"

namespace kv::yayin {

namespace {

bool isaretci_denetle(const fs::path& kok, const std::array<unsigned char, 64>& anahtar,
                      Isaretci& i, Rapor& r) {
  std::string metin, hata;
  // The limit is the one isaretci_metnini_denetle applies, so the folder check does not accept a
  // longer pointer than the server check.
  if (!oku(agacta(kok, isaretci_adi()), 4096, metin, hata)) {
    r.hatalar.push_back(hata);
    return false;
  }
  return isaretci_metnini_denetle(metin, anahtar, i, r);
}

bool bildirim_denetle(const fs::path& kok, const Isaretci& i, Bildirim& b, Rapor& r) {
  std::string metin, hata;
  // Both the name and the read limit come from the pointer, so i must already have passed
  // isaretci_denetle.
  if (!oku(agacta(kok, bildirim_adi(i.bildirim)), i.boyut, metin, hata)) {
    r.hatalar.push_back(hata);
    return false;
  }
  return bildirim_metnini_denetle(metin, i, b, r);
}

// One check per distinct body; the message names every entry that uses it.
void govdeleri_denetle(const fs::path& kok, const std::vector<Dosya>& dosyalar, Gosterge* g,
                       Rapor& r) {
  // The size is part of the key: if two entries give one digest with sizes 10 and 12, they are
  // checked apart and at least one fails, as the file has a single size.
  std::map<std::pair<std::string, uint64_t>, std::string> tekil;
  for (const Dosya& d : dosyalar) {
    auto [it, yeni] = tekil.emplace(std::make_pair(d.ozet, d.boyut), gorunur(d.yol));
    if (!yeni) it->second += ", " + gorunur(d.yol);
  }
  // Gives the parallel loop access by index. The pointers stay valid because tekil is not changed
  // after this.
  std::vector<const std::pair<const std::pair<std::string, uint64_t>, std::string>*> isler;
  for (const auto& t : tekil) isler.push_back(&t);
  // One slot for each job lets the workers write without a lock, and the faults come out in digest
  // order instead of in the order the jobs finish.
  std::vector<std::string> hatalar(isler.size());
  uint64_t toplam = 0;
  for (const auto* t : isler) toplam += t->first.second;
  if (g) g->basla("gövdeler denetleniyor", isler.size(), toplam);
  // Called from the workers while they read, as dosya_bitti is at the end of each job, so the
  // progress display must bear calls from several threads.
  const BlokFn say = [g](const unsigned char*, uint32_t n) {
    if (g) g->ekle(n);
  };
  paralel(isler.size(), 0, [&](size_t j) {
    const std::string& ozet = isler[j]->first.first;
    const uint64_t boyut = isler[j]->first.second;
    const std::string ad = govde_adi(ozet);
    const fs::path yol = agacta(kok, ad);
    std::string neden;
    std::error_code ec;
    // The link itself is looked at, not its target, so a symbolic link to a correct body is still
    // reported as not a plain file. The ec form keeps a failure from throwing inside a worker.
    fs::file_status st = fs::symlink_status(yol, ec);
    if (!fs::exists(st)) {
      neden = "eksik";
    } else if (!fs::is_regular_file(st)) {
      neden = "düz dosya değil";
    } else {
      std::string o, hata;
      uint64_t b = 0;
      if (!ozetle(yol, o, b, hata, say)) {
        neden = hata;
      } else if (b != boyut) {
        neden = "boyutu " + std::to_string(b) + " bayt, bildirimde " + std::to_string(boyut);
      } else if (o != ozet) {
        neden = "içeriği özetiyle tutmuyor (SHA-256 " + o + ")";
      }
    }
    if (!neden.empty()) hatalar[j] = ad + " (" + isler[j]->second + "): " + neden;
    if (g) g->dosya_bitti();
  });
  if (g) g->bitir();
  for (std::string& h : hatalar) {
    if (!h.empty()) r.hatalar.push_back(std::move(h));
  }
}

}  // namespace

bool isaretci_metnini_denetle(const std::string& metin,
                              const std::array<unsigned char, 64>& anahtar, Isaretci& i, Rapor& r) {
  std::string hata;
  if (metin.size() > 4096) {
    r.hatalar.push_back(isaretci_adi() + ": 4096 bayttan büyük; launcher okumaz");
    return false;
  }
  // i is meant for use only after true; denetle and denetle_url both stop on false.
  if (!isaretci_coz(metin, anahtar.data(), ayarlar::PLATFORM, i, hata)) {
    r.hatalar.push_back(isaretci_adi() + ": " + hata);
    return false;
  }
  return true;
}

bool bildirim_metnini_denetle(const std::string& metin, const Isaretci& i, Bildirim& b, Rapor& r) {
  const std::string ad = bildirim_adi(i.bildirim);
  std::string hata;
  // Tells which way the size is off: 950 bytes against 900 in the pointer is reported as "büyük".
  // An equal size says nothing about the content, which the digest decides next.
  if (metin.size() != i.boyut) {
    r.hatalar.push_back(ad + ": boyutu işaretçideki " + std::to_string(i.boyut) + " bayttan " +
                        (metin.size() > i.boyut ? "büyük" : "küçük") +
                        " (işaretçiden sonra değiştirilmiş)");
    return false;
  }
  // Comes before parsing, so bildirim_coz sees only bytes whose digest the signed pointer names.
  if (ozet_metni(metin) != i.bildirim) {
    r.hatalar.push_back(ad + ": Bildirim özeti imzalı sürüm bilgisiyle uyuşmuyor");
    return false;
  }
  if (!bildirim_coz(metin, ayarlar::PLATFORM, b, hata)) {
    r.hatalar.push_back(ad + ": Bildirim reddedildi: " + hata);
    return false;
  }
  return true;
}

void bildirim_icerigini_denetle(const Isaretci& i, const Bildirim& b, Rapor& r) {
  // Nothing here returns early: a wrong version does not hide faults in the entries.
  if (b.surum != i.surum) {
    r.hatalar.push_back(bildirim_adi(i.bildirim) + ": Bildirimdeki sürüm (" + b.surum +
                        "), imzalı sürüm bilgisindekiyle (" + i.surum + ") aynı değil");
  }
  for (const Dosya& d : b.dosyalar) {
    if (d.ilk && !ilk_kurali(std::u16string(), d)) {
      r.hatalar.push_back(
          bildirim_adi(i.bildirim) +
          ": Bildirim reddedildi: 'ilk' satırı yalnız ayar dosyası olabilir: " + gorunur(d.yol));
    }
    // The launcher's own name is not known here; a folder of that name is
    // left to the run.
    if (launcher_adi_mi(d.yol)) {
      r.hatalar.push_back(bildirim_adi(i.bildirim) + ": " + ayrilmis_ad_metni(gorunur(d.yol)));
    }
  }
  // Returns indexes into b.dosyalar. It takes the whole list at once, so it stands outside the
  // loop over single entries.
  for (size_t k : yeni_klasorundekiler(b.dosyalar)) {
    r.hatalar.push_back(bildirim_adi(i.bildirim) + ": " +
                        ayrilmis_ad_metni(gorunur(b.dosyalar[k].yol)));
  }
}

bool denetle(const fs::path& yayin, const std::array<unsigned char, 64>& anahtar,
             DenetimOzeti& ozet, Rapor& r, Gosterge* g) {
  // Cleared first, so a check that ends at the pointer or the manifest does not leave figures from
  // an earlier call.
  ozet = DenetimOzeti();
  // r may already hold faults of the caller. Only growth counts: with 2 on entry and 3 at the end
  // the result is false, with 2 at both it is true.
  const size_t onceki_hatalar = r.hatalar.size();
  Isaretci i;
  Bildirim b;
  // The order matters: the manifest's name, size and digest are read from i, and the short circuit
  // keeps the manifest from being opened when the pointer failed.
  if (!isaretci_denetle(yayin, anahtar, i, r) || !bildirim_denetle(yayin, i, b, r)) return false;

  bildirim_icerigini_denetle(i, b, r);
  govdeleri_denetle(yayin, b.dosyalar, g, r);
  // The hints report into their own Rapor so that their information lines can wait until the check
  // has passed; their faults and warnings are passed on either way.
  Rapor ipucu;
  ipuclarini_denetle(yayin, b.dosyalar, g, ipucu);
  r.hatalar.insert(r.hatalar.end(), ipucu.hatalar.begin(), ipucu.hatalar.end());
  r.uyarilar.insert(r.uyarilar.end(), ipucu.uyarilar.begin(), ipucu.uyarilar.end());

  // Filled in even when faults were found. Entries are counted, not distinct bodies: two paths
  // sharing a 10-byte body add 2 files and 20 bytes.
  ozet.surum = i.surum;
  ozet.sira = i.sira;
  ozet.dosya = b.dosyalar.size();
  for (const Dosya& d : b.dosyalar) ozet.bayt += d.boyut;
  // The faults of the hints are already merged, so a bad hint fails the whole check while a
  // warning does not.
  if (r.hatalar.size() != onceki_hatalar) return false;
  r.bilgi.push_back("denetim tamam: sürüm " + i.surum + ", sıra " + std::to_string(i.sira) + ", " +
                    std::to_string(ozet.dosya) + " dosya, " + std::to_string(ozet.bayt) +
                    " bayt; bildirim " + bildirim_adi(i.bildirim));
  r.bilgi.insert(r.bilgi.end(), ipucu.bilgi.begin(), ipucu.bilgi.end());
  return true;
}

}  // namespace kv::yayin
