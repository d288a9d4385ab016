// zstd for the binary patches: the frame's header is judged before the
// decoder sees it, so that a hostile patch cannot make the launcher allocate
// more than the new file's size, and whatever path zstd takes through the
// bytes (one pass for a whole frame, or streaming) the verdict is the same.
#include "release/fark.hpp"

#define ZSTD_STATIC_LINKING_ONLY  // stable buffers, the frame header
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <vector>

namespace kv {

namespace {

// A window covering both files (the old one is the prefix the matches reach
// into), as a power of two, up to zstd's largest: beyond that an aligned
// match (the same place in both) is still within reach, since each file is
// at most that large.
int pencere_logu(uint64_t eski, uint64_t yeni) {
  int log = 10;
  while (log < ZSTD_WINDOWLOG_MAX_64 && (1ull << log) < eski + yeni) ++log;
  return log;
}

constexpr size_t kCikisParcasi = 1u << 20;
constexpr size_t kCikisBlogu = 256 * 1024;
constexpr unsigned char kSihir[4] = {0x28, 0xB5, 0x2F, 0xFD};
// The longest frame header of the zstd format: magic, descriptor, window,
// dictionary id and content size.
constexpr size_t kEnUzunBaslik = 18;

// The window a frame's descriptor gives, rounded up to one zstd can state
// without a content size: (8 + mantissa) / 8 times 2^(10 + exponent).
unsigned char pencere_tanimi(uint64_t pencere) {
  for (unsigned us = 0; us < 32; ++us) {
    for (unsigned m = 0; m < 8; ++m) {
      if (((1ull << (10 + us)) / 8) * (8 + m) >= pencere) return static_cast<unsigned char>(us << 3 | m);
    }
  }
  return 0xFF;
}

}  // namespace

bool fark_yap(std::string_view eski, std::string_view yeni, int seviye, unsigned is,
              std::string& fark, std::string& hata, uint64_t en_cok, bool* sigmadi) {
  if (sigmadi) *sigmadi = false;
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
  // The new file is referenced where it lies instead of copied into a window
  // buffer of the window's size.
  if (!ZSTD_isError(r) && is == 0) r = ZSTD_CCtx_setParameter(c.get(), ZSTD_c_stableInBuffer, 1);
  // Threads are a nicety: a library built without them keeps the one.
  if (!ZSTD_isError(r) && is > 0) ZSTD_CCtx_setParameter(c.get(), ZSTD_c_nbWorkers, is);
  if (!ZSTD_isError(r)) r = ZSTD_CCtx_setPledgedSrcSize(c.get(), yeni.size());
  if (!ZSTD_isError(r) && !eski.empty()) r = ZSTD_CCtx_refPrefix(c.get(), eski.data(), eski.size());
  if (ZSTD_isError(r)) {
    hata = std::string("zstd ayarlanamadi: ") + ZSTD_getErrorName(r);
    return false;
  }
  // The patch grows a piece at a time: most are a small share of the body.
  fark.clear();
  std::vector<char> parca(kCikisParcasi);
  ZSTD_inBuffer in{yeni.data(), yeni.size(), 0};
  do {
    ZSTD_outBuffer out{parca.data(), parca.size(), 0};
    r = ZSTD_compressStream2(c.get(), &out, &in, ZSTD_e_end);
    if (ZSTD_isError(r)) {
      hata = std::string("zstd sikistiramadi: ") + ZSTD_getErrorName(r);
      fark.clear();
      return false;
    }
    if (out.pos > en_cok - std::min<uint64_t>(en_cok, fark.size())) {
      hata = "fark izin verilenden buyuk";
      if (sigmadi) *sigmadi = true;
      fark.clear();
      return false;
    }
    fark.append(parca.data(), out.pos);
  } while (r != 0);
  return true;
}

uint64_t fark_yap_bellegi(uint64_t eski, uint64_t yeni, int seviye, unsigned is) {
  // The patch itself (at most the body, for it to be worth keeping), the
  // long-distance matcher's table (a sixteenth of the window), the match
  // finder's tables of the level, and with threads the window buffer that
  // each copy of the input needs.
  const uint64_t pencere = 1ull << pencere_logu(eski, yeni);
  const uint64_t tablolar = seviye >= 16 ? (768ull << 20) : (192ull << 20);
  const uint64_t isler = is > 1 ? pencere + is * (64ull << 20) : 0;
  return yeni + pencere / 8 + tablolar + isler;
}

struct FarkCozucu::Durum_ {
  std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> d{ZSTD_createDCtx(), ZSTD_freeDCtx};
  std::vector<unsigned char> cikis;
  ZSTD_outBuffer sabit{nullptr, 0, 0};  // the caller's output, with a target
};

FarkCozucu::FarkCozucu(std::string_view eski, uint64_t yeni_boyut)
    : d_(std::make_unique<Durum_>()), eski_(eski), yeni_boyut_(yeni_boyut) {
  d_->cikis.resize(kCikisBlogu);
}

FarkCozucu::FarkCozucu(std::string_view eski, uint64_t yeni_boyut, unsigned char* hedef,
                       KorumaFn koru)
    : d_(std::make_unique<Durum_>()),
      eski_(eski),
      yeni_boyut_(yeni_boyut),
      hedef_(hedef),
      koru_(std::move(koru)) {
  d_->sabit = ZSTD_outBuffer{hedef, static_cast<size_t>(yeni_boyut), 0};
}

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
  ZSTD_frameHeader b{};
  const size_t r = ZSTD_getFrameHeader(&b, baslik_.data(), baslik_.size());
  // A window beyond what this build of zstd can hold (2^41 at most in the
  // format) is refused in the same words as one beyond ours.
  const char* cok_buyuk = ZSTD_getErrorString(ZSTD_error_frameParameter_windowTooLarge);
  if (ZSTD_isError(r) && ZSTD_getErrorCode(r) == ZSTD_error_frameParameter_windowTooLarge) {
    bozuk(std::string("fark cozulemedi: ") + cok_buyuk, hata);
    return false;
  }
  if (ZSTD_isError(r) || r != 0 || b.frameType != ZSTD_frame ||
      b.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN) {
    bozuk("fark basligi gecersiz", hata);
    return false;
  }
  if (b.frameContentSize != yeni_boyut_) {
    bozuk("fark baska boyutta bir dosya uretiyor", hata);
    return false;
  }
  // Judged here, not by zstd: its one-pass path for a whole frame in one
  // call does not apply ZSTD_d_windowLogMax.
  if (b.windowSize > FARK_EN_BUYUK) {
    bozuk(std::string("fark cozulemedi: ") + cok_buyuk, hata);
    return false;
  }
  // zstd is given the header without its content size (and with a window
  // descriptor of at least the frame's window), so that the output's length
  // is judged here by what actually comes out: longer or shorter than the
  // header said gets its own words, however the bytes arrive. The checksum
  // covers the content alone and still holds.
  const auto* h = reinterpret_cast<const unsigned char*>(baslik_.data());
  const unsigned char fhd = h[4];
  const bool tek_parca = (fhd & 0x20) != 0;
  static constexpr size_t kSozlukAlani[4] = {0, 1, 2, 4};
  const size_t sozluk_yeri = 5 + (tek_parca ? 0 : 1);
  std::string yeni_baslik(baslik_.data(), 4);
  yeni_baslik += static_cast<char>(fhd & 0x07);
  yeni_baslik += static_cast<char>(pencere_tanimi(std::max<uint64_t>(b.windowSize, 1024)));
  yeni_baslik.append(baslik_, sozluk_yeri, kSozlukAlani[fhd & 3]);
  yeni_baslik.append(baslik_, b.headerSize, std::string::npos);
  baslik_ = std::move(yeni_baslik);

  size_t a = d_->d ? ZSTD_DCtx_setParameter(d_->d.get(), ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX_64)
                   : 1;
  if (d_->d && !ZSTD_isError(a) && hedef_ != nullptr) {
    a = ZSTD_DCtx_setParameter(d_->d.get(), ZSTD_d_stableOutBuffer, 1);
  }
  if (d_->d && !ZSTD_isError(a) && !eski_.empty()) {
    a = ZSTD_DCtx_refPrefix(d_->d.get(), eski_.data(), eski_.size());
  }
  if (!d_->d || ZSTD_isError(a)) {
    bozuk("zstd baslatilamadi", hata);
    return false;
  }
  basladi_ = true;
  return true;
}

namespace {

// One call of zstd with nothing to unwind, for a step that a fault may end.
struct Adim {
  ZSTD_DCtx* d;
  ZSTD_outBuffer* out;
  ZSTD_inBuffer* in;
  size_t r;
};

void adim_at(void* p) {
  Adim* a = static_cast<Adim*>(p);
  a->r = ZSTD_decompressStream(a->d, a->out, a->in);
}

}  // namespace

size_t FarkCozucu::adim(ZSTD_inBuffer& in, size_t& yeni, bool& kisaldi) {
  kisaldi = false;
  if (hedef_ == nullptr) {
    ZSTD_outBuffer out{d_->cikis.data(), d_->cikis.size(), 0};
    const size_t r = ZSTD_decompressStream(d_->d.get(), &out, &in);
    yeni = out.pos;
    return r;
  }
  const size_t once = d_->sabit.pos;
  Adim a{d_->d.get(), &d_->sabit, &in, 0};
  if (!koru_(adim_at, &a)) {
    kisaldi = true;
    return 0;
  }
  yeni = d_->sabit.pos - once;
  return a.r;
}

FarkCozucu::Durum FarkCozucu::coz(std::string_view girdi, const FarkCiktiFn& cikti,
                                  std::string& hata) {
  ZSTD_inBuffer in{girdi.data(), girdi.size(), 0};
  while (true) {
    size_t yeni = 0;
    bool kisaldi = false;
    const size_t r = adim(in, yeni, kisaldi);
    if (kisaldi) {
      hata = "fark uygulanirken eslenen dosya kisaldi ya da disk doldu";
      durum_ = Durum::kisaldi;
      return durum_;
    }
    // With a target of exactly the header's size, zstd itself stops a frame
    // that goes on past it.
    if (ZSTD_isError(r) && ZSTD_getErrorCode(r) == ZSTD_error_dstSize_tooSmall && hedef_ != nullptr)
      return bozuk("fark beklenenden buyuk dosya uretiyor", hata);
    if (ZSTD_isError(r))
      return bozuk(std::string("fark cozulemedi: ") + ZSTD_getErrorName(r), hata);
    if (yeni > yeni_boyut_ - cikan_) return bozuk("fark beklenenden buyuk dosya uretiyor", hata);
    const unsigned char* bas = hedef_ != nullptr ? hedef_ + cikan_ : d_->cikis.data();
    cikan_ += yeni;
    if (yeni > 0 && !cikti(bas, yeni)) {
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
    // A full output block may leave more behind even when the input is used
    // up; a target has room for everything.
    if (in.pos == in.size && (hedef_ != nullptr || yeni < d_->cikis.size())) return durum_;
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
