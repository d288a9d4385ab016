// The launcher's only HTTP client: GET over HTTPS (http to local hosts only),
// WinHTTP on Windows and libcurl elsewhere. An Ag is used by one thread at a
// time; it keeps its sessions open for its lifetime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kv {

// The chunk sink: one block of 1 to 262144 bytes, in body order; the pointer is
// valid only during the call. False stops the transfer.
using ParcaFn = std::function<bool(const unsigned char* veri, size_t n)>;

// The text followed by " (kod " + the calling thread's last platform error
// code (read first) + ")".
std::u16string kodlu_hata(const std::u16string& girdi);

class Ag {
 public:
  enum class Sonuc : int {
    tamam = 0,
    ag_hatasi = 1,
    sunucu_hatasi = 2,
    durduruldu = 3,
    adres_gecersiz = 4,
    bastan_gonderildi = 5,
  };

  Ag();
  ~Ag();
  Ag(const Ag&) = delete;
  Ag& operator=(const Ag&) = delete;

  // GET of `url`; baslangic != 0 asks for the body from that offset. `hata` is
  // replaced after ag_hatasi, sunucu_hatasi and adres_gecersiz only.
  Sonuc al(const std::u16string& url, uint64_t baslangic, const ParcaFn& parca,
           std::u16string& hata);

  // GET of the whole body into `govde`, at most `sinir` bytes.
  Sonuc al_bellek(const std::u16string& url, uint64_t sinir, std::string& govde,
                  std::u16string& hata);

 private:
  struct Oturumlar;
  std::unique_ptr<Oturumlar> oturumlar_;  // `oturum` then `oturum_yerel`
};

}  // namespace kv
