// Private-key material in a file that is about to be published: a PEM block
// "-----BEGIN ... PRIVATE KEY-----" anywhere in it, or a whole file that is a
// DER private key (PKCS#8, encrypted PKCS#8, or a traditional RSA, EC or DSA
// key). Fed block by block while the file is hashed, so it costs no extra
// read.
#pragma once

#include <cstdint>
#include <string>

namespace kv::yayin {

class AnahtarArayici {
 public:
  // `boyut`: the file's size, which decides whether a DER key is possible.
  explicit AnahtarArayici(uint64_t boyut);

  // The next block of the file, in order.
  void blok(const unsigned char* veri, uint32_t n);

  // What was found, for a message ("PEM 'BEGIN EC PRIVATE KEY'", "DER özel
  // anahtar"); empty when the file holds no key.
  std::string sonuc() const;

 private:
  bool der_adayi_;
  std::string pem_;     // the PEM header found
  std::string kuyruk_;  // the end of the previous block, for a header split between two
  std::string der_;     // the whole file while it may be a DER key
};

}  // namespace kv::yayin
