// SHA-256 and ECDSA P-256 verification by OpenSSL 3 (EVP), for builds
// without CNG. Same contracts and results as the CNG backend.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

#include "release/imza.hpp"
#include "release/ozet.hpp"
#include "release/sahipler_openssl.hpp"

namespace kv {

namespace {

using openssl::Birak;
using openssl::Bn;
using openssl::EcdsaSig;
using openssl::MdCtx;
using openssl::ParamBld;
using openssl::Params;
using openssl::Pkey;
using openssl::PkeyCtx;

// OPENSSL_free is a macro and has no address, so this function stands in for it as the template
// argument of `Birak`.
void der_birak(unsigned char* p) { OPENSSL_free(p); }
using Der = std::unique_ptr<unsigned char, Birak<der_birak>>;

// EVP_DigestUpdate takes a size_t, so this piece size is no limit of the call; the digest is the
// same for any cut.
constexpr size_t kParca = size_t{1} << 30;

// The uncompressed point 04||X||Y as an EC public key on P-256. OpenSSL
// checks that the point lies on the curve.
Pkey acik_anahtar_kur(const unsigned char anahtar[64]) {
  unsigned char nokta[65];
  nokta[0] = 0x04;
  for (int i = 0; i < 64; ++i) nokta[1 + i] = anahtar[i];

  ParamBld bld(OSSL_PARAM_BLD_new());
  if (!bld) return nullptr;
  // The builder keeps a pointer to the octets, not a copy, so `nokta` must stay alive until
  // OSSL_PARAM_BLD_to_param has run. Length 0 for the name means up to its terminator.
  if (OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) !=
          1 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, nokta, sizeof nokta) !=
          1)
    return nullptr;
  Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  if (!params) return nullptr;

  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  EVP_PKEY* ham = nullptr;
  // A point off the curve ends here with a null key, which the verifier turns into false.
  if (EVP_PKEY_fromdata(ctx.get(), &ham, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) return nullptr;
  return Pkey(ham);
}

// r||s (32 bytes each, big-endian) as the DER ECDSA-Sig-Value that OpenSSL
// verifies. Returns the length, 0 on failure.
int der_imza(const unsigned char imza[64], Der& cikti) {
  Bn r(BN_bin2bn(imza, 32, nullptr));
  Bn s(BN_bin2bn(imza + 32, 32, nullptr));
  EcdsaSig sig(ECDSA_SIG_new());
  if (!r || !s || !sig) return 0;
  // On success `sig` takes over both numbers, on failure it takes neither. The releases must
  // therefore follow the check: earlier they would leak on failure, and without them the numbers
  // would be freed twice.
  if (ECDSA_SIG_set0(sig.get(), r.get(), s.get()) != 1) return 0;
  r.release();  // owned by sig now
  s.release();
  // A null pointer makes i2d allocate the buffer, which `Der` then frees. The length varies: a
  // number with its top bit set takes 33 bytes, so two of them make 2 + 2 + 33 + 2 + 33 = 72,
  // while leading zeros are dropped.
  unsigned char* der = nullptr;
  int n = i2d_ECDSA_SIG(sig.get(), &der);
  if (n <= 0) return 0;
  cikti.reset(der);
  return n;
}

}  // namespace

struct Ozet::Durum {
  MdCtx baglam{EVP_MD_CTX_new()};
};

Ozet::Ozet() : durum_(std::make_unique<Durum>()) {
  EVP_MD_CTX* baglam = durum_->baglam.get();
  // The null test comes first, so a failed allocation never reaches the init call.
  bitti_ = baglam == nullptr || EVP_DigestInit_ex(baglam, EVP_sha256(), nullptr) != 1;
}

Ozet::~Ozet() = default;

void Ozet::ekle(const void* veri, size_t n) {
  const auto* p = static_cast<const unsigned char*>(veri);
  // A failing piece sets `bitti_`, which ends the loop; the error surfaces only in `bitir`.
  while (n > 0 && !bitti_) {
    size_t parca = n < kParca ? n : kParca;
    if (EVP_DigestUpdate(durum_->baglam.get(), p, parca) != 1) bitti_ = true;
    p += parca;
    n -= parca;
  }
}

bool Ozet::bitir(unsigned char cikti[32]) {
  if (bitti_) return false;
  // Set before the final call, as a finished context must not be finished again.
  bitti_ = true;
  unsigned int n = 0;
  return EVP_DigestFinal_ex(durum_->baglam.get(), cikti, &n) == 1 && n == 32;
}

bool imza_dogrula(const unsigned char anahtar[64], const void* veri, size_t uzunluk,
                  const unsigned char imza[64]) {
  unsigned char ozet[32];
  if (!ozet_hesapla(veri, uzunluk, ozet)) return false;

  Pkey pkey = acik_anahtar_kur(anahtar);
  if (!pkey) return false;
  Der der;
  int der_n = der_imza(imza, der);
  if (der_n == 0) return false;

  PkeyCtx ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
  // Must name the same digest as the signer, since only the 32 digest bytes are passed to the
  // verify call.
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1)
    return false;
  // OpenSSL gives 1 for a match, 0 for a mismatch and negative values for errors. Compare with 1:
  // a negative result would count as true in a plain test.
  return EVP_PKEY_verify(ctx.get(), der.get(), static_cast<size_t>(der_n), ozet, sizeof ozet) == 1;
}

}  // namespace kv
