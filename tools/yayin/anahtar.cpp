// kv-yayin anahtar: a fresh signing key pair.
#include <system_error>

#include "platform/dosya.hpp"
#include "release/imza.hpp"
#include "release/imzala.hpp"
#include "yayin/agac.hpp"
#include "yayin/bicim.hpp"
#include "yayin/yayin.hpp"

namespace kv::yayin {

namespace {

std::string sistem_hatasi() {
  return std::system_category().message(static_cast<int>(platform::son_hata()));
}

// Writes a new file that must not exist yet. The temporary file is made
// owner-only before a byte of `icerik` goes into it, and the final rename
// refuses an existing name, so a key written meanwhile is never replaced.
bool yeni_dosya_yaz(const fs::path& yol, const std::string& icerik, bool gizli, std::string& hata) {
  fs::path g = yol;
  g += ".tmp";
  std::error_code ec;
  fs::remove(g, ec);
  const std::u16string gk = katman_yolu(g), yk = katman_yolu(yol);
  platform::AcikDosya d =
      gk.empty() ? platform::AcikDosya() : platform::ac(gk, platform::Acilis::yazma_yeni);
  if (!d.acik()) {
    hata = gorunur(baytlar(g)) + ": yazılamadı (" + sistem_hatasi() + ")";
    return false;
  }
  bool tamam = true;
  if (gizli) {
    fs::permissions(g, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
    if (ec) {
      hata = gorunur(baytlar(g)) + ": izinleri 0600 yapılamadı (" + ec.message() + ")";
      tamam = false;
    }
  }
  size_t yazilan_top = 0;
  while (tamam && yazilan_top < icerik.size()) {
    uint32_t yazilan = 0;
    if (!d.yaz(icerik.data() + yazilan_top, static_cast<uint32_t>(icerik.size() - yazilan_top),
               yazilan) ||
        yazilan == 0) {
      hata = gorunur(baytlar(g)) + ": yazılamadı (" + sistem_hatasi() + ")";
      tamam = false;
    }
    yazilan_top += yazilan;
  }
  if (tamam && !d.diske_yaz()) {
    hata = gorunur(baytlar(g)) + ": diske yazılamadı (" + sistem_hatasi() + ")";
    tamam = false;
  }
  d.kapat();
  if (tamam && !platform::tasi(gk, yk, platform::tasi_yazarak)) {
    hata = gorunur(baytlar(yol)) + ": yazılamadı (" + sistem_hatasi() + ")";
    tamam = false;
  }
  if (!tamam) platform::sil(gk);
  return tamam;
}

// Reads the private key back from disk and signs with it, so that a key that
// does not load or does not match its public half is never handed out.
bool geri_oku(const fs::path& ozel, const std::array<unsigned char, 64>& acik, std::string& hata) {
  std::string pem;
  if (!oku(ozel, 1 << 20, pem, hata)) return false;
  std::unique_ptr<Imzalayici> k = Imzalayici::pem_yukle(pem);
  static const char kDeneme[] = "kv-yayin anahtar denemesi";
  unsigned char imza[64];
  if (!k || k->acik_anahtar() != acik || !k->imzala(kDeneme, sizeof kDeneme, imza) ||
      !imza_dogrula(acik.data(), kDeneme, sizeof kDeneme, imza)) {
    hata = gorunur(baytlar(ozel)) + ": yazılan anahtar geri okunup doğrulanamadı";
    return false;
  }
  return true;
}

}  // namespace

bool anahtar_uret(const fs::path& klasor, AnahtarSonucu& sonuc, Rapor& rapor) {
  std::error_code ec;
  const fs::path ozel = klasor / kOzelAnahtarAdi;
  const fs::path acik = klasor / kAcikAnahtarAdi;

  bool var = false;
  for (const fs::path& p : {ozel, acik}) {
    if (fs::exists(fs::symlink_status(p, ec))) {
      rapor.hatalar.push_back(
          gorunur(baytlar(p)) +
          ": zaten var; anahtarların üzerine yazılmaz (başka bir klasör seçin)");
      var = true;
    }
  }
  if (var) return false;

  if (!fs::is_directory(klasor, ec)) {
    if (!fs::create_directories(klasor, ec) || ec) {
      rapor.hatalar.push_back(gorunur(baytlar(klasor)) + ": klasör oluşturulamadı (" +
                              ec.message() + ")");
      return false;
    }
    // A folder made for the key is the owner's alone.
    fs::permissions(klasor, fs::perms::owner_all, fs::perm_options::replace, ec);
  }

  std::unique_ptr<Imzalayici> k = Imzalayici::yeni();
  std::string pem = k ? k->ozel_pem() : std::string();
  if (pem.empty()) {
    rapor.hatalar.push_back("anahtar üretilemedi (OpenSSL)");
    return false;
  }
  const std::array<unsigned char, 64> acik_baytlar = k->acik_anahtar();
  const std::string hex = anahtar_hex(acik_baytlar);

  std::string hata;
  if (!yeni_dosya_yaz(ozel, pem, true, hata)) {
    rapor.hatalar.push_back(hata);
    return false;
  }
  // From here the private key file is this call's own; a failure removes it.
  if (!geri_oku(ozel, acik_baytlar, hata)) {
    rapor.hatalar.push_back(hata);
    platform::sil(katman_yolu(ozel));
    return false;
  }
  if (!yeni_dosya_yaz(acik, hex + "\n", false, hata)) {
    rapor.hatalar.push_back(hata);
    platform::sil(katman_yolu(ozel));
    return false;
  }

  sonuc.acik_hex = hex;
  sonuc.ozel_yol = ozel;
  sonuc.acik_yol = acik;
  rapor.bilgi.push_back("özel anahtar: " + gorunur(baytlar(ozel)) +
                        " (0600; gizli tutun, yama sunucusuna asla koymayın)");
  rapor.bilgi.push_back("açık anahtar: " + gorunur(baytlar(acik)));
  // The last line is the bare key, for scripts: the value of -DIMZA_ANAHTARI.
  rapor.bilgi.push_back("IMZA_ANAHTARI (launcher'ı -DIMZA_ANAHTARI=<bu değer> ile derleyin):");
  rapor.bilgi.push_back(hex);
  return true;
}

}  // namespace kv::yayin
