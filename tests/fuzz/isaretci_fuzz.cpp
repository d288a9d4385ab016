// isaretci_coz. The first input byte chooses the form:
//   0: the rest is a whole pointer file, checked as it comes (no forger can
//      make it verify: it must be refused with one of the parser's texts);
//   1: the rest is the signed part, signed here with the target's own key, so
//      that mutations reach the field checks: verdict, text and record must be
//      those of the rules written out below; then one signed byte is changed
//      and the file must be refused as tampered;
//   2: the rest is the signed part, signed with another key: refused as
//      tampered whatever it holds (when it fits the size cap).
#include <map>
#include <memory>
#include <set>

#include "ortak.hpp"
#include "release/base64.hpp"
#include "release/imzala.hpp"
#include "release/isaretci.hpp"

using namespace kv;
using namespace kv::fuzz;

namespace {

constexpr char kTutmuyor[] =
    "IMZA TUTMUYOR: isaretci bu anahtarla imzalanmamis ya da degistirilmis";

const std::set<std::string> kMetinler = {"isaretci cok buyuk",
                                         "isaretcide imza satiri yok",
                                         "imza gecersiz",
                                         kTutmuyor,
                                         "isaretci ASCII degil",
                                         "isaretci basligi gecersiz",
                                         "isaretci satiri gecersiz",
                                         "isaretci alanlari eksik ya da fazla",
                                         "isaretci baska platform icin",
                                         "isaretci degerleri gecersiz"};

struct Anahtarlar {
  std::unique_ptr<Imzalayici> bizim = Imzalayici::yeni();
  std::unique_ptr<Imzalayici> baska = Imzalayici::yeni();
  std::array<unsigned char, 64> acik = bizim->acik_anahtar();
};

Anahtarlar& anahtarlar() {
  static Anahtarlar a;
  return a;
}

std::string imzali(std::string_view imzalanan, const Imzalayici& k) {
  unsigned char imza[64];
  KV_SART(k.imzala(imzalanan.data(), imzalanan.size(), imza));
  return std::string(imzalanan) + "imza " + base64_yaz(imza, 64) + "\n";
}

bool rakamlar(std::string_view s, size_t en_cok) {
  return !s.empty() && s.size() <= en_cok && s[0] >= '1' && s[0] <= '9' &&
         s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Steps 5 to 11 for a signed part that verified and ends with LF: the text,
// or "" and the record.
std::string alan_modeli(std::string_view imzalanan, Isaretci& r) {
  for (unsigned char c : imzalanan)
    if (c >= 0x80) return "isaretci ASCII degil";
  size_t lf = imzalanan.find('\n');
  if (imzalanan.substr(0, lf) != "KvSON 1") return "isaretci basligi gecersiz";
  std::map<std::string, std::string> alan;
  size_t bas = lf + 1;
  while (bas < imzalanan.size()) {
    size_t son = imzalanan.find('\n', bas);
    std::string_view satir = imzalanan.substr(bas, son - bas);
    bas = son + 1;
    size_t bosluk = satir.find(' ');
    if (satir.empty() || bosluk == std::string_view::npos || bosluk + 1 == satir.size())
      return "isaretci satiri gecersiz";
    if (!alan.emplace(satir.substr(0, bosluk), satir.substr(bosluk + 1)).second)
      return "isaretci satiri gecersiz";
  }
  const std::set<std::string> anahtar_adlari = {"platform", "surum", "sira",   "zaman",
                                                "bildirim", "boyut", "zorunlu"};
  if (alan.size() != 7) return "isaretci alanlari eksik ya da fazla";
  for (const auto& [ad, deger] : alan)
    if (!anahtar_adlari.count(ad)) return "isaretci alanlari eksik ya da fazla";
  if (alan["platform"] != "windows") return "isaretci baska platform icin";
  const std::string& surum = alan["surum"];
  auto harf = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  bool surum_iyi = !surum.empty() && surum.size() <= 24 && harf(surum[0]);
  for (char c : surum) surum_iyi = surum_iyi && (harf(c) || c == '.' || c == '_' || c == '-');
  const std::string& bildirim = alan["bildirim"];
  const bool bildirim_iyi =
      bildirim.size() == 64 && bildirim.find_first_not_of("0123456789abcdef") == std::string::npos;
  if (!surum_iyi || !bildirim_iyi || !rakamlar(alan["sira"], 10) || !rakamlar(alan["boyut"], 9) ||
      (alan["zorunlu"] != "0" && alan["zorunlu"] != "1"))
    return "isaretci degerleri gecersiz";
  r.surum = surum;
  r.sira = std::stoull(alan["sira"]);
  r.bildirim = bildirim;
  r.boyut = static_cast<uint32_t>(std::stoul(alan["boyut"]));
  r.zorunlu = alan["zorunlu"] == "1";
  r.zaman = alan["zaman"];
  return "";
}

bool ayni(const Isaretci& a, const Isaretci& b) {
  return a.surum == b.surum && a.sira == b.sira && a.bildirim == b.bildirim && a.boyut == b.boyut &&
         a.zorunlu == b.zorunlu && a.zaman == b.zaman;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* veri, size_t n) {
  if (n == 0) return 0;
  Anahtarlar& k = anahtarlar();
  const int bicim = veri[0] % 3;
  std::string_view govde = metin(veri + 1, n - 1);
  Isaretci sonuc, bos;
  sonuc.zaman = "dokunulmadi";
  bos.zaman = "dokunulmadi";
  std::string hata;

  if (bicim == 0) {
    const bool kabul = isaretci_coz(govde, k.acik.data(), "windows", sonuc, hata);
    KV_SART(!kabul);
    KV_SART(kMetinler.count(hata) == 1);
    KV_SART(ayni(sonuc, bos));
    if (govde.size() > 4096) KV_SART(hata == "isaretci cok buyuk");
    return 0;
  }

  std::string imzalanan(govde);
  if (imzalanan.empty() || imzalanan.back() != '\n') imzalanan.push_back('\n');
  const std::string dosya = imzali(imzalanan, bicim == 1 ? *k.bizim : *k.baska);
  const bool kabul = isaretci_coz(dosya, k.acik.data(), "windows", sonuc, hata);
  if (dosya.size() > 4096) {
    KV_SART(!kabul && hata == "isaretci cok buyuk");
    return 0;
  }
  if (bicim == 2) {
    KV_SART(!kabul && hata == kTutmuyor);
    return 0;
  }
  // The signature line found is always the real one: the last "imza " wins,
  // and the Base64 text holds no space.
  Isaretci beklenen = bos;
  const std::string beklenen_hata = alan_modeli(imzalanan, beklenen);
  KV_SART(kabul == beklenen_hata.empty());
  if (kabul) {
    KV_SART(ayni(sonuc, beklenen));
  } else {
    KV_SART(hata == beklenen_hata);
    KV_SART(ayni(sonuc, bos));
  }

  // Any one signed byte changed: refused as tampered, never read further.
  const size_t konum = (static_cast<size_t>(veri[0]) * 131 + n) % imzalanan.size();
  std::string bozuk = dosya;
  bozuk[konum] = static_cast<char>(bozuk[konum] ^ (1 + veri[n - 1] % 255));
  Isaretci r = bos;
  std::string h;
  KV_SART(!isaretci_coz(bozuk, k.acik.data(), "windows", r, h));
  // The LF before "imza " belongs to the signature line's own framing.
  KV_SART(h == (konum + 1 == imzalanan.size() ? "isaretcide imza satiri yok" : kTutmuyor));
  KV_SART(ayni(r, bos));
  return 0;
}
