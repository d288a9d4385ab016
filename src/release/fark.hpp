// Binary patches ("fark"): one zstd frame that rebuilds a new file from an
// old one, made with the old file as the compressor's reference prefix and
// long-distance matching (what zstd's --patch-from does). Both files are at
// most FARK_EN_BUYUK: zstd's largest window on 64-bit builds
// (ZSTD_WINDOWLOG_MAX_64, 2 GiB), the farthest back a match can reach, so
// that every byte of the new file can still reach its place in the old one.
// The decoder references the old file where it lies (a mapping) and, given
// one, writes into the output file's own mapping, so that neither is copied
// into memory of its own.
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

struct ZSTD_inBuffer_s;

namespace kv {

// The largest old file and the largest new file a patch is made or applied
// for, and the largest window a patch may ask of its decoder.
inline constexpr uint64_t FARK_EN_BUYUK = 2048ull * 1024 * 1024;

// Makes the patch that rebuilds `yeni` from `eski` (each at most
// FARK_EN_BUYUK), at zstd level `seviye` (1 to 19) with `is` compression
// threads (0: on the calling thread alone). Both inputs are referenced where
// they lie (they may be mappings) and the patch grows as it is made. False
// with `hata` (ASCII); a patch that would pass `en_cok` bytes is given up
// with `sigmadi` (when given) set.
bool fark_yap(std::string_view eski, std::string_view yeni, int seviye, unsigned is,
              std::string& fark, std::string& hata, uint64_t en_cok = UINT64_MAX,
              bool* sigmadi = nullptr);

// An upper estimate of the memory of its own that fark_yap takes for these
// sizes (not the inputs, which the caller holds or maps), so that a caller
// can run as many at once as memory allows.
uint64_t fark_yap_bellegi(uint64_t eski, uint64_t yeni, int seviye, unsigned is);

// Runs `is(baglam)` so that a fault touching mapped memory that its file no
// longer backs ends that step instead of the process: false then
// (platform::eslem_korumali does that for the caller).
using KorumaFn = std::function<bool(void (*is)(void*), void* baglam)>;

// Receives the rebuilt file block by block, in order; false stops the decoding.
using FarkCiktiFn = std::function<bool(const unsigned char* veri, size_t n)>;

// Applies one patch as its bytes arrive. `eski` (the old file's whole
// content) must outlive the object. The frame must announce exactly
// `yeni_boyut` bytes, need a window no larger than FARK_EN_BUYUK, and be
// followed by nothing. Whether a patch is refused, and with which text, does
// not depend on how its bytes are split into calls.
class FarkCozucu {
 public:
  enum class Durum { devam, bitti, bozuk, durduruldu, kisaldi };

  // Decoding through zstd's own window: memory of up to the new file's size.
  FarkCozucu(std::string_view eski, uint64_t yeni_boyut);
  // Decoding straight into `hedef` (`yeni_boyut` writable bytes that stay put
  // and outlive the object, e.g. the output file's mapping): no window of its
  // own. Every step of zstd runs inside `koru`; a step it ends is kisaldi
  // (`hata` set): a mapped file was cut short, or the disk could not take a
  // page written to the target.
  FarkCozucu(std::string_view eski, uint64_t yeni_boyut, unsigned char* hedef, KorumaFn koru);
  ~FarkCozucu();
  FarkCozucu(const FarkCozucu&) = delete;
  FarkCozucu& operator=(const FarkCozucu&) = delete;

  // Feeds n bytes of the patch. devam: more is needed; bitti: the frame ended
  // with exactly `yeni_boyut` bytes out (later bytes are bozuk); bozuk: the
  // patch is malformed, announces another size, or did not fit (`hata` set,
  // ASCII); durduruldu: `cikti` refused a block. After anything but devam the
  // object takes no more input. With `hedef`, `cikti` gets each stretch of it
  // just decoded (outside `koru`), in order.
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
  size_t adim(ZSTD_inBuffer_s& in, size_t& yeni, bool& kisaldi);
  Durum coz(std::string_view girdi, const FarkCiktiFn& cikti, std::string& hata);

  std::unique_ptr<Durum_> d_;
  const std::string_view eski_;
  const uint64_t yeni_boyut_;
  unsigned char* const hedef_ = nullptr;
  const KorumaFn koru_;
  uint64_t cikan_ = 0;
  std::string baslik_;  // the first bytes, until the frame header can be judged
  bool basladi_ = false;
  Durum durum_ = Durum::devam;
};

}  // namespace kv
