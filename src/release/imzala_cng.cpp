// ECDSA P-256 key pairs and signing by Windows CNG, so that the Windows tests
// sign their fixtures without OpenSSL. The key lives only in memory.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstring>

#include "release/imzala.hpp"
#include "release/ozet.hpp"

namespace kv {

namespace {

BCRYPT_KEY_HANDLE anahtar(void* p) { return static_cast<BCRYPT_KEY_HANDLE>(p); }

}  // namespace

Imzalayici::~Imzalayici() {
  if (anahtar_ != nullptr) BCryptDestroyKey(anahtar(anahtar_));
  if (saglayici_ != nullptr)
    BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(saglayici_), 0);
}

std::unique_ptr<Imzalayici> Imzalayici::yeni() {
  // The object owns each handle as soon as it exists, so every early return
  // releases what was opened.
  std::unique_ptr<Imzalayici> i(new Imzalayici());
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
    return nullptr;
  i->saglayici_ = alg;
  BCRYPT_KEY_HANDLE k = nullptr;
  if (!BCRYPT_SUCCESS(BCryptGenerateKeyPair(alg, &k, 256, 0))) return nullptr;
  i->anahtar_ = k;
  if (!BCRYPT_SUCCESS(BCryptFinalizeKeyPair(k, 0))) return nullptr;
  return i;
}

std::array<unsigned char, 64> Imzalayici::acik_anahtar() const {
  std::array<unsigned char, 64> a{};
  unsigned char blob[72];
  ULONG n = 0;
  if (BCRYPT_SUCCESS(BCryptExportKey(anahtar(anahtar_), nullptr, BCRYPT_ECCPUBLIC_BLOB, blob,
                                     sizeof blob, &n, 0)) &&
      n == sizeof blob)
    std::memcpy(a.data(), blob + 8, 64);
  return a;
}

bool Imzalayici::imzala(const void* veri, size_t n, unsigned char imza[64]) const {
  unsigned char ozet[32];
  Ozet h;
  h.ekle(veri, n);
  if (!h.bitir(ozet)) return false;
  ULONG yazilan = 0;
  // CNG writes the raw r||s form that the pointer carries.
  return BCRYPT_SUCCESS(BCryptSignHash(anahtar(anahtar_), nullptr, ozet, sizeof ozet, imza, 64,
                                       &yazilan, 0)) &&
         yazilan == 64;
}

std::string Imzalayici::ozel_pem() const { return {}; }

std::unique_ptr<Imzalayici> Imzalayici::pem_yukle(const std::string&) { return nullptr; }

}  // namespace kv
