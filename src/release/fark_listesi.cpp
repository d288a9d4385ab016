/*
 * Builds and reads the text that ties one body to its binary patches. The parser splits the text
 * into lines and lines into fields, first matches the body line against the digest and size the
 * caller expects, then turns each patch line into an entry. The writer emits the same form, and
 * two small functions give the paths of a list and of a patch.
 */
#include "release/fark_listesi.hpp"

#include <set>

#include "common/metin.hpp"
#include "release/fark.hpp"
#include "release/ozet.hpp"

namespace kv {

namespace {

// A size as the manifest writes one: "0", or 1 to 13 digits without a
// leading zero, at most 2^32.
bool boyut_oku(std::string_view s, uint64_t& v) {
  if (s.empty() || s.size() > 13 || (s.size() > 1 && s[0] == '0')) return false;
  // Thirteen digits stay far below the 64-bit limit, so the sum cannot wrap before the final range
  // check.
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v <= 4294967296ull;
}

}  // namespace

std::string fark_listesi_yolu(const std::string& govde_ozeti) {
  return "dosya/" + govde_ozeti.substr(0, 2) + "/" + govde_ozeti + ".fark";
}

std::string fark_yolu(const std::string& fark_ozeti) {
  return "fark/" + fark_ozeti.substr(0, 2) + "/" + fark_ozeti;
}

bool fark_listesi_coz(std::string_view girdi, const std::string& govde_ozeti, uint64_t govde_boyutu,
                      std::vector<FarkGirdisi>& cikti, std::string& hata) {
  cikti.clear();
  if (girdi.size() > FARK_LISTESI_SINIRI) {
    hata = "fark listesi cok buyuk";
    return false;
  }
  const std::vector<std::string_view> satirlar = bol(girdi, '\n');
  // The text must end with LF, which leaves an empty last piece: a list without patches splits
  // into exactly three.
  if (satirlar.size() < 3 || satirlar[0] != "KvFARK 1" || !satirlar.back().empty()) {
    hata = "fark listesi basligi gecersiz";
    return false;
  }
  const std::vector<std::string_view> g = bol(satirlar[1], ' ');
  uint64_t boyut = 0;
  if (g.size() != 3 || g[0] != "govde" || !onaltilik_ozet_mi(g[1]) || !boyut_oku(g[2], boyut)) {
    hata = "fark listesi basligi gecersiz";
    return false;
  }
  if (g[1] != govde_ozeti || boyut != govde_boyutu) {
    hata = "fark listesi baska bir govdenin";
    return false;
  }
  // Header, body line and the empty last piece are not patches: 19 pieces mean 16 patches.
  if (satirlar.size() - 3 > FARK_LISTESI_EN_COK) {
    hata = "fark listesi satiri gecersiz";
    return false;
  }
  std::set<std::string_view> eskiler;
  for (size_t i = 2; i + 1 < satirlar.size(); ++i) {
    const std::vector<std::string_view> a = bol(satirlar[i], ' ');
    FarkGirdisi f;
    // A body above FARK_EN_BUYUK may still have a list, but one without patch lines.
    if (a.size() != 5 || a[0] != "fark" || !onaltilik_ozet_mi(a[1]) ||
        !boyut_oku(a[2], f.eski_boyut) || !onaltilik_ozet_mi(a[3]) ||
        !boyut_oku(a[4], f.fark_boyut) || f.eski_boyut > FARK_EN_BUYUK ||
        govde_boyutu > FARK_EN_BUYUK || f.fark_boyut == 0 || f.fark_boyut > govde_boyutu ||
        a[1] == govde_ozeti) {
      hata = "fark listesi satiri gecersiz";
      return false;
    }
    if (!eskiler.insert(a[1]).second) {
      hata = "fark listesinde ayni eski dosya iki kez";
      return false;
    }
    f.eski_ozet = a[1];
    f.fark_ozet = a[3];
    cikti.push_back(std::move(f));
  }
  return true;
}

std::string fark_listesi_yaz(const std::string& govde_ozeti, uint64_t govde_boyutu,
                             const std::vector<FarkGirdisi>& farklar) {
  // Nothing is checked here: 17 entries would be written, then refused by fark_listesi_coz.
  std::string s = "KvFARK 1\ngovde " + govde_ozeti + " " + std::to_string(govde_boyutu) + "\n";
  for (const FarkGirdisi& f : farklar) {
    s += "fark " + f.eski_ozet + " " + std::to_string(f.eski_boyut) + " " + f.fark_ozet + " " +
         std::to_string(f.fark_boyut) + "\n";
  }
  return s;
}

}  // namespace kv
