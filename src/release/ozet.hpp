// SHA-256, incremental, by the platform's cryptography service (CNG on
// Windows, OpenSSL 3 EVP elsewhere). One object is used by one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

using OzetBaytlari = std::array<unsigned char, 32>;

class Ozet {
 public:
  // Opens the hasher; on failure `bitti` is set and the object stays unusable.
  Ozet();
  ~Ozet();
  Ozet(const Ozet&) = delete;
  Ozet& operator=(const Ozet&) = delete;

  // Adds n bytes (any length: fed in pieces of at most 2^30). Does nothing for
  // n == 0 or when the object has failed or finished; a failing piece makes
  // the object failed, which `bitir` then reports.
  void ekle(const void* veri, size_t n);

  // Writes the 32-byte digest. False when the object had failed or finished
  // before, or the finish fails. Finishes the object in every case.
  bool bitir(unsigned char cikti[32]);

 private:
  struct Durum;  // the backend's hasher, defined beside its calls
  std::unique_ptr<Durum> durum_;
  bool bitti_ = true;
};

// SHA-256 of n bytes in one call into `cikti`; false when the digest cannot
// be made.
bool ozet_hesapla(const void* veri, size_t n, unsigned char cikti[32]);

// The 64-character lowercase hex text of a digest.
std::string onaltilik(const unsigned char ozet[32]);

// SHA-256 of `veri` as onaltilik gives it; empty when the digest cannot be
// made. The form every release file names and checks its digest in.
std::string ozet_metni(std::string_view veri);

// The text is a digest as the release files carry it: exactly 64 lowercase
// hex digits.
bool onaltilik_ozet_mi(std::string_view metin);

// Reads exactly 2n hex digits (either case) into n bytes; false for any other
// length or character (`cikti` is then not to be used).
bool onaltilik_coz(std::string_view metin, unsigned char* cikti, size_t n);

}  // namespace kv
