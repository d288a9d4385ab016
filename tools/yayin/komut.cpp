// The command line of kv-yayin: options to the operations, their reports to
// the two output streams, and the exit code. Every command and option is
// described once, in the tables below; parsing, help and suggestions all read
// them.
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>

#include "common/ayarlar.hpp"
#include "common/metin.hpp"
#include "yayin/agac.hpp"
#include "yayin/bicim.hpp"
#include "yayin/gosterge.hpp"
#include "yayin/yayin.hpp"

namespace kv::yayin {

namespace {

constexpr char kKilavuz[] = "ayrıntılar: docs/yayinci.md (yayıncı kılavuzu)\n";

// How an option takes values: deger once, coklu at each of several uses, bayrak none.
enum class Tur { deger, coklu, bayrak };
enum class Gerek { hayir, evet, biri };  // biri: exactly one of the command's `biri` options

// One row of a command's table; the strings are borrowed, here from literals. deger may be null
// only for a bayrak that is not `biri`, since kullanim appends it unchecked for a `biri` option
// and ayristir does so when a value is missing.
struct Secenek {
  const char* ad;
  Tur tur;
  Gerek gerek;
  const char* deger;     // the value's name in the help, for deger and coklu
  const char* aciklama;  // with the default where there is one
};

using Degerler = std::map<std::string, std::vector<std::string>>;
using Is = int (*)(Degerler&, std::string&, std::string&);

// `is` gets the parsed values and the two output texts, and what it returns becomes the exit code.
// The handlers look options up by their spelling, so a renamed option has to change in the table
// and in its handler together.
struct Komut {
  const char* ad;
  const char* ozet;
  std::vector<Secenek> secenekler;
  Is is;
};

const Secenek kSessiz{"--sessiz", Tur::bayrak, Gerek::hayir, nullptr,
                      "ilerlemeyi standart hataya yazma (varsayılan: yazılır; uçbirimde tek "
                      "satır, değilse birkaç saniyede bir satır)"};
const Secenek kAnahtarHex{"--anahtar-hex", Tur::deger, Gerek::evet, "ONALTILIK",
                          "launcher'ın derlendiği açık anahtar (IMZA_ANAHTARI, 128 onaltılık "
                          "rakam; acik_anahtar.txt)"};

// "hazirla --oyun KLASÖR ..." for the usage line.
std::string kullanim(const Komut& k) {
  std::string s = "kv-yayin " + std::string(k.ad);
  bool acik = false;  // inside "(a | b)"
  for (const Secenek& o : k.secenekler) {
    // The bracket stays open while `biri` options follow each other, so they must stand side by
    // side in the table. denetle gives "(--yayin KLASÖR | --url TABAN) --anahtar-hex ONALTILIK
    // [seçenekler]".
    if (acik && o.gerek != Gerek::biri) {
      s += ")";
      acik = false;
    }
    if (o.gerek == Gerek::evet) {
      s += std::string(" ") + o.ad + (o.deger ? " " : "") + (o.deger ? o.deger : "");
    } else if (o.gerek == Gerek::biri) {
      s += acik ? " | " : " (";
      s += std::string(o.ad) + " " + o.deger;
      acik = true;
    }
  }
  // Closes the bracket when the table ends with a `biri` option.
  if (acik) s += ")";
  if (std::any_of(k.secenekler.begin(), k.secenekler.end(),
                  [](const Secenek& o) { return o.gerek == Gerek::hayir; })) {
    s += " [seçenekler]";
  }
  return s;
}

// Characters, not bytes: the help is aligned as it is seen.
size_t karakter(const std::string& s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are left out, so KLASÖR counts as 6
  // although it has 7 bytes.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// `metin` wrapped at 100 columns, every line after the first indented by `girinti`.
std::string sar(const std::string& metin, size_t girinti, size_t ilk_sutun) {
  std::string s, satir;
  size_t sutun = ilk_sutun;
  size_t bas = 0;
  while (bas < metin.size()) {
    size_t son = metin.find(' ', bas);
    if (son == std::string::npos) son = metin.size();
    std::string kelime = metin.substr(bas, son - bas);
    // A line may fill 100 columns exactly: at column 95 a word of 4 still fits (95 + 1 + 4), one
    // of 5 wraps. The first test stops an overlong word from leaving an empty line when it already
    // stands at the indent.
    if (sutun > girinti && sutun + 1 + karakter(kelime) > 100) {
      s += '\n';
      s.append(girinti, ' ');
      sutun = girinti;
    } else if (sutun > ilk_sutun || (sutun > girinti && !s.empty())) {
      // Reached only when the line already holds text, so neither the first word nor the first one
      // after a wrap gets a space in front.
      s += ' ';
      ++sutun;
    }
    s += kelime;
    sutun += karakter(kelime);
    bas = son + 1;
  }
  return s;
}

std::string komut_yardimi(const Komut& k) {
  std::string s = sar("kv-yayin " + std::string(k.ad) + ": " + k.ozet, 2, 0) +
                  "\n\nkullanım: " + kullanim(k) + "\n\nseçenekler:\n";
  // Descriptions start at column 26: "  --cikti KLASÖR" has 16 characters and gets 10 spaces. A
  // name of 26 or more would leave no gap, so its description moves to the next line. The --help
  // line below is spaced by hand to the same column and has to follow a change here.
  constexpr size_t kGirinti = 26;
  for (const Secenek& o : k.secenekler) {
    std::string bas = "  " + std::string(o.ad) + (o.deger ? std::string(" ") + o.deger : "");
    if (karakter(bas) < kGirinti)
      bas += std::string(kGirinti - karakter(bas), ' ');
    else
      bas += "\n" + std::string(kGirinti, ' ');
    const char* gerek = o.gerek == Gerek::evet   ? "(gerekli) "
                        : o.gerek == Gerek::biri ? "(biri gerekli) "
                                                 : "";
    s += bas +
         sar(gerek + std::string(o.aciklama) +
                 (o.tur == Tur::coklu ? "; birden çok kez verilebilir" : ""),
             kGirinti, kGirinti) +
         "\n";
  }
  s += "  --help, --yardim        bu yardım\n\n";
  s += kKilavuz;
  return s;
}

// Edit distance, for the closest known name to a mistyped one.
size_t uzaklik(const std::string& a, const std::string& b) {
  // Two rows of the edit table are enough: once[j] is the distance from the first i - 1 bytes of a
  // to the first j bytes of b, and simdi is the row being filled.
  std::vector<size_t> once(b.size() + 1), simdi(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) once[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    simdi[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The three choices are to drop a byte of a, to insert one of b, or to replace one, which is
      // free when both are equal. From --surm to --surum the result is 1.
      simdi[j] = std::min({once[j] + 1, simdi[j - 1] + 1, once[j - 1] + (a[i - 1] != b[j - 1])});
    }
    // The finished row is now in once, which is why the answer is read from there. With an empty a
    // the loop never runs and the first row gives the length of b.
    std::swap(once, simdi);
  }
  return once[b.size()];
}

// Keeps the nearest name, the first in table order when several are equally near. The result is
// the tail of an error message, empty when there is nothing to suggest.
std::string oneri(const std::string& yanlis, const std::vector<std::string>& adlar) {
  const std::string* en = nullptr;
  size_t en_uzaklik = 0;
  for (const std::string& a : adlar) {
    size_t u = uzaklik(yanlis, a);
    if (!en || u < en_uzaklik) {
      en = &a;
      en_uzaklik = u;
    }
  }
  // A suggestion only when it is plausibly what was meant.
  if (!en || en_uzaklik > std::max<size_t>(2, en->size() / 3)) return "";
  // The limit is 2 edits, or a third of the known name's length where that is more: 4 for
  // --anahtar-hex, which has 13 characters.
  return "; bunu mu demek istediniz: " + *en;
}

bool yardim_mi(const std::string& a) {
  return a == "--help" || a == "--yardim" || a == "-h" || a == "yardim";
}

// Every fault of the command line at once: unknown options (with the closest
// known one), missing values, repeated options, and all missing required ones.
bool ayristir(const std::vector<std::string>& args, const Komut& k, Degerler& d,
              std::vector<std::string>& hatalar) {
  std::vector<std::string> adlar;
  for (const Secenek& o : k.secenekler) adlar.push_back(o.ad);
  // args[0] is the command's name, so the options begin at 1.
  for (size_t i = 1; i < args.size(); ++i) {
    const Secenek* t = nullptr;
    for (const Secenek& x : k.secenekler) {
      if (args[i] == x.ad) t = &x;
    }
    if (!t) {
      // With position 0, rfind can match only at the start: this asks whether the argument begins
      // with a dash.
      if (args[i].rfind("-", 0) != 0) {
        hatalar.push_back("beklenmeyen değer: " + gorunur(args[i]) +
                          " (değerler seçeneklerinin arkasından gelir)");
        continue;
      }
      hatalar.push_back("bilinmeyen seçenek: " + gorunur(args[i]) + oneri(args[i], adlar));
      // Its value, if it had one, is not a second fault.
      if (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0) ++i;
      continue;
    }
    // The lookup creates the entry, so v shows any earlier use of the same option. A repeat is
    // reported, yet its value is still consumed below and does not turn up as a stray one.
    std::vector<std::string>& v = d[t->ad];
    if (t->tur != Tur::coklu && !v.empty()) {
      hatalar.push_back(std::string(t->ad) + " bir kez verilir");
    }
    if (t->tur == Tur::bayrak) {
      // The empty string only marks the flag as given, so var can test flags and values alike.
      v.emplace_back();
      continue;
    }
    if (i + 1 >= args.size()) {
      hatalar.push_back(std::string(t->ad) + " bir değer ister (" + t->deger + ")");
      continue;
    }
    // Whatever follows is the value, even if it starts with a dash. The increment steps over it,
    // so the loop does not read it as an option.
    v.push_back(args[++i]);
  }
  // Missing options are gathered and named in one message. This pass is also what lets a handler
  // call tek on an `evet` option without asking var.
  std::vector<std::string> eksik, biri;
  size_t verilen_biri = 0;
  for (const Secenek& o : k.secenekler) {
    if (o.gerek == Gerek::evet && d[o.ad].empty()) eksik.push_back(o.ad);
    if (o.gerek == Gerek::biri) {
      biri.push_back(o.ad);
      // Counts the options given, not their uses, so the same one given twice still adds 1.
      verilen_biri += !d[o.ad].empty();
    }
  }
  // With neither option given to denetle, "--yayin ya da --url" goes to the front of the missing
  // ones; with both, the pair becomes an error of its own.
  if (!biri.empty() && verilen_biri != 1) {
    std::string s;
    for (const std::string& b : biri) s += (s.empty() ? "" : " ya da ") + b;
    if (verilen_biri == 0)
      eksik.insert(eksik.begin(), s);
    else
      hatalar.push_back(s + ": yalnız biri verilir");
  }
  if (!eksik.empty()) {
    std::string s;
    for (const std::string& e : eksik) s += (s.empty() ? "" : ", ") + e;
    hatalar.push_back("eksik seçenek" + std::string(eksik.size() > 1 ? "ler: " : ": ") + s);
  }
  return hatalar.empty();
}

// Needs at least one value, because front on an empty list is undefined. ayristir guarantees one
// for `evet` options; for the others ask var first.
const std::string& tek(Degerler& d, const char* ad) { return d[ad].front(); }
// operator[] adds an empty list for a name that was not given, which is why d cannot be const.
bool var(Degerler& d, const char* ad) { return !d[ad].empty(); }

// 1 to 10 digits, the first not 0: the pointer's own rule for the number.
bool sira_coz(const std::string& metin, uint64_t& sira) {
  return ondalik_oku(metin, 10, OndeSifir::olmaz, sira);
}

// The range, both ends included, is tested on the 64-bit value before narrowing; 4294967297 would
// otherwise become 1. On failure n is left alone, so a default in it survives.
bool kucuk_sayi(const std::string& metin, unsigned en_az, unsigned en_cok, unsigned& n) {
  uint64_t x = 0;
  if (!sira_coz(metin, x) || x < en_az || x > en_cok) return false;
  n = static_cast<unsigned>(x);
  return true;
}

// Only r.bilgi goes to cikti. Warnings and errors go to hata with their prefixes, so redirecting
// standard output does not swallow them.
void yaz(const Rapor& r, std::string& cikti, std::string& hata) {
  for (const std::string& s : r.bilgi) cikti += s + "\n";
  for (const std::string& s : r.uyarilar) hata += "uyarı: " + s + "\n";
  for (const std::string& s : r.hatalar) hata += "hata: " + s + "\n";
}

// Writes its own message on refusal, so the callers just return 2. The option must be present:
// denetle and temizle require it, hazirla asks var first.
bool anahtar_hex_al(Degerler& d, std::array<unsigned char, 64>& anahtar, std::string& hata) {
  if (anahtar_hex_coz(tek(d, "--anahtar-hex"), anahtar)) return true;
  hata += "hata: --anahtar-hex 128 onaltılık rakam olmalı (X sonra Y; IMZA_ANAHTARI değeri)\n";
  return false;
}

// Progress goes straight to the process's standard error, beside the report.
std::unique_ptr<Gosterge> gosterge(Degerler& d) {
  // --sessiz gives a null pointer, which is handed on as it is; ipuclarini_denetle, for one, tests
  // g before each use.
  if (var(d, "--sessiz")) return nullptr;
  return std::make_unique<Gosterge>(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
}

int anahtar_komutu(Degerler& d, std::string& cikti, std::string& hata) {
  Rapor r;
  AnahtarSonucu s;
  bool tamam = anahtar_uret(tek(d, "--cikti"), s, r);
  yaz(r, cikti, hata);
  return tamam ? 0 : 1;
}

// Turns the options into HazirlaSecenekleri. The numbers, the time text and the public key are
// tested before hazirla is called, so an exit code of 2 means it was not started.
int hazirla_komutu(Degerler& d, std::string& cikti, std::string& hata) {
  HazirlaSecenekleri s;
  s.oyun = tek(d, "--oyun");
  s.yayin = tek(d, "--yayin");
  s.surum = tek(d, "--surum");
  s.anahtar = tek(d, "--anahtar");
  // --ilk may be repeated, so the whole list is taken; it is empty when the option was not given.
  s.ilk = d["--ilk"];
  s.zorunlu = var(d, "--zorunlu");
  s.kuru = var(d, "--kuru");
  s.ilk_yayin = var(d, "--ilk-yayin");
  s.zorla = var(d, "--zorla");
  if (var(d, "--liste")) s.liste = tek(d, "--liste");
  // The option is negative and the field positive: patches are prepared unless --yama-yok is
  // given.
  s.fark = !var(d, "--yama-yok");
  if (var(d, "--bellek")) {
    unsigned mib = 0;
    if (!kucuk_sayi(tek(d, "--bellek"), 64, 16777216, mib)) {
      hata += "hata: --bellek 64 ile 16777216 arasında bir MiB sayısı olmalı\n";
      return 2;
    }
    // MiB to bytes. The widening has to come before the shift: 4096 MiB is already 4294967296
    // bytes, one more than 32 bits hold. The upper limit of 16777216 MiB gives 2 to the power 44.
    s.bellek = uint64_t(mib) << 20;
  }
  if (var(d, "--zaman")) {
    s.zaman = tek(d, "--zaman");
    if (s.zaman.empty()) {
      hata += "hata: --zaman boş olamaz\n";
      return 2;
    }
  }
  if (var(d, "--sira")) {
    uint64_t n = 0;
    if (!sira_coz(tek(d, "--sira"), n)) {
      hata += "hata: --sira 1 ile 9999999999 arasında, başında sıfır olmayan bir sayı olmalı\n";
      return 2;
    }
    s.sira = n;
  }
  if (var(d, "--anahtar-hex")) {
    std::array<unsigned char, 64> a;
    if (!anahtar_hex_al(d, a, hata)) return 2;
    s.beklenen_anahtar = a;
  }
  std::unique_ptr<Gosterge> g = gosterge(d);
  // s only borrows the pointer: g must live until hazirla returns, and s must not serve another
  // run after the reset below.
  s.gosterge = g.get();
  Rapor r;
  HazirlaOzeti o;
  bool tamam = hazirla(s, o, r);
  g.reset();
  yaz(r, cikti, hata);
  if (!tamam) {
    hata += "hazırlık yapılmadı; " + isaretci_adi() + " olduğu gibi kaldı\n";
  }
  return tamam ? 0 : 1;
}

int denetle_komutu(Degerler& d, std::string& cikti, std::string& hata) {
  std::array<unsigned char, 64> anahtar;
  if (!anahtar_hex_al(d, anahtar, hata)) return 2;
  // ayristir has already made sure that exactly one of --yayin and --url is given, so the else
  // branch below can read --url without asking var. What remains to refuse here are the sampling
  // options beside a tree.
  if (var(d, "--yayin") && (var(d, "--hepsi") || var(d, "--ornek"))) {
    hata += "hata: --hepsi ve --ornek yalnız --url ile (--yayin her gövdeyi denetler)\n";
    return 2;
  }
  Rapor r;
  DenetimOzeti o;
  std::unique_ptr<Gosterge> g = gosterge(d);
  bool tamam = false;
  if (var(d, "--yayin")) {
    tamam = denetle(tek(d, "--yayin"), anahtar, o, r, g.get());
  } else {
    UrlDenetimSecenekleri s;
    s.taban = tek(d, "--url");
    s.anahtar = anahtar;
    s.hepsi = var(d, "--hepsi");
    // The && keeps tek from being called without a value; when --ornek is absent, s.ornek keeps
    // its default.
    if (var(d, "--ornek") && !kucuk_sayi(tek(d, "--ornek"), 1, 100000, s.ornek)) {
      hata += "hata: --ornek 1 ile 100000 arasında bir sayı olmalı\n";
      return 2;
    }
    s.gosterge = g.get();
    tamam = denetle_url(s, o, r);
  }
  g.reset();
  yaz(r, cikti, hata);
  // The count comes from the report itself, so it covers the errors that yaz has just listed.
  if (!tamam) hata += "denetim başarısız: " + std::to_string(r.hatalar.size()) + " hata\n";
  return tamam ? 0 : 1;
}

int temizle_komutu(Degerler& d, std::string& cikti, std::string& hata) {
  TemizleSecenekleri s;
  s.yayin = tek(d, "--yayin");
  if (!anahtar_hex_al(d, s.anahtar, hata)) return 2;
  // The least value is 1, so a command line cannot ask to keep no release at all.
  if (var(d, "--tut") && !kucuk_sayi(tek(d, "--tut"), 1, 100000, s.tut)) {
    hata += "hata: --tut 1 ile 100000 arasında bir sayı olmalı\n";
    return 2;
  }
  s.kuru = var(d, "--kuru");
  Rapor r;
  TemizleOzeti o;
  bool tamam = temizle(s, o, r);
  yaz(r, cikti, hata);
  return tamam ? 0 : 1;
}

// Built at the first call and kept until the process ends, so the Komut pointer in calistir stays
// valid. The order of the rows is the order in the help, and it decides which of two equally near
// names oneri picks.
const std::vector<Komut>& komutlar() {
  static const std::vector<Komut> k = {
      {"anahtar",
       "yeni bir imza anahtarı çifti üretir (özel anahtar 0600, açık anahtar onaltılık)",
       {{"--cikti", Tur::deger, Gerek::evet, "KLASÖR",
         "anahtarların yazılacağı klasör (yoksa oluşturulur; içindeki anahtarların üzerine "
         "yazılmaz)"}},
       anahtar_komutu},
      {"hazirla",
       "bir oyun klasöründen imzalı bir yayın hazırlar: gövdeler, bildirim, en son işaretçi; "
       "önceki yayına göre değişiklik listesini yazar",
       {{"--oyun", Tur::deger, Gerek::evet, "KLASÖR",
         "oyuncuların sahip olacağı haliyle oyun klasörü; içindeki her düz dosya bir girdi olur"},
        {"--yayin", Tur::deger, Gerek::evet, "KLASÖR",
         "yayın ağacı (sunucuya yüklenen klasör); windows/son.txt içermeli (yeni ağaç için "
         "--ilk-yayin)"},
        {"--surum", Tur::deger, Gerek::evet, "SÜRÜM",
         "oyunculara gösterilen sürüm: 1-24 karakter; harf, rakam, '.', '_', '-'"},
        {"--anahtar", Tur::deger, Gerek::evet, "DOSYA", "özel imza anahtarı (PEM)"},
        {"--anahtar-hex", Tur::deger, Gerek::hayir, "ONALTILIK",
         "launcher'ın derlendiği açık anahtar; özel anahtar onunla eşleşmezse imzalanmaz "
         "(varsayılan: denetlenmez)"},
        {"--sira", Tur::deger, Gerek::hayir, "N",
         "sıra numarası (varsayılan: ağaçtaki işaretçinin sırası + 1, yeni ağaçta 1)"},
        {"--ilk", Tur::coklu, Gerek::hayir, "YOL",
         "yalnız eksikse kurulan ayar dosyası (büyük/küçük harf ayrılmaz; .exe, .dll, .pck, "
         ".pyd, .bat, .cmd olamaz)"},
        {"--zorunlu", Tur::bayrak, Gerek::hayir, nullptr,
         "yayını işaretçide zorunlu olarak işaretler (varsayılan: değil)"},
        {"--zaman", Tur::deger, Gerek::hayir, "METİN",
         "yayının zaman metni, ASCII tek satır (varsayılan: şimdiki UTC zamanı)"},
        {"--kuru", Tur::bayrak, Gerek::hayir, nullptr,
         "kuru çalışma: her denetim ve değişiklik listesi, ağaca hiçbir şey yazılmaz"},
        {"--liste", Tur::deger, Gerek::hayir, "DOSYA",
         "değişiklik listesini JSON olarak bu dosyaya yazar (kuru çalışmada da)"},
        {"--ilk-yayin", Tur::bayrak, Gerek::hayir, nullptr,
         "ağaçta henüz işaretçi yok ve bu bilerek yapılıyor (ilk yayın)"},
        {"--zorla", Tur::bayrak, Gerek::hayir, nullptr,
         "hiçbir dosyayı değiştirmeyen ya da önceki sürüm adını başka içerikle kullanan yayına "
         "izin verir"},
        {"--yama-yok", Tur::bayrak, Gerek::hayir, nullptr,
         "son iki yayının dosyalarından fark (yama) hazırlamaz; dilim dizinleri yine yazılır"},
        {"--bellek", Tur::deger, Gerek::hayir, "MiB",
         "farkları hazırlayan işlerin aynı anda kullanabileceği bellek (varsayılan: boş "
         "belleğin dörtte üçü)"},
        kSessiz},
       hazirla_komutu},
      {"denetle",
       "yayın ağacını ya da canlı sunucuyu launcher'ın denetlediği gibi denetler",
       {{"--yayin", Tur::deger, Gerek::biri, "KLASÖR", "denetlenecek yayın ağacı (her gövde)"},
        {"--url", Tur::deger, Gerek::biri, "TABAN",
         "denetlenecek canlı sunucunun taban adresi (launcher'ın YAMA_TABAN_URL değeri): "
         "işaretçi, bildirim, gövdeler, Cache-Control, Range, yönlendirme, sertifika"},
        kAnahtarHex,
        {"--hepsi", Tur::bayrak, Gerek::hayir, nullptr,
         "--url ile: her gövdeyi indirip özetler (varsayılan: bir örnek)"},
        {"--ornek", Tur::deger, Gerek::hayir, "N",
         "--url ile: indirilip özetlenecek gövde sayısı, 1-100000 (varsayılan: 16; toplamı en "
         "çok 256 MiB olacak biçimde seçilir)"},
        kSessiz},
       denetle_komutu},
      {"temizle",
       "son yayınların hiçbirinin adlandırmadığı gövdeleri ve bildirimleri ağaçtan siler (önce "
       "işaretçiyi ve geçmişi doğrular)",
       {{"--yayin", Tur::deger, Gerek::evet, "KLASÖR", "temizlenecek yayın ağacı"},
        kAnahtarHex,
        {"--tut", Tur::deger, Gerek::hayir, "N",
         "dosyaları kalacak son yayın sayısı, şimdiki dahil (varsayılan: 3)"},
        {"--kuru", Tur::bayrak, Gerek::hayir, nullptr,
         "kuru çalışma: silinecekleri ve baytlarını listeler, hiçbir şey silmez"}},
       temizle_komutu},
  };
  return k;
}

std::string genel_yardim() {
  std::string s =
      "kv-yayin: Qorvan launcher'ı için yayın hazırlama, imzalama ve denetleme aracı\n\n"
      "komutlar:\n";
  for (const Komut& k : komutlar()) {
    std::string ad = "  " + std::string(k.ad);
    // resize counts bytes and would also cut: a command's name has to be ASCII and at most 9
    // letters long to leave a space before column 12.
    ad.resize(12, ' ');
    s += ad + sar(k.ozet, 12, 12) + "\n";
  }
  s += "\nkullanım:\n";
  for (const Komut& k : komutlar()) s += "  " + kullanim(k) + "\n";
  s += "\n  kv-yayin KOMUT --help   komutun bütün seçenekleri ve varsayılanları\n"
       "  kv-yayin --surum        aracın sürümü\n\n"
       "çıkış kodları: 0 başarılı, 1 işlem başarısız (hatalar standart hatada 'hata:' ile), "
       "2 komut satırı yanlış\n";
  s += kKilavuz;
  return s;
}

}  // namespace

// Takes the arguments without the program's name. Help that was asked for goes to cikti with 0;
// the same help after a mistake goes to hata with 2.
int calistir(const std::vector<std::string>& args, std::string& cikti, std::string& hata) {
  if (args.empty()) {
    hata += "hata: komut verilmedi\n\n" + genel_yardim();
    return 2;
  }
  const std::string& ad = args[0];
  if (yardim_mi(ad)) {
    cikti += genel_yardim();
    return 0;
  }
  // Holds only for the first argument; after hazirla, --surum is that command's own option and
  // takes a value.
  if (ad == "--surum" || ad == "--version") {
    cikti += std::string("kv-yayin ") + ayarlar::LAUNCHER_SURUMU + " (platform " +
             ayarlar::PLATFORM + ")\n";
    return 0;
  }
  const Komut* k = nullptr;
  std::vector<std::string> adlar;
  for (const Komut& x : komutlar()) {
    adlar.push_back(x.ad);
    if (ad == x.ad) k = &x;
  }
  if (!k) {
    hata += "hata: bilinmeyen komut: " + gorunur(ad) + oneri(ad, adlar) + "\n\n" + genel_yardim();
    return 2;
  }
  // Tested before ayristir, so "hazirla --help" works without the required options.
  if (std::any_of(args.begin() + 1, args.end(), yardim_mi)) {
    cikti += komut_yardimi(*k);
    return 0;
  }
  Degerler d;
  std::vector<std::string> hatalar;
  if (!ayristir(args, *k, d, hatalar)) {
    for (const std::string& h : hatalar) hata += "hata: " + h + "\n";
    hata += "kullanım: " + kullanim(*k) + "\nbütün seçenekler: kv-yayin " + k->ad + " --help\n";
    return 2;
  }
  // The required options are present by now. Ranges and formats are left to the handler, which can
  // therefore still return 2.
  return k->is(d, cikti, hata);
}

}  // namespace kv::yayin
