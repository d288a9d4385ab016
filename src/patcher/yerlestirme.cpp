#include "patcher/yerlestirme.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "common/adlar.hpp"
#include "patcher/is_baslat.hpp"
#include "patcher/yollar.hpp"
#include "platform/saat.hpp"

namespace kv {

namespace {

// Pending work: enough to keep the disk busy while the next file arrives,
// little enough that a crash or a failure has little unflushed data behind it.
constexpr size_t DOSYA_SINIRI = 64;
constexpr uint64_t BAYT_SINIRI = 64u << 20;
// Folders held for their gathered flush; past this they are flushed at once,
// so that a release of many folders never runs out of descriptors.
constexpr size_t KLASOR_SINIRI = 256;
constexpr uint32_t DURAKLAMA_ADIMI_MS = 100;

// The stage holds at most half of the descriptors the process may still open
// (the rest stay for the downloads, the connections and everything else the
// process does), half of that for queued files and half for gathered folders.
size_t tutamac_payi() {
  const uint64_t pay = platform::acilabilir_tutamac() / 2;
  return static_cast<size_t>(std::min<uint64_t>(pay, DOSYA_SINIRI * 64 + KLASOR_SINIRI));
}

constexpr char LAUNCHER_ADLANDIRILAMADI[] = "Launcher yenilenemedi (dosya yeniden adlandırılamadı)";
constexpr char LAUNCHER_YENILENEMEDI[] = "Launcher yenilenemedi";

std::string yerine_konamadi(const std::string& yol) {
  return "Dosya yerine konamadı: " + yol + " (oyun açık olabilir)";
}

bool kalici_mi(bool kalici, const std::string& yol, std::string& hata) {
  if (!kalici) hata = diske_yazilamadi(yol);
  return kalici;
}

}  // namespace

std::string diske_yazilamadi(const std::string& yol) {
  return "Diske yazılamadı: " + yol + " (disk dolu olabilir)";
}

namespace {

bool yerine_koy_dene(Teslim& t, uint32_t ek, std::atomic<bool>& yenilendi, std::string& hata);

}  // namespace

bool yerine_koy(Teslim& t, uint32_t ek, std::atomic<bool>& yenilendi, std::string& hata) {
  if (yerine_koy_dene(t, ek, yenilendi, hata)) return true;
  // A body a patch built waits under a name of its own that a later run
  // deletes; complete and flushed, it takes the download's name instead, so
  // that the next run puts it in place without fetching anything again.
  std::u16string yeni = t.ad;
  yeni += adlar::YENI_EKI;
  if (t.gecici != yeni && platform::tasi(t.klasor, t.gecici, yeni,
                                         platform::tasi_degistir | platform::tasi_yazarak)) {
    t.gecici = std::move(yeni);
  }
  return false;
}

namespace {

bool yerine_koy_dene(Teslim& t, uint32_t ek, std::atomic<bool>& yenilendi, std::string& hata) {
  using platform::tasi;
  // Flushed while open, as every complete body is; when that fails, the move
  // flushes it once more by its name and fails the rename if it cannot.
  const bool yazildi = t.yazildi || t.dosya.diske_yaz();
  t.dosya.kapat();
  if (yazildi) ek |= platform::tasi_dosya_yazildi;
  const uint32_t degistir = platform::tasi_degistir | platform::tasi_yazarak | ek;
  bool kalici = true;
  // The web view's loader, which an open window holds loaded, is replaced as
  // the running launcher is, without the launcher's texts or its restart.
  const bool yuklu = !t.kendisi && yukleyici_mi(t.yol);
  if (!t.kendisi && !yuklu) {
    if (!tasi(t.klasor, t.gecici, t.ad, degistir, &kalici)) {
      hata = yerine_konamadi(t.yol);
      return false;
    }
    return kalici_mi(kalici, t.yol, hata);
  }
  if (tasi(t.klasor, t.gecici, t.ad, degistir, &kalici)) {
    if (t.kendisi) yenilendi.exchange(true);
    return kalici_mi(kalici, t.yol, hata);
  }
  std::u16string eski = t.ad;
  eski += adlar::ESKI_EKI;
  if (!tasi(t.klasor, t.ad, eski, platform::tasi_degistir)) {
    hata = t.kendisi ? LAUNCHER_ADLANDIRILAMADI : yerine_konamadi(t.yol);
    return false;
  }
  if (tasi(t.klasor, t.gecici, t.ad, platform::tasi_yazarak | ek, &kalici)) {
    if (t.kendisi) yenilendi.exchange(true);
    return kalici_mi(kalici, t.yol, hata);
  }
  // Never left missing: the old file takes its name back.
  tasi(t.klasor, eski, t.ad, 0);
  hata = t.kendisi ? LAUNCHER_YENILENEMEDI : yerine_konamadi(t.yol);
  return false;
}

}  // namespace

void DegisenKlasorler::ekle(const std::u16string& goreli, const std::string& etiket) {
  klasorler_.emplace(goreli, etiket);
}

void DegisenKlasorler::ekle(const std::vector<std::u16string>& klasorler,
                            const std::string& etiket) {
  for (const std::u16string& k : klasorler) ekle(k, etiket);
}

void DegisenKlasorler::yolun_klasoru(const std::string& yol) {
  Dosya d;
  d.yol = yol;
  std::u16string klasor, ad;
  if (yol_parcala(d, klasor, ad)) ekle(klasor, yol);
}

bool DegisenKlasorler::diske_yaz(const std::u16string& klasor_uzun, std::string& hata) {
  // One at a time: the descriptors held stay two, however many folders.
  for (const auto& [goreli, etiket] : klasorler_) {
    platform::AcikKlasor k = platform::klasor_ac(klasor_uzun, goreli, false);
    if (!k.acik()) continue;
    platform::BekleyenKlasorler b;
    std::string e;
    if (!b.ekle(k, etiket) || !b.diske_yaz(e)) {
      hata = diske_yazilamadi(etiket);
      klasorler_.clear();
      return false;
    }
  }
  klasorler_.clear();
  return true;
}

Yerlestirme::Yerlestirme(std::atomic<bool>& yenilendi, GunlukFn gunluk,
                         DegisenKlasorler* degisenler, const std::atomic<bool>* duraklat,
                         const std::atomic<bool>* durdur)
    : yenilendi_(yenilendi),
      gunluk_(std::move(gunluk)),
      degisenler_(degisenler),
      duraklat_(duraklat),
      durdur_(durdur),
      kuyruk_tutamaci_(tutamac_payi() / 2),
      klasor_siniri_(std::clamp<size_t>(tutamac_payi() - tutamac_payi() / 2, 1, KLASOR_SINIRI)) {}

Yerlestirme::~Yerlestirme() {
  {
    std::lock_guard<std::mutex> k(kilit_);
    bitsin_ = true;
  }
  is_var_.notify_one();
  if (is_.joinable()) is_.join();
}

bool Yerlestirme::ver(Teslim t) {
  if (!is_.joinable() && !satir_ici_ && !is_baslat(is_, [this] { calis(); })) satir_ici_ = true;
  // Without a thread of its own the stage commits on the run's, in the same
  // order and with the same log lines, one file at a time.
  if (satir_ici_) {
    if (bozuk_.load()) return false;
    std::string hata;
    if (!yerlestir(t, hata)) {
      hata_ = std::move(hata);
      bozuk_.exchange(true);
    }
    return true;
  }
  const size_t tutamac = t.klasor.tutamac_adedi() + (t.dosya.acik() ? 1 : 0);
  std::unique_lock<std::mutex> k(kilit_);
  // One file beyond a bound still goes, alone.
  yer_var_.wait(k, [&] {
    return bozuk_.load() || kuyruk_.empty() ||
           (kuyruk_.size() < DOSYA_SINIRI && bayt_ + t.boyut <= BAYT_SINIRI &&
            tutamac_ + tutamac <= kuyruk_tutamaci_);
  });
  if (bozuk_.load()) return false;
  bayt_ += t.boyut;
  tutamac_ += tutamac;
  kuyruk_.push_back({std::move(t), tutamac});
  k.unlock();
  is_var_.notify_one();
  return true;
}

bool Yerlestirme::bekle(std::string& hata) {
  std::unique_lock<std::mutex> k(kilit_);
  yer_var_.wait(k, [&] { return kuyruk_.empty(); });
  if (!bozuk_.load()) return true;
  hata = hata_;
  return false;
}

bool Yerlestirme::bitir(std::string& hata) {
  if (!bekle(hata)) return false;
  std::string etiket;
  if (klasorler_.diske_yaz(etiket)) return true;
  hata = diske_yazilamadi(etiket);
  return false;
}

bool Yerlestirme::yerlestir(Teslim& t, std::string& hata) {
  while (duraklat_ != nullptr && duraklat_->load() && !(durdur_ != nullptr && durdur_->load()) &&
         !birak_.load())
    platform::uyu_ms(DURAKLAMA_ADIMI_MS);
  bool oldu = yerine_koy(t, platform::tasi_klasor_sonra, yenilendi_, hata);
  if (oldu && !klasorler_.ekle(t.klasor, t.yol)) {
    oldu = false;
    hata = diske_yazilamadi(t.yol);
  }
  if (oldu) {
    gunluk_("indirildi: " + t.yol);
    if (!t.nasil.empty()) gunluk_(t.nasil);
    std::string etiket;
    if (klasorler_.adet() >= klasor_siniri_ && !klasorler_.diske_yaz(etiket)) {
      oldu = false;
      hata = diske_yazilamadi(etiket);
    }
  }
  t = Teslim{};
  return oldu;
}

void Yerlestirme::calis() {
  std::unique_lock<std::mutex> k(kilit_);
  for (;;) {
    is_var_.wait(k, [&] { return bitsin_ || !kuyruk_.empty(); });
    if (kuyruk_.empty()) return;
    // The file stays counted in the queue until it is in place, so that
    // bekle returns only after its rename.
    Teslim t = std::move(kuyruk_.front().teslim);
    k.unlock();

    std::string hata;
    const bool oldu = yerlestir(t, hata);

    k.lock();
    bayt_ -= kuyruk_.front().teslim.boyut;
    tutamac_ -= kuyruk_.front().tutamac;
    kuyruk_.pop_front();
    if (!oldu) {
      hata_ = std::move(hata);
      bozuk_.exchange(true);
      // Their files stay whole under their temporary names.
      kuyruk_.clear();
      bayt_ = 0;
      tutamac_ = 0;
    }
    yer_var_.notify_all();
  }
}

}  // namespace kv
