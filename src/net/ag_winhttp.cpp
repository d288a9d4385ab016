// Ag over WinHTTP in synchronous mode.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "common/metin.hpp"
#include "net/ag.hpp"
#include "net/ag_ic.hpp"
#include "net/winhttp_win32.hpp"

namespace kv {

namespace {

class Tutamak {
 public:
  Tutamak() = default;
  explicit Tutamak(HINTERNET h) : h_(h) {}
  ~Tutamak() {
    if (h_ != nullptr) WinHttpCloseHandle(h_);
  }
  Tutamak(const Tutamak&) = delete;
  Tutamak& operator=(const Tutamak&) = delete;
  Tutamak(Tutamak&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Tutamak& operator=(Tutamak&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  HINTERNET al() const { return h_; }
  void ver(HINTERNET h) { h_ = h; }
  // Forgets the handle, which someone else closed.
  void birak() { h_ = nullptr; }

 private:
  HINTERNET h_ = nullptr;
};

const wchar_t* genis(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

HINTERNET oturum_ac(bool yerel, uint32_t alma_ms) {
  HINTERNET h =
      WinHttpOpen(reinterpret_cast<const wchar_t*>(ag_ic::kKullaniciAjani),
                  yerel ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (h == nullptr) return nullptr;
  DWORD protokoller = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (!WinHttpSetOption(h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protokoller, sizeof protokoller)) {
    protokoller = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    WinHttpSetOption(h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protokoller, sizeof protokoller);
  }
  WinHttpSetTimeouts(h, ag_ic::kCozmeMs, ag_ic::kBaglanmaMs, ag_ic::kGondermeMs,
                     static_cast<int>(alma_ms));
  // Every kardes of this Ag shares the session, one request at a time each:
  // no limit of the session's may hold one of them back. A refusal leaves
  // the service's own limit.
  DWORD baglanti_siniri = 64;
  WinHttpSetOption(h, WINHTTP_OPTION_MAX_CONNS_PER_SERVER, &baglanti_siniri,
                   sizeof baglanti_siniri);
  // HTTP/2 where the server offers it over TLS (Windows 10 1607 and later):
  // the requests of every kardes then go as streams of a shared connection.
  // A system without it refuses the option and speaks HTTP/1.1 as before.
  DWORD surumler = WINHTTP_PROTOCOL_FLAG_HTTP2;
  WinHttpSetOption(h, WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &surumler, sizeof surumler);
  return h;
}

std::optional<std::u16string> icerik_araligi(HINTERNET istek) {
  wchar_t tampon[127];
  DWORD boy = sizeof tampon;
  if (!WinHttpQueryHeaders(istek, WINHTTP_QUERY_CONTENT_RANGE, WINHTTP_HEADER_NAME_BY_INDEX, tampon,
                           &boy, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(tampon), boy / sizeof(wchar_t));
}

// The announced body length, nullopt when none (or none readable) was sent.
std::optional<uint64_t> govde_uzunlugu(HINTERNET istek) {
  wchar_t tampon[32];
  DWORD boy = sizeof tampon;
  if (!WinHttpQueryHeaders(istek, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                           tampon, &boy, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  // 1 to 19 digits, leading zeros allowed.
  const std::u16string_view metin(reinterpret_cast<const char16_t*>(tampon), boy / sizeof(wchar_t));
  uint64_t deger = 0;
  if (!ondalik_oku(metin, 19, OndeSifir::olur, deger)) return std::nullopt;
  return deger;
}

// Ends a request from the system's thread pool once a stop flag is set: a
// synchronous WinHTTP call that waits for the network wakes only when its
// request handle is closed. The handle is closed only while the transfer's
// thread is inside a call (`ic`), so that the thread never passes a closed
// handle, whose value may already name another request, to WinHTTP again.
class Kesici {
 public:
  static constexpr DWORD ADIM_MS = 50;

  Kesici(Tutamak& talep, const std::atomic<bool>* durdur, const std::atomic<bool>* kes)
      : talep_(talep), durdur_(durdur), kes_(kes) {
    if (durdur_ == nullptr && kes_ == nullptr) return;
    zamanlayici_ = CreateThreadpoolTimer(&Kesici::tik, this, nullptr);
    // Without a timer a stop is still seen between blocks.
    if (zamanlayici_ == nullptr) return;
    FILETIME ilk{};
    ULARGE_INTEGER u;
    u.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(ADIM_MS) * 10000);
    ilk.dwLowDateTime = u.LowPart;
    ilk.dwHighDateTime = u.HighPart;
    SetThreadpoolTimer(zamanlayici_, &ilk, ADIM_MS, 10);
  }
  // Declared after the request, so that no callback runs once it closes.
  ~Kesici() {
    if (zamanlayici_ == nullptr) return;
    SetThreadpoolTimer(zamanlayici_, nullptr, 0, 0);
    WaitForThreadpoolTimerCallbacks(zamanlayici_, TRUE);
    CloseThreadpoolTimer(zamanlayici_);
    if (durum_.load() == kapandi) talep_.birak();
  }
  Kesici(const Kesici&) = delete;
  Kesici& operator=(const Kesici&) = delete;

  // Runs one WinHTTP call on the request; false when the handle was closed
  // before or during it (whatever the call returned is then void).
  template <typename Fn>
  bool cagir(Fn&& fn, BOOL& sonuc) {
    int beklenen = disarida;
    if (!durum_.compare_exchange_strong(beklenen, ic)) return false;
    sonuc = fn();
    const DWORD kod = GetLastError();
    beklenen = ic;
    if (!durum_.compare_exchange_strong(beklenen, disarida)) return false;
    SetLastError(kod);
    return true;
  }
 private:
  enum : int { disarida, ic, kapandi };

  bool durmali() const {
    return (durdur_ != nullptr && durdur_->load()) || (kes_ != nullptr && kes_->load());
  }

  static void CALLBACK tik(PTP_CALLBACK_INSTANCE, void* baglam, PTP_TIMER) {
    auto& k = *static_cast<Kesici*>(baglam);
    if (!k.durmali()) return;
    int beklenen = ic;
    if (k.durum_.compare_exchange_strong(beklenen, kapandi)) WinHttpCloseHandle(k.talep_.al());
  }

  Tutamak& talep_;
  const std::atomic<bool>* const durdur_;
  const std::atomic<bool>* const kes_;
  std::atomic<int> durum_{disarida};
  PTP_TIMER zamanlayici_ = nullptr;
};

// The sessions, shared by an Ag and its kardes: opened by whichever thread
// needs one first, closed with the last Ag that holds them.
struct OrtakOturumlar {
  std::mutex kilit;  // for opening; WinHTTP itself is safe across threads
  Tutamak oturum;
  Tutamak oturum_yerel;
  std::atomic<bool> akisli{false};
};

// Whether the answer on `istek` came over HTTP/2; a system that cannot say
// speaks HTTP/1.1 only.
bool http2_mi(HINTERNET istek) {
  DWORD kullanilan = 0;
  DWORD boy = sizeof kullanilan;
  return WinHttpQueryOption(istek, WINHTTP_OPTION_HTTP_PROTOCOL_USED, &kullanilan, &boy) &&
         (kullanilan & WINHTTP_PROTOCOL_FLAG_HTTP2) != 0;
}

}  // namespace

const unsigned long ag_ic::KESIK_KODU = ERROR_WINHTTP_CONNECTION_ERROR;

struct Ag::Oturumlar {
  TestAyari ayar;
  std::shared_ptr<OrtakOturumlar> ortak = std::make_shared<OrtakOturumlar>();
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
  o->ortak = oturumlar_->ortak;
  return std::unique_ptr<Ag>(new Ag(std::move(o)));
}

bool Ag::akisli() const { return oturumlar_->ortak->akisli.load(); }

std::u16string kodlu_hata(const std::u16string& girdi) {
  const DWORD kod = GetLastError();
  return ag_ic::kodla(girdi, kod);
}

Ag::Sonuc Ag::aktar(const Istek& istek, const ParcaFn& parca, std::u16string& hata) {
  // Called right at the failure, before anything else can change the code.
  auto basarisiz = [&](const char16_t* metin) {
    hata = kodlu_hata(metin);
    return Sonuc::ag_hatasi;
  };
  HINTERNET oturum = nullptr;
  {
    OrtakOturumlar& ortak = *oturumlar_->ortak;
    std::lock_guard<std::mutex> k(ortak.kilit);
    Tutamak& t = istek.yerel ? ortak.oturum_yerel : ortak.oturum;
    if (t.al() == nullptr) {
      HINTERNET h = oturum_ac(istek.yerel, oturumlar_->ayar.alma_ms);
      if (h == nullptr) return basarisiz(ag_ic::kOturumAcilamadi);
      t.ver(h);
    }
    oturum = t.al();
  }
  // Declared in this order so that the request closes before the connection.
  Tutamak baglanti(WinHttpConnect(oturum, genis(istek.host), istek.port, 0));
  if (baglanti.al() == nullptr) return basarisiz(ag_ic::kBaglanilamadi);
  Tutamak talep(WinHttpOpenRequest(baglanti.al(), L"GET", genis(istek.yol), nullptr,
                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                   istek.guvenli ? WINHTTP_FLAG_SECURE : 0));
  if (talep.al() == nullptr) return basarisiz(ag_ic::kIstekHazirlanamadi);
  DWORD kapali =
      WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
  if (!WinHttpSetOption(talep.al(), WINHTTP_OPTION_DISABLE_FEATURE, &kapali, sizeof kapali))
    return basarisiz(ag_ic::kIstekAyarlanamadi);

  Kesici kesici(talep, durdur_, kes_);
  BOOL oldu = FALSE;
  const std::u16string basliklar = ag_ic::istek_basliklari(istek.baslangic, istek.son);
  if (!kesici.cagir(
          [&] {
            return WinHttpSendRequest(talep.al(), genis(basliklar),
                                      static_cast<DWORD>(basliklar.size()),
                                      WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
                   WinHttpReceiveResponse(talep.al(), nullptr);
          },
          oldu) ||
      durmali())
    return Sonuc::durduruldu;
  if (!oldu) {
    if (GetLastError() == ERROR_WINHTTP_SECURE_FAILURE) {
      hata = ag_ic::kSertifika;
      return Sonuc::ag_hatasi;
    }
    return basarisiz(ag_ic::kUlasilamadi);
  }

  DWORD durum = 0;
  DWORD boy = sizeof durum;
  if (!WinHttpQueryHeaders(talep.al(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &durum, &boy, WINHTTP_NO_HEADER_INDEX))
    return basarisiz(ag_ic::kYanitOkunamadi);
  oturumlar_->ortak->akisli.store(http2_mi(talep.al()));
  std::optional<std::u16string> aralik;
  if (ag_ic::aralikli(istek.baslangic, istek.son) && durum == 206)
    aralik = icerik_araligi(talep.al());
  std::u16string karar_hatasi;
  if (auto karar = ag_ic::yanit_karari(istek.baslangic, istek.son, durum, aralik, karar_hatasi)) {
    if (*karar == Sonuc::sunucu_hatasi) hata = karar_hatasi;
    return *karar;
  }

  const std::optional<uint64_t> beklenen = govde_uzunlugu(talep.al());
  auto tampon = std::make_unique_for_overwrite<unsigned char[]>(ag_ic::kBlok);
  uint64_t alinan = 0;
  // WinHTTP has no speed floor of its own: it is measured here, at each
  // arrival. Waiting for what is there first (bounded by the receive timeout)
  // and reading only that keeps a read from waiting to fill the buffer.
  // Nothing past the announced length is read: what is there may include
  // bytes beyond it (Wine hands them over when asked for them exactly).
  ag_ic::HizTabani hiz(oturumlar_->ayar.yavas_pencere_ms);
  for (;;) {
    if (beklenen && alinan >= *beklenen) break;
    DWORD hazir = 0;
    if (!kesici.cagir([&] { return WinHttpQueryDataAvailable(talep.al(), &hazir); }, oldu) ||
        durmali())
      return Sonuc::durduruldu;
    if (!oldu) return basarisiz(ag_ic::kIndirmeKesildi);
    DWORD iste =
        hazir == 0 ? static_cast<DWORD>(ag_ic::kBlok) : std::min<DWORD>(hazir, ag_ic::kBlok);
    if (beklenen) iste = static_cast<DWORD>(std::min<uint64_t>(iste, *beklenen - alinan));
    DWORD okunan = 0;
    if (!kesici.cagir([&] { return WinHttpReadData(talep.al(), tampon.get(), iste, &okunan); },
                      oldu) ||
        durmali())
      return Sonuc::durduruldu;
    if (!oldu) return basarisiz(ag_ic::kIndirmeKesildi);
    if (okunan == 0) break;
    if (!hiz.geldi(okunan)) {
      hata = ag_ic::kodla(ag_ic::kIndirmeKesildi, ERROR_WINHTTP_TIMEOUT);
      return Sonuc::ag_hatasi;
    }
    alinan += okunan;
    if (!parca(tampon.get(), okunan)) return Sonuc::durduruldu;
    hiz.sonra();
  }
  // A connection closed before the announced length can end the body with a
  // read of 0 bytes; that body is incomplete, not done.
  if (ag_ic::eksik_govde(beklenen, alinan)) {
    hata = ag_ic::kodla(ag_ic::kIndirmeKesildi, ag_ic::KESIK_KODU);
    return Sonuc::ag_hatasi;
  }
  return Sonuc::tamam;
}

}  // namespace kv
