// zstd for the binary patches: the frame's header is judged before the
// decoder sees it, so that a hostile patch cannot make the launcher allocate
// more than the new file's size.
#include "release/fark.hpp"

#include <zstd.h>

#include <algorithm>
#include <vector>

namespace kv {

namespace {

// A window covering both files (the old one is the prefix the matches reach
// into), as a power of two.
int pencere_logu(uint64_t eski, uint64_t yeni) {
  int log = 10;
  while (log < 30 && (1ull << log) < eski + yeni) ++log;
  return log;
}

constexpr size_t kCikisBlogu = 256 * 1024;
constexpr unsigned char kSihir[4] = {0x28, 0xB5, 0x2F, 0xFD};
// The longest frame header of the zstd format: magic, descriptor, window,
// dictionary id and content size.
constexpr size_t kEnUzunBaslik = 18;

}  // namespace

bool fark_yap(std::string_view eski, std::string_view yeni, int seviye, unsigned is,
              std::string& fark, std::string& hata) {
  if (eski.size() > FARK_EN_BUYUK || yeni.size() > FARK_EN_BUYUK) {
    hata = "fark icin dosya cok buyuk";
    return false;
  }
  std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> c(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!c) {
    hata = "zstd baslatilamadi";
    return false;
  }
  const int wlog = pencere_logu(eski.size(), yeni.size());
  size_t r = ZSTD_CCtx_setParameter(c.get(), ZSTD_c_compressionLevel, seviye);
  if (!ZSTD_isError(r)) r = ZSTD_CCtx_setParameter(c.get(), ZSTD_c_enableLongDistanceMatching, 1);
  if (!ZSTD_isError(r)) r = ZSTD_CCtx_setParameter(c.get(), ZSTD_c_windowLog, wlog);
  if (!ZSTD_isError(r)) r = ZSTD_CCtx_setParameter(c.get(), ZSTD_c_contentSizeFlag, 1);
  if (!ZSTD_isError(r)) r = ZSTD_CCtx_setParameter(c.get(), ZSTD_c_checksumFlag, 1);
  // Threads are a nicety: a library built without them keeps the one.
  if (!ZSTD_isError(r) && is > 0) ZSTD_CCtx_setParameter(c.get(), ZSTD_c_nbWorkers, is);
  if (!ZSTD_isError(r)) r = ZSTD_CCtx_setPledgedSrcSize(c.get(), yeni.size());
  if (!ZSTD_isError(r) && !eski.empty()) r = ZSTD_CCtx_refPrefix(c.get(), eski.data(), eski.size());
  if (ZSTD_isError(r)) {
    hata = std::string("zstd ayarlanamadi: ") + ZSTD_getErrorName(r);
    return false;
  }
  fark.resize(ZSTD_compressBound(yeni.size()));
  r = ZSTD_compress2(c.get(), fark.data(), fark.size(), yeni.data(), yeni.size());
  if (ZSTD_isError(r)) {
    hata = std::string("zstd sikistiramadi: ") + ZSTD_getErrorName(r);
    fark.clear();
    return false;
  }
  fark.resize(r);
  return true;
}

uint64_t fark_yap_bellegi(uint64_t eski, uint64_t yeni, int seviye, unsigned is) {
  // The inputs, the output bound, the window, and the match finder's and the
  // long-distance matcher's tables, which at the high levels grow to a few
  // times the window; measured on 100-512 MiB pairs the total stays below
  // this.
  const uint64_t pencere = 1ull << pencere_logu(eski, yeni);
  const uint64_t tablolar = seviye >= 16 ? 3 * pencere : pencere;
  return eski + 2 * yeni + pencere + tablolar + (is > 1 ? (is - 1) * (64ull << 20) : 0);
}

struct FarkCozucu::Durum_ {
  std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> d{ZSTD_createDCtx(), ZSTD_freeDCtx};
  std::vector<unsigned char> cikis = std::vector<unsigned char>(kCikisBlogu);
};

FarkCozucu::FarkCozucu(std::string_view eski, uint64_t yeni_boyut)
    : d_(std::make_unique<Durum_>()), eski_(eski), yeni_boyut_(yeni_boyut) {}

FarkCozucu::~FarkCozucu() = default;

FarkCozucu::Durum FarkCozucu::bozuk(const std::string& neden, std::string& hata) {
  hata = neden;
  durum_ = Durum::bozuk;
  return durum_;
}

bool FarkCozucu::basla(std::string& hata) {
  if (baslik_.size() < 4 ||
      !std::equal(kSihir, kSihir + 4, reinterpret_cast<const unsigned char*>(baslik_.data()))) {
    bozuk("fark zstd cercevesi degil", hata);
    return false;
  }
  const unsigned long long boyut = ZSTD_getFrameContentSize(baslik_.data(), baslik_.size());
  if (boyut == ZSTD_CONTENTSIZE_ERROR || boyut == ZSTD_CONTENTSIZE_UNKNOWN) {
    bozuk("fark basligi gecersiz", hata);
    return false;
  }
  if (boyut != yeni_boyut_) {
    bozuk("fark baska boyutta bir dosya uretiyor", hata);
    return false;
  }
  size_t r = d_->d ? ZSTD_DCtx_setParameter(d_->d.get(), ZSTD_d_windowLogMax, 30) : 1;
  if (d_->d && !ZSTD_isError(r) && !eski_.empty()) {
    r = ZSTD_DCtx_refPrefix(d_->d.get(), eski_.data(), eski_.size());
  }
  if (!d_->d || ZSTD_isError(r)) {
    bozuk("zstd baslatilamadi", hata);
    return false;
  }
  basladi_ = true;
  return true;
}

FarkCozucu::Durum FarkCozucu::coz(std::string_view girdi, const FarkCiktiFn& cikti,
                                  std::string& hata) {
  ZSTD_inBuffer in{girdi.data(), girdi.size(), 0};
  while (true) {
    ZSTD_outBuffer out{d_->cikis.data(), d_->cikis.size(), 0};
    const size_t r = ZSTD_decompressStream(d_->d.get(), &out, &in);
    if (ZSTD_isError(r))
      return bozuk(std::string("fark cozulemedi: ") + ZSTD_getErrorName(r), hata);
    if (out.pos > yeni_boyut_ - cikan_) return bozuk("fark beklenenden buyuk dosya uretiyor", hata);
    cikan_ += out.pos;
    if (out.pos > 0 && !cikti(d_->cikis.data(), out.pos)) {
      durum_ = Durum::durduruldu;
      return durum_;
    }
    if (r == 0) {
      // The frame ended; zstd would go on to read a second frame.
      if (in.pos < in.size) return bozuk("fark cerceveden sonra veri iceriyor", hata);
      if (cikan_ != yeni_boyut_) return bozuk("fark eksik dosya uretiyor", hata);
      durum_ = Durum::bitti;
      return durum_;
    }
    // A full output block may leave more behind even when the input is used up.
    if (in.pos == in.size && out.pos < out.size) return durum_;
  }
}

FarkCozucu::Durum FarkCozucu::ekle(const unsigned char* veri, size_t n, const FarkCiktiFn& cikti,
                                   std::string& hata) {
  if (durum_ == Durum::bitti && n > 0) return bozuk("fark cerceveden sonra veri iceriyor", hata);
  if (durum_ != Durum::devam || n == 0) return durum_;
  const std::string_view girdi(reinterpret_cast<const char*>(veri), n);
  if (basladi_) return coz(girdi, cikti, hata);
  // The header is judged whole before the decoder sees it: the magic of an
  // ordinary frame (no skippable or legacy one) and exactly the size the
  // manifest gives, so that the decoder's window stays within that size.
  baslik_.append(girdi);
  if (baslik_.size() < kEnUzunBaslik) return durum_;
  if (!basla(hata)) return durum_;
  std::string bas = std::move(baslik_);
  baslik_.clear();
  return coz(bas, cikti, hata);
}

FarkCozucu::Durum FarkCozucu::son(const FarkCiktiFn& cikti, std::string& hata) {
  if (durum_ == Durum::devam && !basladi_) {
    // A patch shorter than the longest header.
    if (!basla(hata)) return durum_;
    std::string bas = std::move(baslik_);
    baslik_.clear();
    if (coz(bas, cikti, hata) != Durum::devam) return durum_;
  }
  if (durum_ == Durum::devam) return bozuk("fark eksik", hata);
  return durum_;
}

}  // namespace kv
