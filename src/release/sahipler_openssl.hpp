// Owners of the OpenSSL objects that the OpenSSL backends use, so that every
// object is freed on every path. Backend-only header.
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace kv::openssl {

template <auto Serbest>
struct Birak {
  template <typename T>
  void operator()(T* p) const {
    Serbest(p);
  }
};

using MdCtx = std::unique_ptr<EVP_MD_CTX, Birak<EVP_MD_CTX_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, Birak<EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Birak<EVP_PKEY_CTX_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Birak<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Birak<OSSL_PARAM_free>>;
using Bio = std::unique_ptr<BIO, Birak<BIO_free>>;
using Bn = std::unique_ptr<BIGNUM, Birak<BN_free>>;
using EcdsaSig = std::unique_ptr<ECDSA_SIG, Birak<ECDSA_SIG_free>>;

}  // namespace kv::openssl
