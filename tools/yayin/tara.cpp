/*
 * Walks a game folder and lists its regular files with relative path and size, turning whatever
 * cannot be published into an error text. Tarayici recurses between klasor, which lists a folder,
 * and ogesi, which judges one entry, and the two fill the same pair of vectors. Only then are the
 * files sorted and compared with each other, since name clashes show only on the whole list.
 * Problems are collected and do not stop the scan, so the file list may be filled even when there
 * are errors; the caller has to look at both.
 */
#include "yayin/tara.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <system_error>

#include "common/adlar.hpp"
#include "common/metin.hpp"
#include "patcher/yollar.hpp"
#include "platform/dosya.hpp"
#include "release/bildirim.hpp"
#include "yayin/agac.hpp"

namespace kv::yayin {

namespace {

// The largest size accepted; a file of exactly this many bytes still passes.
constexpr uint64_t kEnBuyukBoyut = 4294967296ULL;
constexpr char kAyrilmis[] = "launcher'ın oyun klasöründe kendi kullandığı ad; yayına konamaz";

// Which rule of yol_gecerli a refused path breaks, in words, with the way
// out; yol_gecerli stays the judge, this only explains its refusal.
std::string kural_metni(const std::string& yol) {
  constexpr char kCikis[] = "; yeniden adlandırın";
  // Comes first because the later steps, such as the character count, make sense only for valid
  // UTF-8.
  if (genislet(yol).empty()) {
    return "ad UTF-8 değil (geçersiz baytlar \\xNN olarak gösterildi); Windows'ta açılamaz; "
           "UTF-8 bir adla yeniden adlandırın";
  }
  for (unsigned char c : yol) {
    // The range test must stay in front: strchr also finds the terminating zero, so a zero byte
    // would match the list. The slash is not in the list because it separates the components here.
    if (c < 0x20 || c == 0x7F || std::strchr("\"*:<>?\\|", c) != nullptr) {
      std::string k = c < 0x20 || c == 0x7F ? gorunur(std::string(1, static_cast<char>(c)))
                                            : std::string(1, static_cast<char>(c));
      return "Windows adlarda '" + k +
             "' karakterine izin vermez (yasaklar: \" * : < > ? \\ | "
             "ve denetim karakterleri)" +
             kCikis;
    }
  }
  size_t karakter = 0;
  // Counts characters by skipping UTF-8 continuation bytes, so ş is one although it takes two
  // bytes.
  for (unsigned char c : yol) karakter += (c & 0xC0) != 0x80;
  if (karakter > 240) {
    return "yol " + std::to_string(karakter) +
           " karakter; launcher en çok 240 karakter kabul eder" + "; klasörleri ya da adı kısaltın";
  }
  for (std::string_view b : bol(yol, '/')) {
    if (b.empty() || b == "." || b == "..")
      return "boş, '.' ya da '..' bileşen" + std::string(kCikis);
    // back needs a non-empty component, which the check above has ensured.
    if (b.back() == ' ' || b.back() == '.') {
      return std::string("'").append(gorunur(b)) + "' " +
             (b.back() == ' ' ? "boşlukla" : "noktayla") +
             " bitiyor; Windows addaki sondaki boşluğu ve noktayı siler, dosya başka adla "
             "kurulurdu" +
             kCikis;
    }
    if (ayrilmis_ad(b)) {
      // The part before the first dot is what gets named: nul.tar.gz is reported as nul. Without a
      // dot, find gives npos and substr takes the whole name.
      std::string kok(b.substr(0, b.find('.')));
      return std::string("'").append(gorunur(b)) + "': " + kok +
             " Windows'ta aygıt adı (CON, PRN, AUX, NUL, COM0-9, LPT0-9; uzantılı olsa da)" +
             kCikis;
    }
  }
  // The catch-all for a refusal by yol_gecerli that none of the cases above puts into words.
  return "Windows'ta ya da bildirimde kullanılamayan yol" + std::string(kCikis);
}

class Tarayici {
 public:
  Tarayici(std::vector<OyunDosyasi>& dosyalar, std::vector<std::string>& hatalar)
      : dosyalar_(dosyalar), hatalar_(hatalar) {}

  void klasor(const fs::path& tam, const std::string& goreli) {
    std::error_code ec;
    fs::directory_iterator it(tam, ec);
    // The error-code forms are used so that an unreadable folder becomes an error line and not an
    // exception. A failed increment ends the loop with ec set, and the entries seen until then
    // stay in the list.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path& p = it->path();
      std::string ad = baytlar(p.filename());
      ogesi(p, goreli.empty() ? ad : goreli + "/" + ad);
    }
    if (ec) {
      hatalar_.push_back((goreli.empty() ? std::string(".") : gorunur(goreli)) +
                         ": klasör okunamadı (" + ec.message() + ")");
    }
  }

 private:
  void ogesi(const fs::path& tam, const std::string& yol) {
    // Folders are judged before they are entered, so a bad folder name gives one error and its
    // contents are not visited.
    if (!yol_gecerli(yol)) {
      hatalar_.push_back(gorunur(yol) + ": " + kural_metni(yol));
      return;
    }
    std::error_code ec;
    // symlink_status does not follow links, so a link to a file or folder is seen as a link and
    // refused below.
    fs::file_status st = fs::symlink_status(tam, ec);
    if (ec) {
      hatalar_.push_back(gorunur(yol) + ": okunamadı (" + ec.message() + ")");
    } else if (fs::is_symlink(st)) {
      hatalar_.push_back(gorunur(yol) +
                         ": sembolik bağlantı; launcher bağlantı izlemez, gerçek dosyayı koyun");
    } else if (fs::is_directory(st)) {
      // A mount point still counts as a directory for is_directory, hence this second question to
      // the platform before descending.
      if (platform::tur(katman_yolu(tam)) == platform::Tur::baglanti) {
        hatalar_.push_back(gorunur(yol) + ": bağlama noktası; launcher bağlantı izlemez");
      } else {
        klasor(tam, yol);
      }
    } else if (!fs::is_regular_file(st)) {
      hatalar_.push_back(gorunur(yol) + ": düz dosya değil (aygıt, FIFO ya da soket)");
    } else if (launcher_adi_mi(yol)) {
      hatalar_.push_back(gorunur(yol) + ": " + kAyrilmis);
    } else {
      uint64_t boyut = fs::file_size(tam, ec);
      if (ec) {
        hatalar_.push_back(gorunur(yol) + ": okunamadı (" + ec.message() + ")");
      } else if (boyut > kEnBuyukBoyut) {
        hatalar_.push_back(gorunur(yol) + ": 4294967296 bayttan büyük; bildirim bunu taşıyamaz");
      } else {
        dosyalar_.push_back({yol, tam, boyut});
      }
    }
  }

  std::vector<OyunDosyasi>& dosyalar_;
  std::vector<std::string>& hatalar_;
};

// Two files whose folded paths are equal are one file on Windows; so are a
// file and a folder of the same folded name (the folder's files could not
// be placed).
void cakismalar(const std::vector<OyunDosyasi>& dosyalar, std::vector<std::string>& hatalar) {
  std::map<std::u16string, const std::string*> dosya;
  std::map<std::u16string, std::string> klasor;
  for (const OyunDosyasi& d : dosyalar) {
    // The map points into dosyalar, which must not change while it is in use. emplace keeps the
    // first path, so later ones with the same folded form are reported against that one.
    auto [it, yeni] = dosya.emplace(katli(d.yol), &d.yol);
    if (!yeni) {
      hatalar.push_back(gorunur(d.yol) + ": " + gorunur(*it->second) +
                        " ile aynı yol (Windows büyük/küçük harf ayırmaz)");
    }
    // Records each parent folder: a/b/c.txt adds a and a/b. Folders that differ only in case fold
    // into one entry and are no error by themselves.
    for (size_t i = d.yol.find('/'); i != std::string::npos; i = d.yol.find('/', i + 1)) {
      std::string ust = d.yol.substr(0, i);
      klasor.emplace(katli(ust), ust);
    }
  }
  for (const auto& [k, yol] : dosya) {
    // A file Data beside data/x.pck is caught here, as both names fold to the same key.
    auto it = klasor.find(k);
    if (it != klasor.end()) {
      hatalar.push_back(gorunur(*yol) + ": " + gorunur(it->second) +
                        "/ klasörüyle aynı ad (Windows büyük/küçük harf ayırmaz)");
    }
  }
}

}  // namespace

void oyun_tara(const fs::path& oyun, std::vector<OyunDosyasi>& dosyalar,
               std::vector<std::string>& hatalar) {
  std::vector<std::string> yeni_hatalar;
  Tarayici(dosyalar, yeni_hatalar).klasor(oyun, "");
  // Directory order is not fixed, so sorting by bytes makes the list, and which of two clashing
  // paths is reported, the same on each run.
  std::sort(dosyalar.begin(), dosyalar.end(),
            [](const OyunDosyasi& a, const OyunDosyasi& b) { return a.yol < b.yol; });
  cakismalar(dosyalar, yeni_hatalar);
  std::vector<std::string_view> yollar;
  yollar.reserve(dosyalar.size());
  for (const OyunDosyasi& d : dosyalar) yollar.push_back(d.yol);
  // The returned indexes are used on dosyalar, so yollar must keep its order; its views also point
  // into those strings.
  for (size_t i : yeni_klasorundekiler(yollar)) {
    yeni_hatalar.push_back(gorunur(dosyalar[i].yol) + ": " + kAyrilmis +
                           " (üst klasörlerinden birinin adı bir dosyanın adı ve .yeni; launcher "
                           "o dosyayı bu adla indirir)");
  }
  // Only this scan's errors are sorted; those already in hatalar keep their place in front.
  std::sort(yeni_hatalar.begin(), yeni_hatalar.end());
  hatalar.insert(hatalar.end(), yeni_hatalar.begin(), yeni_hatalar.end());
}

}  // namespace kv::yayin
