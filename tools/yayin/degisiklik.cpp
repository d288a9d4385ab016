// The change list and what it costs players, in the summary and as JSON.
#include "yayin/degisiklik.hpp"

#include <algorithm>
#include <map>

#include "common/ayarlar.hpp"
#include "patcher/yollar.hpp"
#include "report/durum.hpp"
#include "yayin/agac.hpp"
#include "yayin/gosterge.hpp"

namespace kv::yayin {

namespace {

std::string sayi(uint64_t n) { return std::to_string(n); }

// "yamayla 310 KiB, dilimlerle 540 KiB" for one player, or empty.
std::string ipucu_metni(const OyuncuMaliyeti& m) {
  // The comma depends on s being empty, so a player with only a chunk cost gets no leading comma.
  std::string s;
  if (m.fark) s += "yamayla " + kisa_bayt(*m.fark);
  if (m.dilim) s += std::string(s.empty() ? "" : ", ") + "dilimlerle " + kisa_bayt(*m.dilim);
  return s;
}

// The change list for the publisher: the costliest first, at most kSatir
// lines (the whole list goes to --liste).
constexpr size_t kSatir = 40;

void liste_yaz(const HazirlaOzeti& o, Rapor& r) {
  using Tur = Degisiklik::Tur;
  // With no changes the heading is left out too.
  if (o.degisiklikler.empty()) return;
  r.bilgi.push_back(o.onceki_var
                        ? "  değişiklikler (önceki sürümdeki bir oyuncunun indireceğine göre):"
                        : "  dosyalar (ilk yayın: hepsi eklenen; büyükten küçüğe):");
  size_t n = 0;
  for (const Degisiklik& c : o.degisiklikler) {
    // n counts the entries already written: the 40th still passes with n at 39, and the 41st ends
    // the loop.
    if (n++ == kSatir) break;
    std::string s = c.tur == Tur::eklenen   ? "    eklenen  "
                    : c.tur == Tur::degisen ? "    değişen  "
                                            : "    kalkan   ";
    std::string maliyet = c.tur == Tur::kalkan ? "-" : kisa_bayt(c.indirilen);
    // Fills the cost out to a column of 11 characters: "310 KiB" has 7 and gets 4 spaces. A text
    // of 11 or more still gets one space, so it never touches the path.
    s += maliyet + std::string(maliyet.size() < 11 ? 11 - maliyet.size() : 1, ' ');
    s += gorunur(c.yol);
    if (c.tur == Tur::eklenen) {
      s += " (" + sayi(c.boyut) + " bayt)";
    } else if (c.tur == Tur::degisen) {
      s += " (" + sayi(c.onceki_boyut) + " -> " + sayi(c.boyut) + " bayt";
      // farki_hesapla also lists an entry whose path spelling or "ilk" flag alone changed; this
      // note explains why such a line may cost nothing.
      if (c.ozet == c.onceki_ozet) s += "; içerik aynı";
      if (!c.onceki_yol.empty()) s += "; önceki adı " + gorunur(c.onceki_yol);
      if (c.ilk && !c.onceki_ilk) s += "; 'ilk' oldu";
      if (!c.ilk && c.onceki_ilk) s += "; artık 'ilk' değil";
      if (c.ilk && c.ozet != c.onceki_ozet) s += "; 'ilk': kurulu kopyaya dokunulmaz";
      // oyuncular and o.eskiler are parallel: index k is the same earlier release in both. The
      // loop stops at the shorter one, so an entry without hint costs adds nothing here.
      for (size_t k = 0; k < c.oyuncular.size() && k < o.eskiler.size(); ++k) {
        const std::string m = ipucu_metni(c.oyuncular[k]);
        if (m.empty()) continue;
        // The heading already speaks of the previous release, so index 0 goes unnamed; later
        // indexes name their release.
        s += "; " + (k == 0 ? m : o.eskiler[k].surum + " sürümünden " + m);
      }
      s += ")";
    } else {
      s += " (" + sayi(c.onceki_boyut) + " bayt; oyuncularda silinir)";
    }
    r.bilgi.push_back(s);
  }
  // The remainder is counted from the full list: 45 changes give 40 lines and a note of 5 more.
  if (o.degisiklikler.size() > kSatir) {
    r.bilgi.push_back("    … ve " + sayi(o.degisiklikler.size() - kSatir) +
                      " değişiklik daha (hepsi için --liste DOSYA)");
  }
}

}  // namespace

// A player on the previous release downloads an added entry and a changed
// ordinary entry whole (the hints come on top in maliyetleri_ekle); an "ilk"
// file already installed is never replaced, so its change costs nothing.
void farki_hesapla(const Bildirim* onceki, const std::vector<Dosya>& girdiler, HazirlaOzeti& ozet) {
  using Tur = Degisiklik::Tur;
  // Keyed by the folded path, with pointers into onceki->dosyalar. Each match is taken out of the
  // map as it is found, so what stays at the end is what the release removes. The counters and the
  // list in ozet are added to, not reset, so ozet must come in without results of an earlier call.
  std::map<std::u16string, const Dosya*> eski;
  if (onceki) {
    // emplace keeps the first entry if two old paths fold to the same key.
    for (const Dosya& d : onceki->dosyalar) eski.emplace(katli(d.yol), &d);
  }
  for (const Dosya& d : girdiler) {
    auto it = eski.find(katli(d.yol));
    Degisiklik c;
    c.yol = d.yol;
    c.boyut = d.boyut;
    c.ozet = d.ozet;
    c.ilk = d.ilk;
    // Starts out as an added entry, which is downloaded whole; a match in the old manifest
    // corrects the type and the cost below. An added "ilk" file counts as well, since the player
    // does not have it yet.
    c.indirilen = d.boyut;
    bool indirir = true;
    if (it != eski.end()) {
      const Dosya& e = *it->second;
      // e refers to the entry in the old manifest, not to the map node, so it stays valid after
      // the erase.
      eski.erase(it);
      const bool icerik = e.ozet != d.ozet || e.boyut != d.boyut;
      // Paths are matched with case aside but compared exactly here: "Veri/a.dat" becoming
      // "veri/a.dat" is still listed as a change, with no download.
      if (!icerik && e.ilk == d.ilk && e.yol == d.yol) continue;
      c.tur = Tur::degisen;
      c.onceki_boyut = e.boyut;
      c.onceki_ozet = e.ozet;
      c.onceki_ilk = e.ilk;
      if (e.yol != d.yol) c.onceki_yol = e.yol;
      // An ordinary file that goes from 500 to 800 bytes costs 800, the whole new body and not the
      // difference. An "ilk" file with the same change costs 0, and so does a change of flag or
      // spelling alone.
      indirir = icerik && !d.ilk;
      c.indirilen = indirir ? d.boyut : 0;
    }
    // Changes that cost nothing stay in the list but out of the totals. indirir decides this
    // rather than the byte count, so an added empty file still counts as one file.
    if (indirir) {
      ++ozet.yeni_dosya;
      ozet.yeni_bayt += c.indirilen;
    }
    ozet.degisiklikler.push_back(std::move(c));
  }
  // No new entry matched these, so the path, size and digest can come only from the old manifest.
  for (const auto& [k, e] : eski) {
    Degisiklik c;
    c.tur = Tur::kalkan;
    c.yol = e->yol;
    c.onceki_boyut = e->boyut;
    c.onceki_ozet = e->ozet;
    c.onceki_ilk = e->ilk;
    ozet.degisiklikler.push_back(std::move(c));
  }
  // Matched entries have been erased by now, so the size of the map is the number of removed
  // files.
  ozet.kalkan_dosya = eski.size();
  std::stable_sort(ozet.degisiklikler.begin(), ozet.degisiklikler.end(),
                   [](const Degisiklik& a, const Degisiklik& b) {
                     // Equal costs fall back to the order of the Tur values, then to the path, so
                     // entries that cost nothing also come out in a fixed order from one run to
                     // the next.
                     if (a.indirilen != b.indirilen) return a.indirilen > b.indirilen;
                     if (a.tur != b.tur) return a.tur < b.tur;
                     return a.yol < b.yol;
                   });
}

// Runs after farki_hesapla, whose list it fills in. It leaves indirilen, the totals and the sort
// order alone, so the list stays ordered by whole-file cost even where a patch is much smaller.
void maliyetleri_ekle(const std::vector<EskiYayin>& eskiler, const IpucuOzeti& ipucu,
                      HazirlaOzeti& ozet) {
  ozet.dizin = ipucu.dizin;
  ozet.dizin_bayt = ipucu.dizin_bayt;
  ozet.fark = ipucu.fark;
  ozet.fark_bayt = ipucu.fark_bayt;
  ozet.fark_listesi = ipucu.liste;
  ozet.eskiler.clear();
  for (size_t k = 0; k < eskiler.size(); ++k) {
    // toplam_butun and toplam are read by the index of eskiler without a check, so both must hold
    // at least as many elements.
    ozet.eskiler.push_back(
        {eskiler[k].surum, eskiler[k].sira, ipucu.toplam_butun[k], ipucu.toplam[k]});
  }
  for (Degisiklik& c : ozet.degisiklikler) {
    if (c.tur == Degisiklik::Tur::kalkan) continue;
    // The lookup uses the new path in its exact spelling. Removed entries are skipped because they
    // have no new body to download, and an entry without a match keeps its oyuncular as it was.
    auto it = ipucu.maliyet.find(c.yol);
    if (it != ipucu.maliyet.end()) c.oyuncular = it->second;
  }
}

void ozet_yaz(const Isaretci& i, const HazirlaOzeti& o, Rapor& r) {
  if (o.kuru) {
    r.bilgi.push_back("kuru çalışma: hiçbir şey yazılmadı; yayınlansaydı:");
  }
  // Everything here is appended to r.bilgi, so the order of these calls is the order of the lines.
  // In a dry run only the wording changes; the figures come from the same fields.
  r.bilgi.push_back(std::string(o.kuru ? "yayın" : "yayın hazır") + ": sürüm " + i.surum +
                    ", sıra " + sayi(i.sira) + (i.zorunlu ? ", zorunlu" : "") + ", zaman " +
                    i.zaman);
  r.bilgi.push_back("  dosya: " + sayi(o.dosya) + ", toplam " + bayt_metni(o.bayt));
  liste_yaz(o, r);
  if (o.onceki_var) {
    r.bilgi.push_back(
        "  önceki sürüme (" + o.onceki_surum + ", sıra " + sayi(o.onceki_sira) +
        ") göre yeni ya da değişen: " + sayi(o.yeni_dosya) + " dosya, " + bayt_metni(o.yeni_bayt) +
        " (güncel bir oyuncunun indireceği); kalkan: " + sayi(o.kalkan_dosya) + " dosya");
  } else {
    r.bilgi.push_back("  ilk yayın: yeni " + sayi(o.yeni_dosya) + " dosya, " +
                      bayt_metni(o.yeni_bayt));
  }
  // maliyetleri_ekle fills this list; when it is empty, no line is written.
  for (const EskiOzet& e : o.eskiler) {
    r.bilgi.push_back("  " + e.surum + " (sıra " + sayi(e.sira) +
                      ") sürümündeki bir oyuncu yama ve dilimlerle " + bayt_metni(e.indirilen) +
                      " indirir (bütün dosyalarla " + bayt_metni(e.butun) + ")");
  }
  r.bilgi.push_back(std::string(o.kuru ? "  dosya/ altına yazılacak gövde: "
                                       : "  dosya/ altına yazılan gövde: ") +
                    sayi(o.yazilan_govde) + ", " + bayt_metni(o.yazilan_bayt));
  r.bilgi.push_back(std::string(o.kuru ? "  yazılacak ipuçları: " : "  yazılan ipuçları: ") +
                    sayi(o.dizin) + " dilim dizini (" + kisa_bayt(o.dizin_bayt) + "), " +
                    sayi(o.fark) + " fark (" + kisa_bayt(o.fark_bayt) + "), " +
                    sayi(o.fark_listesi) + " fark listesi");
  r.bilgi.push_back("  bildirim: " + bildirim_adi(i.bildirim) + " (" + sayi(i.boyut) + " bayt)");
  r.bilgi.push_back("  işaretçi: " + isaretci_adi());
  // The pointer goes up last because a launcher follows it to the manifest and from there to the
  // bodies; published earlier, it would name files the server does not have yet. A dry run wrote
  // nothing, so there is nothing to upload.
  if (!o.kuru) {
    r.bilgi.push_back("sunucuya yükleme sırası: fark/ ve dosya/, sonra " +
                      std::string(ayarlar::PLATFORM) + "/bildirim/, en son " + isaretci_adi());
  }
}

// These are the JSON values, kept in plain ASCII ("degisen"), unlike the words of the summary
// ("değişen").
const char* tur_adi(Degisiklik::Tur t) {
  switch (t) {
    case Degisiklik::Tur::eklenen:
      return "eklenen";
    case Degisiklik::Tur::degisen:
      return "degisen";
    case Degisiklik::Tur::kalkan:
      return "kalkan";
  }
  // The switch has no default, so a Tur added without a case would end here and give an empty
  // "tur".
  return "";
}

std::string degisiklik_json(const HazirlaOzeti& o) {
  auto n = [](uint64_t x) { return std::to_string(x); };
  // The JSON is put together by hand. Versions, times and paths go through json_dizesi; the
  // digests and type names further down are put between quotes as they are, so they must hold
  // nothing that JSON needs escaped.
  std::string j = "{\n  \"surum\": " + json_dizesi(o.surum) + ",\n  \"sira\": " + n(o.sira) +
                  ",\n  \"zaman\": " + json_dizesi(o.zaman) +
                  ",\n  \"kuru\": " + (o.kuru ? "true" : "false") + ",\n  \"onceki\": ";
  if (o.onceki_var) {
    j += "{\"surum\": " + json_dizesi(o.onceki_surum) + ", \"sira\": " + n(o.onceki_sira) + "}";
  } else {
    j += "null";
  }
  j += ",\n  \"bildirim\": " + json_dizesi(o.bildirim) + ",\n  \"dosya\": " + n(o.dosya) +
       ",\n  \"bayt\": " + n(o.bayt) + ",\n  \"indirilecek_dosya\": " + n(o.yeni_dosya) +
       ",\n  \"indirilecek_bayt\": " + n(o.yeni_bayt) +
       ",\n  \"kalkan_dosya\": " + n(o.kalkan_dosya) + ",\n  \"eskiler\": [";
  for (size_t k = 0; k < o.eskiler.size(); ++k) {
    const EskiOzet& e = o.eskiler[k];
    j += std::string(k ? ", " : "") + "{\"surum\": " + json_dizesi(e.surum) +
         ", \"sira\": " + n(e.sira) + ", \"butun\": " + n(e.butun) +
         ", \"indirilen\": " + n(e.indirilen) + "}";
  }
  j += "],\n  \"ipuclari\": {\"dilim_dizini\": " + n(o.dizin) +
       ", \"dilim_dizini_bayt\": " + n(o.dizin_bayt) + ", \"fark\": " + n(o.fark) +
       ", \"fark_bayt\": " + n(o.fark_bayt) + ", \"fark_listesi\": " + n(o.fark_listesi) +
       "},\n  \"degisiklikler\": [";
  // Marks the first element, for the commas and the closing bracket; it is not the "ilk" flag of
  // an entry.
  bool ilk = true;
  for (const Degisiklik& c : o.degisiklikler) {
    j += ilk ? "\n    {" : ",\n    {";
    ilk = false;
    j += "\"tur\": \"" + std::string(tur_adi(c.tur)) + "\", \"yol\": " + json_dizesi(c.yol);
    // The keys depend on the type: an added entry has no previous size or digest, a removed one
    // has no new size, digest or players, and a changed one has both sides.
    if (c.tur != Degisiklik::Tur::kalkan) {
      j += ", \"boyut\": " + n(c.boyut) + ", \"ozet\": \"" + c.ozet + "\"";
    }
    if (c.tur != Degisiklik::Tur::eklenen) {
      j += ", \"onceki_boyut\": " + n(c.onceki_boyut) + ", \"onceki_ozet\": \"" + c.onceki_ozet +
           "\"";
    }
    if (!c.onceki_yol.empty()) j += ", \"onceki_yol\": " + json_dizesi(c.onceki_yol);
    if (c.tur == Degisiklik::Tur::degisen) {
      j += std::string(", \"onceki_ilk\": ") + (c.onceki_ilk ? "true" : "false");
    }
    j += std::string(", \"ilk\": ") + (c.ilk ? "true" : "false") +
         ", \"indirilen\": " + n(c.indirilen);
    if (c.tur != Degisiklik::Tur::kalkan) {
      j += ", \"oyuncular\": [";
      // Paired by index with o.eskiler as in liste_yaz, but here players without a hint are
      // written too. The array is empty when the hints gave this entry no costs.
      for (size_t k = 0; k < c.oyuncular.size() && k < o.eskiler.size(); ++k) {
        const OyuncuMaliyeti& m = c.oyuncular[k];
        // A hint that does not exist becomes null, so a reader can tell it from one of 0 bytes.
        auto secimli = [&](const std::optional<uint64_t>& v) { return v ? n(*v) : "null"; };
        j += std::string(k ? ", " : "") + "{\"sira\": " + n(o.eskiler[k].sira) +
             ", \"butun\": " + n(m.degisti ? m.butun : 0) + ", \"fark\": " + secimli(m.fark) +
             ", \"dilim\": " + secimli(m.dilim) + ", \"indirilen\": " + n(m.indirilen()) + "}";
      }
      j += "]";
    }
    j += "}";
  }
  // With no changes the bracket closes at once as "[]"; otherwise it goes on its own line.
  j += ilk ? "]\n}\n" : "\n  ]\n}\n";
  return j;
}

}  // namespace kv::yayin
