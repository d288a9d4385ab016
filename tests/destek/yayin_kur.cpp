/*
 * Turns a release description into the tree of files a server would hold. Bodies and manifests are
 * stored under the SHA-256 of their content, and a signed pointer names the manifest by digest and
 * size. The key pair is made in the constructor and shared by all signatures of one builder. The
 * text builders and the writers are separate steps, which yayinla chains for a regular release.
 */
#include "yayin_kur.hpp"

#include <fstream>
#include <stdexcept>

#include "release/base64.hpp"
#include "release/imzala.hpp"
#include "release/ozet.hpp"

namespace kv::test {

namespace fs = std::filesystem;

namespace {

void yaz(const fs::path& yol, std::string_view icerik) {
  fs::create_directories(yol.parent_path());
  std::ofstream c(yol, std::ios::binary | std::ios::trunc);
  c.write(icerik.data(), static_cast<std::streamsize>(icerik.size()));
  // Closing flushes the buffered bytes first, so a write that fails only then still shows in the
  // stream state checked next.
  c.close();
  if (!c) throw std::runtime_error("yazilamadi: " + yol.string());
}

}  // namespace

YayinKurucu::YayinKurucu(fs::path kok) : kok_(std::move(kok)), imzalayici_(Imzalayici::yeni()) {
  if (!imzalayici_) throw std::runtime_error("imza anahtari uretilemedi");
  fs::create_directories(kok_);
}

// Defined here, where Imzalayici is a complete type, because unique_ptr needs that to delete it.
YayinKurucu::~YayinKurucu() = default;

std::array<unsigned char, 64> YayinKurucu::anahtar() const { return imzalayici_->acik_anahtar(); }

std::string YayinKurucu::anahtar_metni() const {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : anahtar()) {
    // High half first: byte 0xA7 gives "a7".
    s += k[c >> 4];
    s += k[c & 15];
  }
  return s;
}

Dosya girdi(const std::string& yol, const std::string& icerik, bool ilk) {
  Dosya d;
  d.yol = yol;
  d.ozet = YayinKurucu::ozet_metni(icerik);
  d.boyut = icerik.size();
  d.ilk = ilk;
  return d;
}

std::string YayinKurucu::ozet_metni(std::string_view veri) {
  // The kv:: prefix is needed: the bare name would find this member and call itself without end.
  std::string ozet = kv::ozet_metni(veri);
  if (ozet.empty()) throw std::runtime_error("SHA-256 hesaplanamadi");
  return ozet;
}

std::string YayinKurucu::bildirim_metni(const Yayin& yayin) {
  std::string m = "KvYAMA 1\nplatform " + yayin.platform + "\nsurum " + yayin.surum + "\n";
  for (const YayinDosyasi& d : yayin.dosyalar) {
    m += d.ilk ? "ilk " : "dosya ";
    m += ozet_metni(d.icerik) + " " + std::to_string(d.icerik.size()) + " " + d.yol + "\n";
  }
  return m;
}

BildirimBilgisi YayinKurucu::bildirim_yaz(std::string_view metin, const std::string& platform) {
  // Digest and size are taken from the exact text written below, so the pointer built from them
  // matches the stored file.
  BildirimBilgisi b{ozet_metni(metin), metin.size()};
  yaz(kok_ / platform / "bildirim" / (b.ozet + ".txt"), metin);
  return b;
}

std::string YayinKurucu::govde_yaz(std::string_view icerik) {
  std::string ozet = ozet_metni(icerik);
  // A digest starting "ab12" goes to dosya/ab/ab12..., and equal bodies share one file.
  yaz(kok_ / "dosya" / ozet.substr(0, 2) / ozet, icerik);
  return ozet;
}

std::string YayinKurucu::isaretci_govdesi(const Yayin& yayin, const BildirimBilgisi& bildirim) {
  return "KvSON 1\nplatform " + yayin.platform + "\nsurum " + yayin.surum + "\nsira " +
         std::to_string(yayin.sira) + "\nzaman " + yayin.zaman + "\nbildirim " + bildirim.ozet +
         "\nboyut " + std::to_string(bildirim.boyut) + "\nzorunlu " + (yayin.zorunlu ? "1" : "0") +
         "\n";
}

std::string YayinKurucu::imzala(std::string_view govde) const {
  unsigned char imza[64];
  // The signature covers govde alone, including its last line end, but not the "imza" line
  // appended after it.
  if (!imzalayici_->imzala(govde.data(), govde.size(), imza))
    throw std::runtime_error("imzalanamadi");
  return std::string(govde) + "imza " + base64_yaz(imza, sizeof imza) + "\n";
}

void YayinKurucu::isaretci_yaz(std::string_view metin, const std::string& platform) {
  yaz(kok_ / platform / "son.txt", metin);
}

BildirimBilgisi YayinKurucu::yayinla(const Yayin& yayin) {
  // The pointer goes last: it needs the manifest's digest, and a failure in an earlier step throws
  // while the previous son.txt is still untouched.
  for (const YayinDosyasi& d : yayin.dosyalar) govde_yaz(d.icerik);
  BildirimBilgisi b = bildirim_yaz(bildirim_metni(yayin), yayin.platform);
  isaretci_yaz(imzala(isaretci_govdesi(yayin, b)), yayin.platform);
  return b;
}

}  // namespace kv::test
