// Ag over libcurl: one easy handle per session kind, kept for the Ag's
// lifetime, run on the multi handle that the Ag shares with its kardes
// (ag_dagitici_curl.hpp), whose connections are reused and, where the server
// offers HTTP/2 over TLS, carry the family's transfers as streams of one
// connection. The request form is the one the
// WinHTTP backend sends: one GET, the user agent, "Cache-Control: no-cache",
// "Range: bytes=N-" when resuming, no Accept header, no cookies, no
// redirects, no automatic authentication, TLS 1.2 or newer with the system's
// certificate validation.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "common/metin.hpp"
#include "net/ag.hpp"
#include "net/ag_curl_baslik.hpp"
#include "net/ag_dagitici_curl.hpp"
#include "net/ag_ic.hpp"

namespace kv {

namespace {

// The code of the last failed libcurl call Ag made on this thread.
thread_local unsigned long son_kod = 0;

class Kolay {
 public:
  Kolay() = default;
  ~Kolay() {
    if (h_ != nullptr) curl_easy_cleanup(h_);
  }
  Kolay(const Kolay&) = delete;
  Kolay& operator=(const Kolay&) = delete;
  Kolay(Kolay&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Kolay& operator=(Kolay&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  CURL* al() const { return h_; }
  void ver(CURL* h) { h_ = h; }

 private:
  CURL* h_ = nullptr;
};

class BaslikListesi {
 public:
  BaslikListesi() = default;
  ~BaslikListesi() { curl_slist_free_all(l_); }
  BaslikListesi(const BaslikListesi&) = delete;
  BaslikListesi& operator=(const BaslikListesi&) = delete;
  BaslikListesi(BaslikListesi&& o) noexcept : l_(std::exchange(o.l_, nullptr)) {}
  BaslikListesi& operator=(BaslikListesi&& o) noexcept {
    std::swap(l_, o.l_);
    return *this;
  }
  bool ekle(const std::string& satir) {
    curl_slist* yeni = curl_slist_append(l_, satir.c_str());
    if (yeni == nullptr) return false;
    l_ = yeni;
    return true;
  }
  curl_slist* al() const { return l_; }

 private:
  curl_slist* l_ = nullptr;
};

void kuresel_kur() {
  static std::once_flag bayrak;
  std::call_once(bayrak, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool sertifika_hatasi(CURLcode k) {
  return k == CURLE_PEER_FAILED_VERIFICATION || k == CURLE_SSL_ISSUER_ERROR ||
         k == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
}

// Header bytes to UTF-16 unit by unit, as WinHTTP hands them over.
std::u16string genis_bayt(std::string_view s) {
  std::u16string u;
  u.reserve(s.size());
  for (unsigned char c : s) u.push_back(c);
  return u;
}

bool ad_esit(std::string_view satir, std::string_view ad) {
  if (satir.size() < ad.size()) return false;
  for (size_t i = 0; i < ad.size(); ++i) {
    char c = satir[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != ad[i]) return false;
  }
  return true;
}

// What one call carries through curl's callbacks.
// The callbacks run on the dispatcher's thread, the sink on the caller's.
struct Aktarim {
  CURL* h = nullptr;
  ag_ic::Dagitici* dagitici = nullptr;
  ag_ic::Akis* akis = nullptr;
  ag_ic::BaslikOkuma baslik;
  uint32_t yavas_pencere_ms = 0;
  std::optional<ag_ic::HizTabani> hiz;  // from the body's start
  const std::atomic<bool>* durdur = nullptr;  // the Ag's stop flags
  const std::atomic<bool>* kes = nullptr;
  bool durakli = false;  // paused until the caller takes its bytes
  // The sink refused a block, or a stop flag was set (caller's thread).
  bool durduruldu = false;
  bool yavas = false;                   // the body fell under the speed floor

  bool durmali() const {
    return (durdur != nullptr && durdur->load()) || (kes != nullptr && kes->load());
  }

  // The floor's clock starts once the answer's head is over.
  ag_ic::HizTabani& hiz_tabani() {
    if (!hiz) hiz.emplace(yavas_pencere_ms);
    return *hiz;
  }
};

size_t baslik_geldi(char* veri, size_t boy, size_t adet, void* kullanici) {
  auto& a = *static_cast<Aktarim*>(kullanici);
  const size_t n = boy * adet;
  const bool devam = ag_ic::baslik_satiri(
      a.baslik, std::string_view(veri, n), [&](long& durum, unsigned long& kod) {
        CURLcode k = curl_easy_getinfo(a.h, CURLINFO_RESPONSE_CODE, &durum);
        kod = k;
        return k == CURLE_OK;
      });
  return devam ? n : 0;  // 0 aborts before any body byte is delivered
}

size_t govde_geldi(char* veri, size_t boy, size_t adet, void* kullanici) {
  auto& a = *static_cast<Aktarim*>(kullanici);
  const size_t n = boy * adet;
  if (!a.baslik.govde_acik) return 0;
  // A stop aborts the transfer; its caller sees the flag itself.
  if (a.durmali()) return 0;
  ag_ic::HizTabani& hiz = a.hiz_tabani();
  // While the stream stood paused its caller held it, not the server.
  if (std::exchange(a.durakli, false)) hiz.sonra();
  if (!hiz.yokla()) {
    a.yavas = true;
    return 0;
  }
  const size_t alinan = a.dagitici->yaz(*a.akis, veri, n);
  if (alinan == CURL_WRITEFUNC_PAUSE) {
    a.durakli = true;
  } else if (alinan == n) {
    hiz.geldi(n);
  }
  return alinan;
}

// Called by libcurl often during a transfer and about once a second while
// nothing arrives: the speed floor is looked at there too, so that a body
// that stops short of the stall timeout still fails when its window ends.
int ilerleme(void* kullanici, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& a = *static_cast<Aktarim*>(kullanici);
  if (!a.baslik.govde_acik || a.durakli) return 0;
  if (a.hiz_tabani().yokla()) return 0;
  a.yavas = true;
  return 1;
}

// Options that hold for every request of a session. Any refusal means the
// session cannot be opened (kod: curl's code).
CURLcode oturum_ayarla(CURL* h, bool yerel, const Ag::TestAyari& ayar) {
  CURLcode k = CURLE_OK;
  auto ayarla = [&](CURLoption o, auto deger) {
    if (k == CURLE_OK) k = curl_easy_setopt(h, o, deger);
  };
  ayarla(CURLOPT_NOSIGNAL, 1L);
  ayarla(CURLOPT_USERAGENT, "kv-launcher/1");
  ayarla(CURLOPT_PROTOCOLS_STR, "http,https");
  // HTTP/2 where the server offers it in the TLS handshake, HTTP/1.1
  // otherwise and over plain http.
  ayarla(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // A transfer waits for a connection that may carry it as a stream rather
  // than opening one of its own.
  ayarla(CURLOPT_PIPEWAIT, 1L);
  ayarla(CURLOPT_HTTPGET, 1L);
  ayarla(CURLOPT_FOLLOWLOCATION, 0L);
  // The path goes out as the URL check saw it, as WinHTTP sends it: libcurl
  // would otherwise squash "/a/../b" into "/b".
  ayarla(CURLOPT_PATH_AS_IS, 1L);
  // No credentials are ever given, so nothing authenticates by itself.
  ayarla(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  ayarla(CURLOPT_BUFFERSIZE, static_cast<long>(ag_ic::kBlok));
  ayarla(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ag_ic::kCozmeMs + ag_ic::kBaglanmaMs));
  // A send or receive that moves nothing for the receive timeout fails.
  ayarla(CURLOPT_LOW_SPEED_LIMIT, 1L);
  ayarla(CURLOPT_LOW_SPEED_TIME,
         static_cast<long>(std::max<uint32_t>(1, (ayar.alma_ms + 999) / 1000)));
  ayarla(CURLOPT_HEADERFUNCTION, &baslik_geldi);
  ayarla(CURLOPT_WRITEFUNCTION, &govde_geldi);
  ayarla(CURLOPT_NOPROGRESS, 0L);
  ayarla(CURLOPT_XFERINFOFUNCTION, &ilerleme);
  if (yerel) ayarla(CURLOPT_NOPROXY, "localhost,127.0.0.1");
  if (!ayar.ek_sertifika.empty()) ayarla(CURLOPT_CAINFO, daralt(ayar.ek_sertifika).c_str());
  if (k != CURLE_OK) return k;
  // TLS 1.2 and 1.3; where the library refuses that, 1.2 alone (a refusal of
  // which is ignored, as the other backend does).
  const long tls12_13 =
      static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);
  if (curl_easy_setopt(h, CURLOPT_SSLVERSION, tls12_13) != CURLE_OK)
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  return CURLE_OK;
}

}  // namespace

namespace ag_ic {

const unsigned long KESIK_KODU = CURLE_PARTIAL_FILE;

bool baslik_satiri(BaslikOkuma& b, std::string_view satir, const DurumOkuFn& durum_oku) {
  if (b.govde_acik) return true;  // trailers of a chunked body
  if (satir.starts_with("HTTP/")) {
    b.icerik_araligi.reset();  // a new answer (after an interim 1xx)
    return true;
  }
  if (satir == "\r\n" || satir == "\n") {
    long durum = 0;
    unsigned long kod = 0;
    if (!durum_oku(durum, kod)) {
      b.karar = Ag::Sonuc::ag_hatasi;
      b.karar_hatasi = kodla(kYanitOkunamadi, kod);
      return false;
    }
    if (durum < 200) return true;  // an interim answer; the real one follows
    b.karar = yanit_karari(b.baslangic, b.son, static_cast<uint32_t>(durum), b.icerik_araligi,
                           b.karar_hatasi);
    if (b.karar) return false;
    b.govde_acik = true;
    return true;
  }
  if (ad_esit(satir, "content-range:") && !b.icerik_araligi) {
    std::string_view deger = satir.substr(14);
    while (!deger.empty() && (deger.front() == ' ' || deger.front() == '\t'))
      deger.remove_prefix(1);
    while (!deger.empty() && (deger.back() == '\r' || deger.back() == '\n' || deger.back() == ' ' ||
                              deger.back() == '\t'))
      deger.remove_suffix(1);
    b.icerik_araligi = genis_bayt(deger);
  }
  return true;
}

}  // namespace ag_ic

namespace {

// What an Ag and its kardes share: the multi handle, made by whichever needs
// it first and ended with the last of them.
struct Aile {
  std::mutex kilit;
  std::shared_ptr<ag_ic::Dagitici> dagitici;
  std::atomic<bool> akisli{false};
};

}  // namespace

struct Ag::Oturumlar {
  TestAyari ayar;
  std::shared_ptr<Aile> aile = std::make_shared<Aile>();
  // After `aile`, so that they go first.
  Kolay oturum;
  Kolay oturum_yerel;
};

Ag::Ag() : Ag(TestAyari{}) {}

Ag::Ag(const TestAyari& ayar) : oturumlar_(std::make_unique<Oturumlar>()) {
  oturumlar_->ayar = ayar;
}

Ag::Ag(std::unique_ptr<Oturumlar> oturumlar) : oturumlar_(std::move(oturumlar)) {}

Ag::~Ag() = default;

std::unique_ptr<Ag> Ag::kardes() const {
  auto o = std::make_unique<Oturumlar>();
  o->ayar = oturumlar_->ayar;
  o->aile = oturumlar_->aile;
  return std::unique_ptr<Ag>(new Ag(std::move(o)));
}

bool Ag::akisli() const { return oturumlar_->aile->akisli.load(); }

std::u16string kodlu_hata(const std::u16string& girdi) {
  const unsigned long kod = son_kod;
  return ag_ic::kodla(girdi, kod);
}

Ag::Sonuc Ag::aktar(const Istek& istek, const ParcaFn& parca, std::u16string& hata) {
  auto basarisiz = [&](const char16_t* metin, unsigned long kod) {
    son_kod = kod;
    hata = kodlu_hata(metin);
    return Sonuc::ag_hatasi;
  };
  Aile& aile = *oturumlar_->aile;
  ag_ic::Dagitici* dagitici = nullptr;
  {
    std::lock_guard<std::mutex> kilit(aile.kilit);
    if (aile.dagitici == nullptr) {
      kuresel_kur();
      int k = CURLE_OK;
      aile.dagitici = ag_ic::Dagitici::ac(k);
      if (aile.dagitici == nullptr) {
        return basarisiz(ag_ic::kOturumAcilamadi, static_cast<CURLcode>(k));
      }
    }
    dagitici = aile.dagitici.get();
  }
  Kolay& oturum = istek.yerel ? oturumlar_->oturum_yerel : oturumlar_->oturum;
  if (oturum.al() == nullptr) {
    CURL* h = curl_easy_init();
    if (h == nullptr) return basarisiz(ag_ic::kOturumAcilamadi, CURLE_FAILED_INIT);
    CURLcode k = oturum_ayarla(h, istek.yerel, oturumlar_->ayar);
    if (k != CURLE_OK) {
      curl_easy_cleanup(h);
      return basarisiz(ag_ic::kOturumAcilamadi, k);
    }
    oturum.ver(h);
  }
  CURL* h = oturum.al();

  std::string url = (istek.guvenli ? "https://" : "http://") + daralt(istek.host) + ":" +
                    std::to_string(istek.port) + daralt(istek.yol);
  if (CURLcode k = curl_easy_setopt(h, CURLOPT_URL, url.c_str()); k != CURLE_OK)
    return basarisiz(ag_ic::kIstekHazirlanamadi, k);

  BaslikListesi basliklar;
  // curl's own "Accept: */*" is not part of the request form.
  bool tamam = basliklar.ekle("Accept:");
  const std::string ek_basliklar = daralt(ag_ic::istek_basliklari(istek.baslangic, istek.son));
  for (std::string_view satir : bol(ek_basliklar, '\n')) {
    if (satir.ends_with('\r')) satir.remove_suffix(1);
    if (!satir.empty()) tamam = tamam && basliklar.ekle(std::string(satir));
  }
  if (!tamam) return basarisiz(ag_ic::kIstekHazirlanamadi, CURLE_OUT_OF_MEMORY);

  ag_ic::Akis akis(h);
  Aktarim a;
  a.h = h;
  a.dagitici = dagitici;
  a.akis = &akis;
  a.baslik.baslangic = istek.baslangic;
  a.baslik.son = istek.son;
  a.yavas_pencere_ms = oturumlar_->ayar.yavas_pencere_ms;
  a.durdur = durdur_;
  a.kes = kes_;
  CURLcode k = curl_easy_setopt(h, CURLOPT_HTTPHEADER, basliklar.al());
  if (k == CURLE_OK) k = curl_easy_setopt(h, CURLOPT_HEADERDATA, &a);
  if (k == CURLE_OK) k = curl_easy_setopt(h, CURLOPT_WRITEDATA, &a);
  if (k == CURLE_OK) k = curl_easy_setopt(h, CURLOPT_XFERINFODATA, &a);
  if (k != CURLE_OK) return basarisiz(ag_ic::kIstekAyarlanamadi, k);

  k = static_cast<CURLcode>(dagitici->calistir(
      akis,
      [&](const unsigned char* veri, size_t n) {
        for (size_t i = 0; i < n; i += ag_ic::kBlok) {
          if (!parca(veri + i, std::min(ag_ic::kBlok, n - i))) {
            a.durduruldu = true;
            return false;
          }
        }
        return true;
      },
      [&] { return a.durmali(); }));
  // A transfer that a stop ended, wherever it was.
  if (k != CURLE_OK && a.durmali()) a.durduruldu = true;
  long surum = CURL_HTTP_VERSION_NONE;
  if (curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &surum) == CURLE_OK &&
      surum != CURL_HTTP_VERSION_NONE)
    aile.akisli.store(surum == CURL_HTTP_VERSION_2_0);
  // Nothing of this call may stay referenced by the session's handle.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);

  const ag_ic::BaslikOkuma& b = a.baslik;
  if (b.karar) {
    if (*b.karar == Sonuc::ag_hatasi || *b.karar == Sonuc::sunucu_hatasi) hata = b.karar_hatasi;
    return *b.karar;
  }
  // Too slow is a failed read, with the code of libcurl's own timeouts.
  if (a.yavas) return basarisiz(ag_ic::kIndirmeKesildi, CURLE_OPERATION_TIMEDOUT);
  if (a.durduruldu) return Sonuc::durduruldu;
  if (k == CURLE_OK && b.govde_acik) return Sonuc::tamam;
  if (k == CURLE_OK) return basarisiz(ag_ic::kYanitOkunamadi, CURLE_WEIRD_SERVER_REPLY);
  if (sertifika_hatasi(k)) {
    son_kod = k;
    hata = ag_ic::kSertifika;
    return Sonuc::ag_hatasi;
  }
  // A body that ends early (CURLE_PARTIAL_FILE), a reset or a stall once the
  // body has begun is a failed read; before that the server was not reached.
  return basarisiz(b.govde_acik ? ag_ic::kIndirmeKesildi : ag_ic::kUlasilamadi, k);
}

}  // namespace kv
