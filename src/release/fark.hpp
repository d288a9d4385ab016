// Binary patches ("fark"): one zstd frame that rebuilds a new file from an
// old one, made with the old file as the compressor's reference prefix and
// long-distance matching (what zstd's --patch-from does). The decoder needs
// the whole old file in memory beside a window of at most the new file's
// size, which is why both are bounded by FARK_EN_BUYUK.
//
// A patch is a hint from the server, not signed data: the caller checks what
// it rebuilt against the manifest's digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

// The largest old file and the largest new file a patch is made or applied for.
inline constexpr uint64_t FARK_EN_BUYUK = 512ull * 1024 * 1024;

// Makes the patch that rebuilds `yeni` from `eski` (each at most
// FARK_EN_BUYUK), at zstd level `seviye` (1 to 19) with `is` compression
// threads (0: on the calling thread alone). False with `hata` (ASCII).
bool fark_yap(std::string_view eski, std::string_view yeni, int seviye, unsigned is,
              std::string& fark, std::string& hata);

// An upper estimate of the memory fark_yap takes for these sizes, inputs
// included, so that a caller can run as many at once as memory allows.
uint64_t fark_yap_bellegi(uint64_t eski, uint64_t yeni, int seviye, unsigned is);

// Receives the rebuilt file block by block, in order; false stops the decoding.
using FarkCiktiFn = std::function<bool(const unsigned char* veri, size_t n)>;

// Applies one patch as its bytes arrive. `eski` (the old file's whole
// content) must outlive the object. The frame must announce exactly
// `yeni_boyut` bytes, need a window no larger than FARK_EN_BUYUK, and be
// followed by nothing.
class FarkCozucu {
 public:
  enum class Durum { devam, bitti, bozuk, durduruldu };

  FarkCozucu(std::string_view eski, uint64_t yeni_boyut);
  ~FarkCozucu();
  FarkCozucu(const FarkCozucu&) = delete;
  FarkCozucu& operator=(const FarkCozucu&) = delete;

  // Feeds n bytes of the patch. devam: more is needed; bitti: the frame ended
  // with exactly `yeni_boyut` bytes out (later bytes are bozuk); bozuk: the
  // patch is malformed, announces another size, or did not fit (`hata` set,
  // ASCII); durduruldu: `cikti` refused a block. After anything but devam the
  // object takes no more input.
  Durum ekle(const unsigned char* veri, size_t n, const FarkCiktiFn& cikti, std::string& hata);

  // What ends the input: bitti when the frame ended exactly, else bozuk
  // ("fark eksik") with `hata` set. A patch shorter than a frame header is
  // decoded here, so its output goes to `cikti` too.
  Durum son(const FarkCiktiFn& cikti, std::string& hata);

  uint64_t cikan() const { return cikan_; }

 private:
  struct Durum_;
  Durum bozuk(const std::string& neden, std::string& hata);
  bool basla(std::string& hata);
  Durum coz(std::string_view girdi, const FarkCiktiFn& cikti, std::string& hata);

  std::unique_ptr<Durum_> d_;
  const std::string_view eski_;
  const uint64_t yeni_boyut_;
  uint64_t cikan_ = 0;
  std::string baslik_;  // the first bytes, until the frame header can be judged
  bool basladi_ = false;
  Durum durum_ = Durum::devam;
};

}  // namespace kv
