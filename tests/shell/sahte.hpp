// Fakes at the window's two boundaries, for the host, bridge and flow tests of
// both builds: a web view that records what the host asks of it and lets the
// test play the runtime, and platform hooks that record message boxes, close
// requests, links and process starts and queue the posted texts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/metin.hpp"
#include "shell/gorunum.hpp"
#include "shell/kancalar.hpp"

namespace kv::test {

class SahteGorunum final : public Gorunum {
 public:
  // What olustur and sayfa_yukle answer; olustur_hatasi when olustur fails.
  bool olustur_sonucu = true;
  GorunumSonucu olustur_hatasi = GorunumSonucu::bulunamadi;
  bool yukleme_sonucu = true;
  // The loaded document's address (belge_adresi).
  std::u16string adres = SAYFA_ADRESI;

  // Every call in order: "olustur", "ayarla", "olaylari_kur", "sinirlar WxH",
  // "goster", "gizle", "konum", "odaklan", "sayfa_yukle", "json_gonder",
  // "kapat".
  std::vector<std::string> cagrilar;
  std::u16string veri_klasoru;
  YerelPencere pencere = nullptr;
  GorunumSahibi* sahip = nullptr;
  std::u16string html;
  std::vector<std::u16string> gonderilenler;  // json_gonder texts

  GorunumSonucu olustur(YerelPencere p, const std::u16string& klasor, GorunumSahibi& s) override {
    cagrilar.push_back("olustur");
    pencere = p;
    veri_klasoru = klasor;
    if (!olustur_sonucu) return olustur_hatasi;
    sahip = &s;
    return GorunumSonucu::tamam;
  }
  void ayarla() override { cagrilar.push_back("ayarla"); }
  void olaylari_kur() override { cagrilar.push_back("olaylari_kur"); }
  void sinirlar(int x, int y, int g, int h) override {
    cagrilar.push_back("sinirlar " + std::to_string(x) + "," + std::to_string(y) + " " +
                       std::to_string(g) + "x" + std::to_string(h));
  }
  void goster() override { cagrilar.push_back("goster"); }
  void gizle() override { cagrilar.push_back("gizle"); }
  void konum_degisti() override { cagrilar.push_back("konum"); }
  void odaklan() override { cagrilar.push_back("odaklan"); }
  bool sayfa_yukle(const std::u16string& h) override {
    cagrilar.push_back("sayfa_yukle");
    html = h;
    return yukleme_sonucu;
  }
  std::u16string belge_adresi() override { return adres; }
  void json_gonder(const std::u16string& json) override {
    cagrilar.push_back("json_gonder");
    gonderilenler.push_back(json);
  }
  void kapat() override { cagrilar.push_back("kapat"); }

  // Raised while the fake runtime is inside one of its handlers (the calls
  // below): a box, a close or a shell call made then is a fault.
  int isleyicide = 0;

  // The runtime's handlers, as the runtime calls them.
  void olusturma_biter(GorunumSonucu s) {
    ASSERT_NE(sahip, nullptr);
    ++isleyicide;
    sahip->olusturma_bitti(s);
    --isleyicide;
  }
  void surec_biter(SurecHatasi h) {
    ASSERT_NE(sahip, nullptr);
    ++isleyicide;
    sahip->surec_bitti(h);
    --isleyicide;
  }
  // A document posts a string (what the runtime would do); by default the
  // page itself.
  void sayfa_gonderir(const std::u16string& metin, const std::u16string& kaynak = SAYFA_ADRESI) {
    ASSERT_NE(sahip, nullptr);
    ++isleyicide;
    sahip->ileti_geldi(true, metin, kaynak);
    --isleyicide;
  }
  // The texts the page received, as UTF-8.
  std::vector<std::string> sayfaya_gelenler() const {
    std::vector<std::string> v;
    for (const auto& j : gonderilenler) v.push_back(daralt(j));
    return v;
  }
};

class SahteKancalar final : public Kancalar {
 public:
  std::vector<std::u16string> kutular;  // message box texts, in order
  int kapat_istekleri = 0;
  std::vector<std::u16string> acilan_baglantilar;
  std::vector<std::u16string> baslatilanlar;
  bool baslatma_sonucu = true;
  bool yolla_sonucu = true;
  int genislik = 1280, yukseklik = 720;
  bool klasor_var = true;
  std::u16string klasor = u"VERI";
  // Called after each message box and close request, in order, to let a test
  // see the sequence ("kutu: <text>", "kapat").
  std::vector<std::string> olaylar;
  // The fake runtime whose handlers must never be on the stack when a box,
  // a close request, a link or a process start is made; such calls are
  // counted in isleyicide_yapilan.
  const SahteGorunum* gorunum = nullptr;
  int isleyicide_yapilan = 0;
  // The creation deadline asked for (0: none or removed).
  uint32_t zamanlayici = 0;
  uint32_t saat = 0;
  bool odakta = false;

  void mesaj_kutusu(const std::u16string& metin) override {
    isleyici_denetle();
    kutular.push_back(metin);
    olaylar.push_back("kutu: " + daralt(metin));
  }
  void kapat_iste() override {
    isleyici_denetle();
    ++kapat_istekleri;
    olaylar.push_back("kapat");
  }
  void sonra(std::function<void()> is) override { ertelenen_.push_back(std::move(is)); }
  void zamanlayici_kur(uint32_t ms) override { zamanlayici = ms; }
  void zamanlayici_kaldir() override { zamanlayici = 0; }
  uint32_t simdi_ms() override { return saat; }
  bool odakta_mi() override { return odakta; }

  // The message loop's turn for the deferred tasks, in order, also those
  // they queue themselves. The number run.
  int ertelenenleri_calistir() {
    int n = 0;
    while (!ertelenen_.empty()) {
      std::function<void()> is = std::move(ertelenen_.front());
      ertelenen_.pop_front();
      is();
      ++n;
    }
    return n;
  }
  size_t ertelenen_sayisi() const { return ertelenen_.size(); }
  bool istemci_alani(int& g, int& y) override {
    g = genislik;
    y = yukseklik;
    return true;
  }
  bool yerel_veri_klasoru(std::u16string& k) override {
    if (klasor_var) k = klasor;
    return klasor_var;
  }
  void baglanti_ac(const std::u16string& url) override {
    isleyici_denetle();
    acilan_baglantilar.push_back(url);
  }
  bool surec_baslat(const std::u16string& program) override {
    isleyici_denetle();
    baslatilanlar.push_back(program);
    return baslatma_sonucu;
  }

  // Any thread: queued as a window message would be.
  bool ileti_yolla(YerelPencere, std::unique_ptr<std::string> metin) override {
    std::lock_guard<std::mutex> k(kilit_);
    ++yolla_cagrisi_;
    if (!yolla_sonucu) return false;
    kuyruk_.push_back(std::move(metin));
    return true;
  }

  int yolla_cagrisi() {
    std::lock_guard<std::mutex> k(kilit_);
    return yolla_cagrisi_;
  }

  // Takes every queued text (the message loop's turn).
  std::vector<std::unique_ptr<std::string>> al() {
    std::lock_guard<std::mutex> k(kilit_);
    std::vector<std::unique_ptr<std::string>> v;
    while (!kuyruk_.empty()) {
      v.push_back(std::move(kuyruk_.front()));
      kuyruk_.pop_front();
    }
    return v;
  }

 private:
  void isleyici_denetle() {
    if (gorunum != nullptr && gorunum->isleyicide > 0) ++isleyicide_yapilan;
  }

  std::deque<std::function<void()>> ertelenen_;
  std::mutex kilit_;
  std::deque<std::unique_ptr<std::string>> kuyruk_;
  int yolla_cagrisi_ = 0;
};

// Waits at most `ms` for `kosul`, polling; its last value.
inline bool bekle(const std::function<bool()>& kosul, int ms) {
  const auto son = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!kosul()) {
    if (std::chrono::steady_clock::now() >= son) return kosul();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The value of one JSON string literal that starts at `metin[i]` (the opening
// quote), with the escapes json_dizesi writes; i is moved past it.
inline std::string json_dizesi_oku(const std::string& metin, size_t& i) {
  std::string s;
  if (i >= metin.size() || metin[i] != '"') return s;
  for (++i; i < metin.size() && metin[i] != '"'; ++i) {
    char c = metin[i];
    if (c != '\\') {
      s += c;
      continue;
    }
    c = metin[++i];
    switch (c) {
      case 'n':
        s += '\n';
        break;
      case 'r':
        s += '\r';
        break;
      case 't':
        s += '\t';
        break;
      case 'u':
        s += static_cast<char>(std::stoi(metin.substr(i + 1, 4), nullptr, 16));
        i += 4;
        break;
      default:
        s += c;
        break;
    }
  }
  ++i;
  return s;
}

// The string value of `anahtar` in a flat JSON object, or empty.
inline std::string json_alani(const std::string& json, const std::string& anahtar) {
  const std::string ara = "\"" + anahtar + "\":";
  size_t i = json.find(ara);
  if (i == std::string::npos) return {};
  i += ara.size();
  return json_dizesi_oku(json, i);
}

}  // namespace kv::test
