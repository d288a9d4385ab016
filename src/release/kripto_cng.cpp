// SHA-256 and ECDSA P-256 verification by Windows CNG (bcrypt).
#include <windows.h>

#include <cstring>
#include <memory>

#include "release/bcrypt_win32.hpp"
#include "release/imza.hpp"
#include "release/ozet.hpp"

namespace kv {

namespace {

constexpr size_t kParca = size_t{1} << 30;  // BCryptHashData takes a 32-bit length

// Owns one algorithm provider. A null handle stands for a failed open, which users test through
// `get`; copying is deleted because two owners would close the same handle twice.
class Saglayici {
 public:
  explicit Saglayici(const wchar_t* algoritma) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h_, algoritma, nullptr, 0))) h_ = nullptr;
  }
  ~Saglayici() {
    if (h_ != nullptr) BCryptCloseAlgorithmProvider(h_, 0);
  }
  Saglayici(const Saglayici&) = delete;
  Saglayici& operator=(const Saglayici&) = delete;
  BCRYPT_ALG_HANDLE get() const { return h_; }

 private:
  BCRYPT_ALG_HANDLE h_ = nullptr;
};

// Owns one hash object. A null provider is accepted and gives a null hash, so a failed open needs
// no check of its own: testing this handle covers both steps.
class Karma {
 public:
  explicit Karma(BCRYPT_ALG_HANDLE alg) {
    // The null buffer of size 0 lets CNG allocate the hash object's memory, and the empty secret
    // makes it a plain hash.
    if (alg == nullptr || !BCRYPT_SUCCESS(BCryptCreateHash(alg, &h_, nullptr, 0, nullptr, 0, 0)))
      h_ = nullptr;
  }
  ~Karma() {
    if (h_ != nullptr) BCryptDestroyHash(h_);
  }
  Karma(const Karma&) = delete;
  Karma& operator=(const Karma&) = delete;
  BCRYPT_HASH_HANDLE get() const { return h_; }

 private:
  BCRYPT_HASH_HANDLE h_ = nullptr;
};

// Owns a public key imported from a blob, with the same null-on-failure rule as the two owners
// above.
class Anahtar {
 public:
  Anahtar(BCRYPT_ALG_HANDLE alg, unsigned char* blob, ULONG n) {
    if (alg == nullptr ||
        !BCRYPT_SUCCESS(BCryptImportKeyPair(alg, nullptr, BCRYPT_ECCPUBLIC_BLOB, &h_, blob, n, 0)))
      h_ = nullptr;
  }
  ~Anahtar() {
    if (h_ != nullptr) BCryptDestroyKey(h_);
  }
  Anahtar(const Anahtar&) = delete;
  Anahtar& operator=(const Anahtar&) = delete;
  BCRYPT_KEY_HANDLE get() const { return h_; }

 private:
  BCRYPT_KEY_HANDLE h_ = nullptr;
};

// For n = 2^31 + 5 the pieces are 2^30, 2^30 and 5 bytes. The digest does not depend on where the
// cuts fall. Stops at the first failing piece.
bool parca_parca(BCRYPT_HASH_HANDLE h, const void* veri, size_t n) {
  const auto* p = static_cast<const unsigned char*>(veri);
  while (n > 0) {
    size_t parca = n < kParca ? n : kParca;
    if (!BCRYPT_SUCCESS(BCryptHashData(h, const_cast<PUCHAR>(p), static_cast<ULONG>(parca), 0)))
      return false;
    p += parca;
    n -= parca;
  }
  return true;
}

}  // namespace

// The hash object is destroyed before the provider it was made from.
struct Ozet::Durum {
  // Members are initialised in the order declared, and `karma` needs the open provider: keep `alg`
  // first.
  Saglayici alg{BCRYPT_SHA256_ALGORITHM};
  Karma karma{alg.get()};
};

Ozet::Ozet() : durum_(std::make_unique<Durum>()) { bitti_ = durum_->karma.get() == nullptr; }

Ozet::~Ozet() = default;

void Ozet::ekle(const void* veri, size_t n) {
  // Returning on n == 0 means `veri` is not looked at then and may be null.
  if (n == 0 || bitti_) return;
  if (!parca_parca(durum_->karma.get(), veri, n)) bitti_ = true;
}

bool Ozet::bitir(unsigned char cikti[32]) {
  if (bitti_) return false;
  // Set before the finish, so that a second call gives false instead of using a finished hash
  // object, even if this finish fails.
  bitti_ = true;
  return BCRYPT_SUCCESS(BCryptFinishHash(durum_->karma.get(), cikti, 32, 0));
}

// False covers both a signature that does not match and any failing step on the way; the caller
// cannot tell them apart.
bool imza_dogrula(const unsigned char anahtar[64], const void* veri, size_t uzunluk,
                  const unsigned char imza[64]) {
  unsigned char ozet[32];
  if (!ozet_hesapla(veri, uzunluk, ozet)) return false;

  // ECCPUBLICBLOB: magic "ECS1" and key length 32, both little-endian, then X, Y.
  unsigned char blob[72] = {'E', 'C', 'S', '1', 32, 0, 0, 0};
  std::memcpy(blob + 8, anahtar, 64);
  unsigned char imza_kopya[64];  // the call takes a non-const buffer
  std::memcpy(imza_kopya, imza, 64);

  // Declared before `k`, so the key is destroyed before its provider is closed.
  Saglayici alg(BCRYPT_ECDSA_P256_ALGORITHM);
  if (alg.get() == nullptr) return false;
  Anahtar k(alg.get(), blob, sizeof blob);
  if (k.get() == nullptr) return false;
  NTSTATUS durum =
      BCryptVerifySignature(k.get(), nullptr, ozet, sizeof ozet, imza_kopya, sizeof imza_kopya, 0);
  // Only status 0 means a match. BCRYPT_SUCCESS would also take positive, informational codes.
  return durum == 0;
}

}  // namespace kv
