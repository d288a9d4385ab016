// Shared fixture of the update-run tests: a sandbox holding the game folder and
// a witness folder beside it, a signed release tree on the test patch server,
// and Yama objects that read it with every status message recorded.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "common/metin.hpp"
#include "destek.hpp"
#include "patcher/yama.hpp"
#include "platform/dosya.hpp"
#include "sunucu_istemci.hpp"
#include "yayin_kur.hpp"

namespace kv::test {

namespace fs = std::filesystem;

inline const std::string LAUNCHER = "KvLauncher.exe";
inline const std::string GUNCEL_ILETISI = "Oyun güncel.";

// Windows will not replace a running program's file: the launcher is moved
// aside to ".eski" first. POSIX replaces it in one rename and leaves none.
inline bool eski_launcher_kalir() { return platform::ayirici() == u'\\'; }

// One status message as the page would read it.
struct Durum {
  std::string ham;
  std::string asama, mesaj, dosya, surum;
  uint64_t yuzde = 0, i = 0, n = 0;
  bool launcher = false;
};

inline Durum durum_coz(const std::string& m) {
  static const std::regex bicim(
      R"re(^\{"t":"durum","asama":"([a-z]+)","mesaj":"((?:[^"\\]|\\.)*)","yuzde":(\d+),)re"
      R"re("i":(\d+),"n":(\d+),"dosya":"((?:[^"\\]|\\.)*)","surum":"((?:[^"\\]|\\.)*)",)re"
      R"re("launcher":(true|false)\}$)re");
  Durum d;
  d.ham = m;
  std::smatch p;
  if (!std::regex_match(m, p, bicim)) {
    ADD_FAILURE() << "not a status message: " << m;
    return d;
  }
  d.asama = p[1];
  d.mesaj = p[2];
  d.yuzde = std::stoull(p[3]);
  d.i = std::stoull(p[4]);
  d.n = std::stoull(p[5]);
  d.dosya = p[6];
  d.surum = p[7];
  d.launcher = p[8] == "true";
  return d;
}

// Files (content), folders ("<klasor>") and links ("-> target") below `kok`,
// by '/'-separated relative path.
inline std::map<std::string, std::string> agac(const fs::path& kok) {
  std::map<std::string, std::string> v;
  std::error_code ec;
  for (auto g = fs::recursive_directory_iterator(kok, ec); g != fs::recursive_directory_iterator();
       g.increment(ec)) {
    const std::string ad = fs::relative(g->path(), kok).generic_string();
    if (g->is_symlink()) {
      v[ad] = "-> " + fs::read_symlink(g->path()).generic_string();
      g.disable_recursion_pending();
    } else if (g->is_directory()) {
      v[ad] = "<klasor>";
    } else {
      v[ad] = dosya_icerigi(g->path());
    }
  }
  return v;
}

// The files of a release as agac() shows them once installed (folders left out).
inline std::map<std::string, std::string> yayin_agaci(const Yayin& y) {
  std::map<std::string, std::string> v;
  for (const auto& d : y.dosyalar) v[d.yol] = d.icerik;
  return v;
}

// agac() without folders and without the run's own files.
inline std::map<std::string, std::string> oyun_dosyalari(const fs::path& kok) {
  std::map<std::string, std::string> v;
  for (auto& [ad, icerik] : agac(kok))
    if (icerik != "<klasor>" && ad != "launcher.log" && ad != ".yama_durum") v[ad] = icerik;
  return v;
}

// A deterministic body of n bytes; different `tohum`s give different bodies.
inline std::string govde(size_t n, unsigned tohum) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u ^ (tohum * 2654435761u);
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x);
  }
  return s;
}

// The state file a run writes for `y`.
inline std::string durum_metni(const Yayin& y) {
  std::vector<std::string> yollar;
  for (const auto& d : y.dosyalar)
    if (!d.ilk) yollar.push_back(d.yol);
  std::sort(yollar.begin(), yollar.end());
  std::string s = std::to_string(y.sira) + "\n";
  for (const auto& p : yollar) s += p + "\n";
  return s;
}

class GuncelleOrtami {
 public:
  // `oyun_klasoru` empty: a fresh "oyun" folder in the sandbox.
  explicit GuncelleOrtami(fs::path oyun_klasoru = {}) {
    kum = yeni_klasor();
    oyun = oyun_klasoru.empty() ? kum / "oyun" : oyun_klasoru;
    fs::create_directories(oyun);
    disari = kum / "disari";
    dosya_yaz(disari / "tanik.txt", "dokunulmaz");
    sunucu_klasoru = benzersiz();
    yayin = std::make_unique<YayinKurucu>(sunucu_kok() / sunucu_klasoru);
    secenek.anahtar = yayin->anahtar();
    // Each message a second after the last: none is throttled away, so the
    // recorded sequence is the full one.
    secenek.saat = [this] { return saat += 1000; };
    secenek.bekleme_adimi_ms = 1;
    secenek.eszamanli_indirme = eszamanli_indirme();
    // Verification on a pool of eight, whatever the disk under the tests is.
    secenek.denetim_iscisi = 8;
    secenek.arama = [](const std::u16string&) { return platform::Arama::yok; };
  }

  // The base URL of this release tree, with faults in front when given.
  std::u16string taban(std::string_view kurallar = {}) const {
    std::u16string onek = kurallar.empty() ? std::u16string() : ariza(kurallar);
    return sunucu_http() + onek + u"/" + genislet(sunucu_klasoru) + u"/";
  }

  // A new Yama on the game folder; its launcher is oyun / LAUNCHER.
  Yama& yeni_yama(std::string_view kurallar = {}) {
    secenek.taban_url = taban(kurallar);
    yama = std::make_unique<Yama>(
        u16(oyun), u16(oyun / LAUNCHER),
        [this](const std::string& m) {
          {
            std::lock_guard<std::mutex> kilit(iletiler_kilidi);
            iletiler.push_back(m);
          }
          ileti_sayisi.fetch_add(1);
          if (ileti_kancasi) ileti_kancasi(m);
        },
        &secenek);
    return *yama;
  }

  // The server's path of a body.
  fs::path govde_yolu(const std::string& icerik) const {
    std::string o = YayinKurucu::ozet_metni(icerik);
    return yayin->kok() / "dosya" / o.substr(0, 2) / o;
  }

  // Requests for a body so far (by its digest).
  std::vector<Istek> govde_istekleri(const std::string& icerik) const {
    std::string o = YayinKurucu::ozet_metni(icerik);
    return istekler(sunucu_klasoru + "/dosya/" + o.substr(0, 2) + "/" + o);
  }
  // Their Range headers, "" for a request without one.
  std::vector<std::string> araliklar(const std::string& icerik) const {
    std::vector<std::string> v;
    for (const auto& i : govde_istekleri(icerik)) {
      auto r = i.baslik("Range");
      v.push_back(r.empty() ? "" : r.front());
    }
    return v;
  }

  std::vector<Durum> durumlar() {
    std::lock_guard<std::mutex> kilit(iletiler_kilidi);
    std::vector<Durum> v;
    for (const auto& m : iletiler) v.push_back(durum_coz(m));
    return v;
  }
  std::vector<Durum> durumlar(const std::string& asama) {
    std::vector<Durum> v;
    for (auto& d : durumlar())
      if (d.asama == asama) v.push_back(d);
    return v;
  }
  void iletileri_sil() {
    std::lock_guard<std::mutex> kilit(iletiler_kilidi);
    iletiler.clear();
  }

  // The log's lines without their 20-byte time prefix.
  std::vector<std::string> satirlar() const {
    const std::string icerik = dosya_icerigi(oyun / "launcher.log");
    std::vector<std::string> v;
    size_t bas = 0;
    while (bas < icerik.size()) {
      size_t son = icerik.find("\r\n", bas);
      if (son == std::string::npos) son = icerik.size();
      std::string satir = icerik.substr(bas, son - bas);
      v.push_back(satir.size() >= 20 ? satir.substr(20) : satir);
      bas = son + 2;
    }
    return v;
  }
  // The log's lines of the last run (from its last "basladi" line on).
  std::vector<std::string> son_calisma() const {
    std::vector<std::string> v = satirlar();
    for (size_t i = v.size(); i > 0; --i)
      if (v[i - 1].rfind("basladi; launcher ", 0) == 0)
        return std::vector<std::string>(v.begin() + static_cast<long>(i), v.end());
    return v;
  }

  // Everything in the sandbox outside the game folder.
  std::map<std::string, std::string> disarisi() const {
    std::map<std::string, std::string> v;
    const std::string onek = fs::relative(oyun, kum).generic_string();
    for (auto& [ad, icerik] : agac(kum))
      if (ad != onek && ad.rfind(onek + "/", 0) != 0) v[ad] = icerik;
    return v;
  }

  fs::path kum, oyun, disari;
  std::string sunucu_klasoru;
  std::unique_ptr<YayinKurucu> yayin;
  YamaSecenekleri secenek;
  std::unique_ptr<Yama> yama;
  std::function<void(const std::string&)> ileti_kancasi;
  std::atomic<int> ileti_sayisi{0};

 private:
  uint32_t saat = 0;
  std::mutex iletiler_kilidi;
  std::vector<std::string> iletiler;
};

}  // namespace kv::test
