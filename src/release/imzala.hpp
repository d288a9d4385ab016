// ECDSA P-256 key generation and signing: for the publisher's tool and for
// tests that build signed releases. The launcher itself never signs. Backends:
// CNG (Windows, used by the tests only) and OpenSSL 3 (elsewhere).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace kv {

class Imzalayici {
 public:
  ~Imzalayici();
  Imzalayici(const Imzalayici&) = delete;
  Imzalayici& operator=(const Imzalayici&) = delete;

  // A fresh random key pair; null on failure.
  static std::unique_ptr<Imzalayici> yeni();

  // The public key as 64 bytes, X then Y; all zeros (not a curve point, so no
  // signature verifies against it) if the platform fails to export it.
  std::array<unsigned char, 64> acik_anahtar() const;

  // Signs SHA-256(veri) into 64 bytes r||s (each 32 bytes, big-endian,
  // zero-padded). False on failure.
  bool imzala(const void* veri, size_t n, unsigned char imza[64]) const;

  // PEM (PKCS#8) of the private key, and loading one (the OpenSSL backend only;
  // the CNG backend returns empty / null). The text is secret: callers write it
  // with mode 0600 and never print it.
  std::string ozel_pem() const;
  static std::unique_ptr<Imzalayici> pem_yukle(const std::string& pem);

 private:
  struct Durum;  // the backend's key, defined beside its calls
  Imzalayici();
  std::unique_ptr<Durum> durum_;
};

}  // namespace kv
