// ECDSA P-256 key pairs and signing by Windows CNG, so that the Windows tests
// sign their fixtures without OpenSSL. The key lives only in memory.
#include <windows.h>

#include <cstring>
#include <memory>

#include "release/bcrypt_win32.hpp"
#include "release/imzala.hpp"
#include "release/ozet.hpp"

namespace kv {

// The key is destroyed before the provider it was made from.
struct Imzalayici::Durum {
  BCRYPT_ALG_HANDLE saglayici = nullptr;
  BCRYPT_KEY_HANDLE anahtar = nullptr;

  Durum() = default;
  Durum(const Durum&) = delete;
  Durum& operator=(const Durum&) = delete;
  ~Durum() {
    if (anahtar != nullptr) BCryptDestroyKey(anahtar);
    if (saglayici != nullptr) BCryptCloseAlgorithmProvider(saglayici, 0);
  }
};

Imzalayici::Imzalayici() : durum_(std::make_unique<Durum>()) {}

Imzalayici::~Imzalayici() = default;

std::unique_ptr<Imzalayici> Imzalayici::yeni() {
  // The object owns each handle as soon as it exists, so every early return
  // releases what was opened.
  std::unique_ptr<Imzalayici> i(new Imzalayici());
  Durum& d = *i->durum_;
  if (!BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(&d.saglayici, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
    return nullptr;
  if (!BCRYPT_SUCCESS(BCryptGenerateKeyPair(d.saglayici, &d.anahtar, 256, 0))) return nullptr;
  if (!BCRYPT_SUCCESS(BCryptFinalizeKeyPair(d.anahtar, 0))) return nullptr;
  return i;
}

std::array<unsigned char, 64> Imzalayici::acik_anahtar() const {
  std::array<unsigned char, 64> a{};
  unsigned char blob[72];
  ULONG n = 0;
  if (BCRYPT_SUCCESS(BCryptExportKey(durum_->anahtar, nullptr, BCRYPT_ECCPUBLIC_BLOB, blob,
                                     sizeof blob, &n, 0)) &&
      n == sizeof blob)
    std::memcpy(a.data(), blob + 8, 64);
  return a;
}

bool Imzalayici::imzala(const void* veri, size_t n, unsigned char imza[64]) const {
  unsigned char ozet[32];
  if (!ozet_hesapla(veri, n, ozet)) return false;
  ULONG yazilan = 0;
  // CNG writes the raw r||s form that the pointer carries.
  return BCRYPT_SUCCESS(
             BCryptSignHash(durum_->anahtar, nullptr, ozet, sizeof ozet, imza, 64, &yazilan, 0)) &&
         yazilan == 64;
}

std::string Imzalayici::ozel_pem() const { return {}; }

std::unique_ptr<Imzalayici> Imzalayici::pem_yukle(const std::string&) { return nullptr; }

}  // namespace kv
