// ECDSA P-256 key pairs and signing by OpenSSL 3, for the publisher's tool
// and the tests of builds without CNG.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>
#include <memory>

#include "release/imzala.hpp"
#include "release/ozet.hpp"
#include "release/sahipler_openssl.hpp"

namespace kv {

namespace {

using openssl::Bio;
using openssl::Bn;
using openssl::EcdsaSig;
using openssl::Pkey;
using openssl::PkeyCtx;

// Never asks for a pass phrase: an encrypted key is refused instead of
// prompting on the terminal.
int parola_yok(char*, int, int, void*) { return 0; }

// Both tests are needed: "EC" alone would let in keys on other curves, whose numbers may not fit
// the 32-byte halves used below. OpenSSL reports P-256 under the name "prime256v1", so that is the
// text compared.
bool p256_mi(EVP_PKEY* k) {
  if (EVP_PKEY_is_a(k, "EC") != 1) return false;
  char grup[64] = {};
  size_t n = 0;
  if (EVP_PKEY_get_utf8_string_param(k, OSSL_PKEY_PARAM_GROUP_NAME, grup, sizeof grup, &n) != 1)
    return false;
  return std::strcmp(grup, "prime256v1") == 0;
}

// With `ham` null, OpenSSL allocates the number itself; `bn` then owns it and frees it on return.
bool koordinat(EVP_PKEY* k, const char* ad, unsigned char cikti[32]) {
  BIGNUM* ham = nullptr;
  if (EVP_PKEY_get_bn_param(k, ad, &ham) != 1) return false;
  Bn bn(ham);
  // The padded form matters: a coordinate with a zero top byte is a 31-byte number, and comes out
  // as 00 followed by those 31 bytes. A number too large for 32 bytes gives -1, hence false.
  return BN_bn2binpad(bn.get(), cikti, 32) == 32;
}

}  // namespace

struct Imzalayici::Durum {
  Pkey anahtar;
};

Imzalayici::Imzalayici() : durum_(std::make_unique<Durum>()) {}

Imzalayici::~Imzalayici() = default;

std::unique_ptr<Imzalayici> Imzalayici::yeni() {
  Pkey k(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!k) return nullptr;
  std::unique_ptr<Imzalayici> i(new Imzalayici());
  i->durum_->anahtar = std::move(k);
  return i;
}

std::array<unsigned char, 64> Imzalayici::acik_anahtar() const {
  std::array<unsigned char, 64> a{};
  // X fills bytes 0 to 31 and Y bytes 32 to 63. If either read fails the whole array is cleared,
  // so X never goes out without its Y.
  if (!koordinat(durum_->anahtar.get(), OSSL_PKEY_PARAM_EC_PUB_X, a.data()) ||
      !koordinat(durum_->anahtar.get(), OSSL_PKEY_PARAM_EC_PUB_Y, a.data() + 32))
    a.fill(0);
  return a;
}

bool Imzalayici::imzala(const void* veri, size_t n, unsigned char imza[64]) const {
  unsigned char ozet[32];
  if (!ozet_hesapla(veri, n, ozet)) return false;

  PkeyCtx ctx(EVP_PKEY_CTX_new(durum_->anahtar.get(), nullptr));
  // EVP_PKEY_sign gets the finished digest, not the message; naming SHA-256 here tells OpenSSL
  // what kind of digest the 32 bytes are.
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1)
    return false;
  size_t der_n = 0;
  // The null buffer asks only for the largest possible size. The second call sets `der_n` to the
  // length really written, which can be smaller, and the decoder below needs that one.
  if (EVP_PKEY_sign(ctx.get(), nullptr, &der_n, ozet, sizeof ozet) != 1) return false;
  auto der = std::make_unique<unsigned char[]>(der_n);
  if (EVP_PKEY_sign(ctx.get(), der.get(), &der_n, ozet, sizeof ozet) != 1) return false;

  // DER ECDSA-Sig-Value to r||s, each left-padded with zeros to 32 bytes.
  const unsigned char* p = der.get();
  EcdsaSig sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der_n)));
  if (!sig) return false;
  // `r` and `s` are borrowed from `sig` and must not be freed or used after it.
  const BIGNUM* r = ECDSA_SIG_get0_r(sig.get());
  const BIGNUM* s = ECDSA_SIG_get0_s(sig.get());
  return BN_bn2binpad(r, imza, 32) == 32 && BN_bn2binpad(s, imza + 32, 32) == 32;
}

std::string Imzalayici::ozel_pem() const {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), durum_->anahtar.get(), nullptr, nullptr, 0,
                                       nullptr, nullptr) != 1)
    return {};
  char* veri = nullptr;
  // `veri` points into the BIO's own buffer, so the text is copied and the buffer wiped before
  // `bio` goes. The returned string still holds the unencrypted private key, and its handling is
  // up to the caller.
  long n = BIO_get_mem_data(bio.get(), &veri);
  if (n <= 0) return {};
  std::string pem(veri, static_cast<size_t>(n));
  OPENSSL_cleanse(veri, static_cast<size_t>(n));
  return pem;
}

std::unique_ptr<Imzalayici> Imzalayici::pem_yukle(const std::string& pem) {
  // The shift binds tighter than the comparison: the limit is 1,048,576 bytes, which also keeps
  // the cast to int below exact.
  if (pem.empty() || pem.size() > 1 << 20) return nullptr;
  // The BIO reads the string in place, so `pem` must outlive it.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  Pkey k(PEM_read_bio_PrivateKey(bio.get(), nullptr, parola_yok, nullptr));
  // The curve is checked before an object exists, so the signing and export methods can count on a
  // P-256 key.
  if (!k || !p256_mi(k.get())) return nullptr;
  std::unique_ptr<Imzalayici> i(new Imzalayici());
  i->durum_->anahtar = std::move(k);
  return i;
}

}  // namespace kv
