#include "patcher/yama.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/adlar.hpp"
#include "common/ayarlar.hpp"
#include "common/metin.hpp"
#include "patcher/fark_kurulum.hpp"
#include "patcher/kurulum_durumu.hpp"
#include "patcher/yollar.hpp"
#include "platform/dosya.hpp"
#include "platform/saat.hpp"
#include "release/isaretci.hpp"
#include "release/ozet.hpp"
#include "report/gunluk.hpp"

namespace kv {

// Other threads steer the run through these flags without locks.
static_assert(sizeof(std::atomic<bool>) == 1 && std::atomic<bool>::is_always_lock_free);

namespace {

// The pointer is small; anything longer is not a pointer.
constexpr uint64_t ISARETCI_SINIRI = 4096;
constexpr uint32_t DURAKLAMA_ADIMI_MS = 100;

constexpr char BASLANGIC_DURUMU[] = "Sürüm bilgisi alınıyor…";
constexpr char ULASILAMADI[] = "Yama sunucusuna ulaşılamadı: ";
constexpr char ISARETCI_REDDEDILDI[] = "Sürüm bilgisi reddedildi: ";
constexpr char GERIYE_DONUS[] = "GERİYE DÖNÜŞ REDDEDİLDİ: sunucudaki sıra ";
constexpr char GERIYE_DONUS_UYGULANAN[] = ", bu kurulumda uygulanan ";
constexpr char BILDIRIM_INDIRILEMEDI[] = "Sürüm bildirimi indirilemedi: ";
constexpr char OZET_UYUSMUYOR[] = "Bildirim özeti imzalı sürüm bilgisiyle uyuşmuyor";
constexpr char BILDIRIM_REDDEDILDI[] = "Bildirim reddedildi: ";
constexpr char SURUM_UYUSMUYOR[] = "Bildirimdeki sürüm, imzalı sürüm bilgisindekiyle aynı değil";
constexpr char ILK_REDDEDILDI[] =
    "Bildirim reddedildi: 'ilk' satırı yalnız ayar dosyası olabilir: ";

// The file name after the platform's last separator, lower-cased.
std::u16string dosya_adi(const std::u16string& yol) {
  size_t son = yol.rfind(platform::ayirici());
  std::u16string ad = son == std::u16string::npos ? yol : yol.substr(son + 1);
  kucuk_harf(ad);
  return ad;
}

}  // namespace

Yama::Yama(const std::u16string& verilen_klasor, const std::u16string& verilen_yol,
           IletiFn verilen_ileti, const YamaSecenekleri* secenekler)
    : klasor_uzun(uzun_yol(verilen_klasor)),
      klasor(verilen_klasor),
      launcher_yolu(uzun_yol(verilen_yol)),
      launcher_adi(dosya_adi(verilen_yol)),
      ileti(std::move(verilen_ileti)),
      ag(secenekler != nullptr ? secenekler->ag : Ag::TestAyari{}),
      taban_url_(ayarlar::YAMA_TABAN_URL),
      eszamanli_indirme_(ayarlar::ESZAMANLI_INDIRME),
      eszamanli_akis_(ayarlar::ESZAMANLI_AKIS) {
  for (size_t i = 0; i < anahtar_.size(); ++i) anahtar_[i] = ayarlar::IMZA_ANAHTARI[i];
  if (secenekler == nullptr) return;
  if (!secenekler->taban_url.empty()) taban_url_ = secenekler->taban_url;
  // An all-zero key is no point on the curve: it means "keep the built-in one".
  bool anahtar_var = false;
  for (unsigned char b : secenekler->anahtar) anahtar_var = anahtar_var || b != 0;
  if (anahtar_var) anahtar_ = secenekler->anahtar;
  saat_ = secenekler->saat;
  bekleme_adimi_ms_ = secenekler->bekleme_adimi_ms;
  bekleme_kancasi_ = secenekler->bekleme_kancasi;
  baslatma_kancasi_ = secenekler->baslatma_kancasi;
  if (secenekler->eszamanli_indirme != 0) eszamanli_indirme_ = secenekler->eszamanli_indirme;
  if (secenekler->eszamanli_akis != 0) eszamanli_akis_ = secenekler->eszamanli_akis;
  denetim_iscisi_ = secenekler->denetim_iscisi;
  arama_ = secenekler->arama;
  bellek_ = secenekler->bellek;
  denetim_kancasi_ = secenekler->denetim_kancasi;
}

uint32_t Yama::simdi() const { return saat_ ? saat_() : platform::tik_ms(); }

void Yama::asama_baslat(uint64_t toplam, uint64_t adet) {
  toplam_bayt = toplam;
  biten_bayt = 0;
  dosya_adedi = adet;
}

void Yama::dosyaya_gec(uint64_t no, const std::string& yol) {
  dosya_no = no;
  gecerli_dosya = yol;
}

void Yama::tamamla() {
  gecerli_dosya.clear();
  biten_bayt = 1;
  toplam_bayt = 1;
}

void Yama::gunluk_yaz(std::string_view metin) { kv::gunluk_yaz(klasor_uzun, metin); }

void Yama::durum_bildir(Asama asama, std::string_view mesaj, bool zorla) {
  if (!durum_gecsin(simdi(), son_durum_zamani, zorla)) return;
  Ilerleme ilerleme;
  ilerleme.toplam_bayt = toplam_bayt;
  ilerleme.biten_bayt = biten_bayt;
  ilerleme.dosya_no = dosya_no;
  ilerleme.dosya_adedi = dosya_adedi;
  ilerleme.gecerli_dosya = gecerli_dosya;
  ilerleme.surum = surum;
  ilerleme.launcher = launcher_yenilendi.load();
  if (ileti) ileti(durum_metni(asama, mesaj, ilerleme));
}

bool Yama::duraklamada_bekle() const {
  while (duraklat.load() && !durdur.load()) platform::uyu_ms(DURAKLAMA_ADIMI_MS);
  return !durdur.load();
}

int Yama::hata_bildir(std::string_view metin) {
  std::string satir = "HATA: ";
  satir += metin;
  gunluk_yaz(satir);
  durum_bildir(Asama::hata, metin, true);
  return 1;
}

int Yama::guncelle() {
  guncel.exchange(false);
  hiz_.sifirla();
  asama_baslat(0, 0);
  dosyaya_gec(0, "");

  gunluk_yaz(std::string("basladi; launcher ") + ayarlar::LAUNCHER_SURUMU);
  // Patches take their memory from what the machine has now, not when the
  // window opened.
  fark_butcesini_belirle();
  durum_bildir(Asama::baglanti, BASLANGIC_DURUMU, true);

  const std::u16string platform_klasoru = taban_url_ + genislet(ayarlar::PLATFORM);
  std::string govde;
  std::u16string ag_hatasi;
  if (ag.al_bellek(platform_klasoru + u"/son.txt", ISARETCI_SINIRI, govde, ag_hatasi) !=
      Ag::Sonuc::tamam)
    return hata_bildir(ULASILAMADI + daralt(ag_hatasi));

  Isaretci isaretci;
  std::string hata;
  if (!isaretci_coz(govde, anahtar_.data(), ayarlar::PLATFORM, isaretci, hata))
    return hata_bildir(ISARETCI_REDDEDILDI + hata);

  const YamaDurum durum = durum_oku(klasor_uzun);
  if (isaretci.sira < durum.sira)
    return hata_bildir(GERIYE_DONUS + std::to_string(isaretci.sira) + GERIYE_DONUS_UYGULANAN +
                       std::to_string(durum.sira));

  // The manifest is addressed by its own digest, and may be no longer than
  // the signed pointer says.
  const std::u16string bildirim_url =
      platform_klasoru + u"/bildirim/" + genislet(isaretci.bildirim) + u".txt";
  // Room for the signed size at once: grown as it arrives, the text of a
  // large manifest would take up to twice its size.
  govde.reserve(std::min<size_t>(isaretci.boyut, EN_BUYUK_BILDIRIM));
  if (ag.al_bellek(bildirim_url, isaretci.boyut, govde, ag_hatasi) != Ag::Sonuc::tamam)
    return hata_bildir(BILDIRIM_INDIRILEMEDI + daralt(ag_hatasi));

  // Nothing parses the bytes before they are known to be the signed ones.
  if (govde.size() != isaretci.boyut || ozet_metni(govde) != isaretci.bildirim)
    return hata_bildir(OZET_UYUSMUYOR);

  Bildirim bildirim;
  if (!bildirim_coz(govde, ayarlar::PLATFORM, bildirim, hata))
    return hata_bildir(BILDIRIM_REDDEDILDI + hata);
  if (bildirim.surum != isaretci.surum) return hata_bildir(SURUM_UYUSMUYOR);
  // The entries hold their own copies: the text (megabytes for a release of
  // many files) is not kept through the run.
  std::string().swap(govde);
  for (const Dosya& d : bildirim.dosyalar)
    if (d.ilk && !ilk_kurali(launcher_adi, d)) return hata_bildir(ILK_REDDEDILDI + d.yol);
  // Such a file would be cut, deleted or overwritten by the run itself, and
  // the folder then reported as up to date; such a folder would stand where
  // the run writes its own file.
  for (const Dosya& d : bildirim.dosyalar)
    if (launcher_adi_mi(d.yol) || launcher_altinda(launcher_adi, d))
      return hata_bildir(ayrilmis_ad_metni(d.yol));
  if (const std::vector<size_t> v = yeni_klasorundekiler(bildirim.dosyalar); !v.empty())
    return hata_bildir(ayrilmis_ad_metni(bildirim.dosyalar[v.front()].yol));

  surum = std::move(bildirim.surum);
  dosyalar = std::move(bildirim.dosyalar);
  return esitle(Kabul{isaretci.sira, dosyalar, surum, durum.yollar});
}

}  // namespace kv
