#include "yayin/anahtar_ara.hpp"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace kv::yayin {

namespace {

// Keys in DER are small; a larger file is not one.
constexpr uint64_t kDerSiniri = 16384;
constexpr std::string_view kSon = "PRIVATE KEY-----";
constexpr std::string_view kBas = "-----BEGIN ";
// "-----BEGIN " + a label such as "ENCRYPTED " or "OPENSSH " + kSon.
constexpr size_t kEtiket = 32;
constexpr size_t kKuyruk = kBas.size() + kEtiket + kSon.size();

// The first private-key PEM header in `metin` without its dashes, or empty.
// memmem, because this runs over every byte published.
std::string pem_basligi(std::string_view metin) {
  auto bul = [&](size_t from) -> size_t {
    if (from >= metin.size()) return std::string_view::npos;
    const void* p = ::memmem(metin.data() + from, metin.size() - from, kSon.data(), kSon.size());
    return p ? static_cast<size_t>(static_cast<const char*>(p) - metin.data())
             : std::string_view::npos;
  };
  for (size_t i = bul(0); i != std::string_view::npos; i = bul(i + 1)) {
    size_t alt = i > kBas.size() + kEtiket ? i - kBas.size() - kEtiket : 0;
    size_t b = metin.rfind(kBas, i);
    if (b == std::string_view::npos || b < alt) continue;
    std::string_view etiket = metin.substr(b + kBas.size(), i - b - kBas.size());
    if (std::all_of(etiket.begin(), etiket.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
        })) {
      return std::string(metin.substr(b + 5, i + kSon.size() - 5 - b - 5));
    }
  }
  return {};
}

bool der_anahtar_mi(const std::string& d) {
  if (d.empty() || static_cast<unsigned char>(d[0]) != 0x30) return false;
  const auto* bas = reinterpret_cast<const unsigned char*>(d.data());
  const long n = static_cast<long>(d.size());
  // The whole file must be the one structure, or it is some other DER file.
  const unsigned char* p = bas;
  if (EVP_PKEY* k = d2i_AutoPrivateKey(nullptr, &p, n)) {
    EVP_PKEY_free(k);
    if (p == bas + n) return true;
  }
  p = bas;
  if (X509_SIG* s = d2i_X509_SIG(nullptr, &p, n)) {
    X509_SIG_free(s);
    if (p == bas + n) return true;
  }
  return false;
}

}  // namespace

AnahtarArayici::AnahtarArayici(uint64_t boyut) : der_adayi_(boyut > 0 && boyut <= kDerSiniri) {}

void AnahtarArayici::blok(const unsigned char* veri, uint32_t n) {
  if (n == 0) return;
  std::string_view b(reinterpret_cast<const char*>(veri), n);
  if (der_adayi_) der_.append(b);
  if (!pem_.empty()) return;
  // The seam between the previous block and this one, then the block itself.
  std::string dikis = kuyruk_;
  dikis.append(b.substr(0, std::min<size_t>(n, kKuyruk)));
  pem_ = pem_basligi(dikis);
  if (pem_.empty()) pem_ = pem_basligi(b);
  if (n >= kKuyruk) {
    kuyruk_.assign(b.substr(n - kKuyruk));
  } else {
    kuyruk_.append(b);
    if (kuyruk_.size() > kKuyruk) kuyruk_.erase(0, kuyruk_.size() - kKuyruk);
  }
}

std::string AnahtarArayici::sonuc() const {
  if (!pem_.empty()) return "PEM '" + pem_ + "'";
  if (der_adayi_ && der_anahtar_mi(der_)) return "DER özel anahtar";
  return {};
}

}  // namespace kv::yayin
