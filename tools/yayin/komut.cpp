// The command line of kv-yayin: options to the operations, their reports to
// the two output streams, and the exit code.
#include <map>

#include "common/ayarlar.hpp"
#include "yayin/agac.hpp"
#include "yayin/bicim.hpp"
#include "yayin/yayin.hpp"

namespace kv::yayin {

namespace {

constexpr char kKullanim[] =
    "kullanım:\n"
    "  kv-yayin anahtar --cikti KLASOR\n"
    "  kv-yayin hazirla --oyun KLASOR --yayin KLASOR --surum SURUM --anahtar DOSYA\n"
    "                   [--sira N] [--ilk YOL]... [--zorunlu] [--zaman METIN]\n"
    "  kv-yayin denetle --yayin KLASOR --anahtar-hex ONALTILIK\n";

enum class Tur { deger, coklu, bayrak };

struct Tanim {
  const char* ad;
  Tur tur;
  bool gerekli;
};

using Degerler = std::map<std::string, std::vector<std::string>>;

bool ayristir(const std::vector<std::string>& args, std::initializer_list<Tanim> tanimlar,
              Degerler& d, std::string& hata) {
  for (size_t i = 1; i < args.size(); ++i) {
    const Tanim* t = nullptr;
    for (const Tanim& x : tanimlar) {
      if (args[i] == x.ad) t = &x;
    }
    if (!t) {
      hata = "bilinmeyen seçenek: " + gorunur(args[i]);
      return false;
    }
    std::vector<std::string>& v = d[t->ad];
    if (t->tur != Tur::coklu && !v.empty()) {
      hata = std::string(t->ad) + " bir kez verilir";
      return false;
    }
    if (t->tur == Tur::bayrak) {
      v.emplace_back();
      continue;
    }
    if (i + 1 >= args.size()) {
      hata = std::string(t->ad) + " bir değer ister";
      return false;
    }
    v.push_back(args[++i]);
  }
  for (const Tanim& t : tanimlar) {
    if (t.gerekli && d[t.ad].empty()) {
      hata = std::string(t.ad) + " gerekli";
      return false;
    }
  }
  return true;
}

const std::string& tek(Degerler& d, const char* ad) { return d[ad].front(); }

// 1 to 10 digits, the first not 0: the pointer's own rule for the number.
bool sira_coz(const std::string& metin, uint64_t& sira) {
  if (metin.empty() || metin.size() > 10 || metin[0] == '0') return false;
  sira = 0;
  for (char c : metin) {
    if (c < '0' || c > '9') return false;
    sira = sira * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

void yaz(const Rapor& r, std::string& cikti, std::string& hata) {
  for (const std::string& s : r.bilgi) cikti += s + "\n";
  for (const std::string& s : r.uyarilar) hata += "uyarı: " + s + "\n";
  for (const std::string& s : r.hatalar) hata += "hata: " + s + "\n";
}

int anahtar_komutu(Degerler& d, std::string& cikti, std::string& hata) {
  Rapor r;
  AnahtarSonucu s;
  bool tamam = anahtar_uret(tek(d, "--cikti"), s, r);
  yaz(r, cikti, hata);
  return tamam ? 0 : 1;
}

int hazirla_komutu(Degerler& d, std::string& cikti, std::string& hata) {
  HazirlaSecenekleri s;
  s.oyun = tek(d, "--oyun");
  s.yayin = tek(d, "--yayin");
  s.surum = tek(d, "--surum");
  s.anahtar = tek(d, "--anahtar");
  s.ilk = d["--ilk"];
  s.zorunlu = !d["--zorunlu"].empty();
  if (!d["--zaman"].empty()) {
    s.zaman = tek(d, "--zaman");
    if (s.zaman.empty()) {
      hata += "hata: --zaman boş olamaz\n";
      return 2;
    }
  }
  if (!d["--sira"].empty()) {
    uint64_t n = 0;
    if (!sira_coz(tek(d, "--sira"), n)) {
      hata += "hata: --sira 1 ile 9999999999 arasında, başında sıfır olmayan bir sayı olmalı\n";
      return 2;
    }
    s.sira = n;
  }
  Rapor r;
  HazirlaOzeti o;
  bool tamam = hazirla(s, o, r);
  yaz(r, cikti, hata);
  if (!tamam) {
    hata += "hazırlık yapılmadı; " + isaretci_adi() + " olduğu gibi kaldı\n";
  }
  return tamam ? 0 : 1;
}

int denetle_komutu(Degerler& d, std::string& cikti, std::string& hata) {
  std::array<unsigned char, 64> anahtar;
  if (!anahtar_hex_coz(tek(d, "--anahtar-hex"), anahtar)) {
    hata += "hata: --anahtar-hex 128 onaltılık rakam olmalı (X sonra Y; IMZA_ANAHTARI değeri)\n";
    return 2;
  }
  Rapor r;
  DenetimOzeti o;
  bool tamam = denetle(tek(d, "--yayin"), anahtar, o, r);
  yaz(r, cikti, hata);
  if (!tamam) hata += "denetim başarısız: " + std::to_string(r.hatalar.size()) + " hata\n";
  return tamam ? 0 : 1;
}

}  // namespace

int calistir(const std::vector<std::string>& args, std::string& cikti, std::string& hata) {
  if (args.empty()) {
    hata += std::string("hata: komut verilmedi\n") + kKullanim;
    return 2;
  }
  const std::string& komut = args[0];
  if (komut == "--yardim" || komut == "-h" || komut == "--help" || komut == "yardim") {
    cikti += kKullanim;
    return 0;
  }
  Degerler d;
  std::string ayristirma_hatasi;
  int (*is)(Degerler&, std::string&, std::string&) = nullptr;
  bool tamam = false;
  if (komut == "anahtar") {
    is = anahtar_komutu;
    tamam = ayristir(args, {{"--cikti", Tur::deger, true}}, d, ayristirma_hatasi);
  } else if (komut == "hazirla") {
    is = hazirla_komutu;
    tamam = ayristir(args,
                     {{"--oyun", Tur::deger, true},
                      {"--yayin", Tur::deger, true},
                      {"--surum", Tur::deger, true},
                      {"--anahtar", Tur::deger, true},
                      {"--sira", Tur::deger, false},
                      {"--ilk", Tur::coklu, false},
                      {"--zorunlu", Tur::bayrak, false},
                      {"--zaman", Tur::deger, false}},
                     d, ayristirma_hatasi);
  } else if (komut == "denetle") {
    is = denetle_komutu;
    tamam = ayristir(args, {{"--yayin", Tur::deger, true}, {"--anahtar-hex", Tur::deger, true}}, d,
                     ayristirma_hatasi);
  } else {
    ayristirma_hatasi = "bilinmeyen komut: " + gorunur(komut);
  }
  if (!tamam) {
    hata += "hata: " + ayristirma_hatasi + "\n" + kKullanim;
    return 2;
  }
  return is(d, cikti, hata);
}

}  // namespace kv::yayin
