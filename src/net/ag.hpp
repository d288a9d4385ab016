// The launcher's only HTTP client: GET over HTTPS (http to local hosts only),
// WinHTTP on Windows and libcurl elsewhere. An Ag is used by one thread at a
// time; it keeps its sessions open for its lifetime. Several transfers at once
// take one Ag each (kardes); where the server speaks HTTP/2 the library
// carries them as streams of one connection.
#pragma once

#include <atomic>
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
// code (read first) + ")": GetLastError on Windows; elsewhere the code of the
// last failed libcurl call that Ag made on this thread. The form of every
// coded failure text.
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

  // Settings that only tests change; the launcher always uses the defaults.
  struct TestAyari {
    // A PEM certificate file trusted in addition to the system's (libcurl
    // builds only; WinHTTP always uses the system's store alone).
    std::u16string ek_sertifika;
    // The receive timeout (the launcher's is 30000 ms).
    uint32_t alma_ms = 30000;
    // The window over which a body must average 1024 bytes per second (the
    // launcher's is 60000 ms).
    uint32_t yavas_pencere_ms = 60000;
  };

  Ag();
  explicit Ag(const TestAyari& ayar);
  ~Ag();
  Ag(const Ag&) = delete;
  Ag& operator=(const Ag&) = delete;

  // GET of `url`; baslangic != 0 asks for the body from that offset. `parca`
  // must not be empty. `hata` is replaced after ag_hatasi, sunucu_hatasi and
  // adres_gecersiz only. bastan_gonderildi: a resume was answered with the
  // whole file (200) and no byte of it was read. A body that ends before the
  // length the server announced is ag_hatasi ("indirme kesildi"), never
  // tamam, and so is a body that brings fewer than 1024 bytes per second
  // over 60 s of the server's time (time spent in `parca` does not count).
  // Blocks until the platform returns, bounded by the timeouts, or until a
  // stop flag is set (durdurma_bayraklari).
  Sonuc al(const std::u16string& url, uint64_t baslangic, const ParcaFn& parca,
           std::u16string& hata);

  // GET of the n bytes of `url` from offset `bas` on ("Range: bytes=bas-"
  // and the last one's offset); n 0 returns tamam without a request. Only a
  // 206 whose Content-Range names exactly that span is read, and exactly its
  // n bytes reach `parca`: bastan_gonderildi when the server ignored the
  // range (200; no byte passed on, `hata` untouched); sunucu_hatasi "sunucu
  // aralik istegini karsilamadi (HTTP N)" for any other answer, and "yanit
  // beklenenden buyuk" when the body runs past n (nothing past it passed
  // on); a body shorter than n is ag_hatasi "indirme kesildi". Otherwise as
  // al.
  Sonuc al_aralik(const std::u16string& url, uint64_t bas, uint64_t n, const ParcaFn& parca,
                  std::u16string& hata);

  // Flags that stop this Ag's transfers: once either is set (by any thread),
  // the transfer in flight ends as durduruldu within about 100 ms even while
  // nothing arrives (a read already under way may finish first), and no
  // further block reaches the sink. Null: none (the default; only the sink
  // then stops a transfer). They must stay alive until they are replaced;
  // set and replaced by the thread that uses this Ag, never copied to a
  // kardes.
  void durdurma_bayraklari(const std::atomic<bool>* durdur, const std::atomic<bool>* kes);

  // Another connection to the same servers, for another thread: this Ag and
  // the new one may be used at the same time. Under WinHTTP it shares this
  // Ag's sessions (the service allows that from several threads), so that
  // their connections are pooled together; under libcurl it has a handle of
  // its own, which keeps its connection for the next request. Either may
  // outlive the other.
  std::unique_ptr<Ag> kardes() const;

  // Whether the latest answer this Ag or one of its kardes read came over a
  // connection that carries several requests at once (HTTP/2, which the
  // server offered in the TLS handshake): then many transfers in flight share
  // one connection instead of each needing its own. False before any answer
  // and after an HTTP/1.1 one. Any thread.
  bool akisli() const;

  // GET of the whole body into `govde` (emptied first), at most `sinir`
  // bytes: a longer body is sunucu_hatasi "yanit beklenenden buyuk". Only
  // tamam means that `govde` holds the complete body.
  Sonuc al_bellek(const std::u16string& url, uint64_t sinir, std::string& govde,
                  std::u16string& hata);

 private:
  struct Istek;
  struct Oturumlar;  // the backend's: `oturum` then `oturum_yerel`

  explicit Ag(std::unique_ptr<Oturumlar> oturumlar);

  // The backend's part of al: everything after the URL check.
  Sonuc aktar(const Istek& istek, const ParcaFn& parca, std::u16string& hata);

  // Whether a stop flag is set.
  bool durmali() const {
    return (durdur_ != nullptr && durdur_->load()) || (kes_ != nullptr && kes_->load());
  }

  std::unique_ptr<Oturumlar> oturumlar_;
  const std::atomic<bool>* durdur_ = nullptr;
  const std::atomic<bool>* kes_ = nullptr;
};

}  // namespace kv
