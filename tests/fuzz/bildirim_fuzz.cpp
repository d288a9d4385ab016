// bildirim_coz: an accepted manifest holds only paths the path rule accepts,
// no two paths equal once folded, digests and sizes within their rules, and
// writing the record out again gives the input byte for byte. The verdict does
// not depend on the block size of the encoding check, and an input that is
// not well-formed UTF-8 is refused as such. The check for folders named as a
// file + ".yeni" agrees with its plain definition on what is accepted.
#include <set>
#include <vector>

#include "common/metin.hpp"
#include "ortak.hpp"
#include "patcher/yollar.hpp"
#include "release/bildirim.hpp"

using namespace kv;
using namespace kv::fuzz;

namespace {

const std::set<std::string> kMetinler = {"bildirim cok buyuk", "bildirim UTF-8 degil",
                                         "bildirim basligi gecersiz ya da platform uymuyor",
                                         "bildirim surumu gecersiz", "bildirim satiri gecersiz"};

bool surum_modeli(std::string_view s) {
  auto harf = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  if (s.empty() || s.size() > 24 || !harf(s[0])) return false;
  for (char c : s)
    if (!harf(c) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

std::u16string katli_yol(const std::string& yol) {
  std::u16string k = genislet(yol);
  kucuk_harf(k);
  return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t n) {
  const std::string_view s = metin(veri, n);
  Bildirim b;
  std::string hata = "once";
  const bool kabul = bildirim_coz(s, "windows", b, hata);

  // The same verdict with encoding blocks of 4 to 67 bytes, so that block
  // joins fall inside short inputs.
  const size_t blok = 4 + (n > 0 ? veri[n - 1] % 64 : 0);
  Bildirim b2;
  std::string hata2 = "once";
  KV_SART(bildirim_coz(s, "windows", b2, hata2, 16777216, blok) == kabul);
  KV_SART(hata2 == hata);

  if (s.empty() || !utf8_coz(s)) {
    KV_SART(!kabul && hata == "bildirim UTF-8 degil");
    return 0;
  }
  if (!kabul) {
    KV_SART(kMetinler.count(hata) == 1 || hata.rfind("ayni yol iki kez: ", 0) == 0);
    return 0;
  }
  KV_SART(hata == "once");
  KV_SART(surum_modeli(b.surum));
  std::string yeniden = "KvYAMA 1\nplatform windows\nsurum " + b.surum + "\n";
  std::set<std::u16string> katli;
  for (const Dosya& d : b.dosyalar) {
    KV_SART(yol_gecerli(d.yol) && yol_modeli(d.yol));
    KV_SART(d.ozet.size() == 64 &&
            d.ozet.find_first_not_of("0123456789abcdef") == std::string::npos);
    KV_SART(d.boyut <= 4294967296ull);
    std::u16string k = genislet(d.yol);
    kucuk_harf(k);
    KV_SART(katli.insert(k).second);
    yeniden += std::string(d.ilk ? "ilk " : "dosya ") + d.ozet + " " + std::to_string(d.boyut) +
               " " + d.yol + "\n";
  }
  KV_SART(yeniden == s);

  // The folders named as a file + ".yeni", against the plain definition:
  // some entry's folded path + ".yeni/" begins this entry's folded path.
  std::vector<size_t> beklenen;
  for (size_t i = 0; i < b.dosyalar.size(); ++i) {
    const std::u16string k = katli_yol(b.dosyalar[i].yol);
    for (const Dosya& d : b.dosyalar) {
      if (k.starts_with(katli_yol(d.yol) + u".yeni/")) {
        beklenen.push_back(i);
        break;
      }
    }
  }
  KV_SART(yeni_klasorundekiler(b.dosyalar) == beklenen);
  return 0;
}
