#include "shell/kopru.hpp"

#include <chrono>
#include <memory>
#include <system_error>

#include "common/ayarlar.hpp"
#include "common/metin.hpp"
#include "net/adres.hpp"
#include "patcher/is_baslat.hpp"
#include "patcher/yama.hpp"
#include "report/durum.hpp"
#include "shell/icerik.hpp"

namespace kv {

namespace {

constexpr char16_t BAGLANTI_ACILAMAZ[] = u"Bu bağlantı açılamaz (izin verilen adreslerden değil).";
constexpr std::u16string_view AC_ONEKI = u"ac:";
constexpr char IS_BASLATILAMADI[] = "Güncelleme başlatılamadı (sistem yeni bir iş parçacığı vermedi)";

}  // namespace

bool izinli_adres_mi(const std::u16string& host, std::u16string_view liste) {
  std::u16string kucuk(liste);
  kucuk_harf(kucuk);
  size_t bas = 0;
  while (bas <= kucuk.size()) {
    size_t son = kucuk.find(u';', bas);
    if (son == std::u16string::npos) son = kucuk.size();
    const std::u16string_view giris(kucuk.data() + bas, son - bas);
    bas = son + 1;
    if (giris.empty()) continue;
    if (host == giris) return true;
    if (host.size() >= giris.size() + 2 &&
        std::u16string_view(host).substr(host.size() - giris.size()) == giris &&
        host[host.size() - giris.size() - 1] == u'.')
      return true;
  }
  return false;
}

Kopru::Kopru(Kancalar& kancalar, const std::atomic<YerelPencere>& ana_pencere,
             std::u16string launcher_yolu, const KopruAyarlari* ayarlar)
    : kancalar_(kancalar),
      ana_pencere_(ana_pencere),
      launcher_yolu_(std::move(launcher_yolu)),
      icerik_url_(ayarlar != nullptr ? ayarlar->icerik_url : ayarlar::ICERIK_URL),
      izinli_adresler_(ayarlar != nullptr ? ayarlar->izinli_adresler : ayarlar::IZINLI_ADRESLER) {}

Kopru::~Kopru() {
  if (isci_.joinable()) isci_.join();
  if (icerik_.joinable()) icerik_.join();
}

void Kopru::komut_isle(const std::u16string& komut) {
  if (komut == u"hazir") {
    if (hazir_alindi_) return;
    hazir_alindi_ = true;
    // Through the same queue as every status text, so it reaches the page
    // before anything of the first run.
    pencereye_ilet(std::string("{\"t\":\"ayar\",\"launcher\":") +
                   json_dizesi(ayarlar::LAUNCHER_SURUMU) +
                   ",\"baslik\":" + json_dizesi(daralt(BASLIK)) + "}");
    isci_baslat();
    icerik_baslat();
  } else if (komut == u"oyna") {
    oyna();
  } else if (komut == u"duraklat") {
    if (yama_ != nullptr) yama_->duraklat.exchange(true);
  } else if (komut == u"surdur") {
    if (yama_ != nullptr) yama_->duraklat.exchange(false);
  } else if (komut == u"yeniden") {
    if (yama_ != nullptr) yama_->duraklat.exchange(false);
    isci_baslat();
  } else if (komut == u"yeniden_baslat") {
    yeniden_baslat();
  } else if (komut.compare(0, AC_ONEKI.size(), AC_ONEKI) == 0) {
    baglanti_ac(komut.substr(AC_ONEKI.size()));
  }
}

void Kopru::oyna() {
  std::u16string neden;
  // Refused from the moment a run was asked for, before its thread exists.
  if (!isci_calisiyor_.load() && yama_ != nullptr) {
    if (yama_->oyunu_baslat(neden)) {
      kancalar_.kapat_iste();
      return;
    }
  }
  uyari_gonder(neden.empty() ? std::u16string(DOSYALAR_DOGRULANMADI) : neden);
}

void Kopru::yeniden_baslat() {
  // The new copy waits for this one's instance lock and takes over; when it
  // cannot be started this launcher simply stays open.
  if (kancalar_.surec_baslat(launcher_yolu_)) kancalar_.kapat_iste();
}

void Kopru::pencereye_ilet(const std::string& metin) {
  YerelPencere pencere = ana_pencere_.load();
  if (pencere == nullptr) return;
  // A failed post frees the copy inside the hook; texts are never retried.
  kancalar_.ileti_yolla(pencere, std::make_unique<std::string>(metin));
}

void Kopru::uyari_gonder(const std::u16string& metin) {
  pencereye_ilet("{\"t\":\"uyari\",\"mesaj\":" + json_dizesi(daralt(metin)) + "}");
}

void Kopru::isci_baslat() {
  if (isci_calisiyor_.load() || yama_ == nullptr) return;
  isci_calisiyor_.exchange(true);
  // The previous run has returned; its thread is at most finishing.
  if (isci_.joinable()) isci_.join();
  const bool basladi = is_baslat(isci_, [this] {
    yama_->guncelle();  // the page learns the outcome from the status texts
    isci_calisiyor_.exchange(false);
  });
  if (basladi) return;
  isci_calisiyor_.exchange(false);
  // No run is under way, so the error goes out from here, as a run's would:
  // the page offers to try again.
  yama_->hata_bildir(IS_BASLATILAMADI);
}

void Kopru::icerik_baslat() {
  try {
    icerik_ = std::thread(
        [this] { icerik_al(icerik_url_, [this](const std::string& m) { pencereye_ilet(m); }); });
  } catch (const std::system_error&) {
    // No content thread: the page shows its own fallback after a while.
  }
}

void Kopru::baglanti_ac(const std::u16string& url) {
  std::u16string host, yol;
  uint16_t port = 0;
  bool guvenli = false;
  if (adres_coz(url, host, yol, port, guvenli) && izinli_adres_mi(host, izinli_adresler_)) {
    kancalar_.baglanti_ac(url);
    return;
  }
  uyari_gonder(BAGLANTI_ACILAMAZ);
}

bool Kopru::isci_bekle(uint32_t ms) {
  if (!isci_.joinable()) return true;
  const auto son = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (isci_calisiyor_.load()) {
    if (std::chrono::steady_clock::now() >= son) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace kv
