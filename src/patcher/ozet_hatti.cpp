#include "patcher/ozet_hatti.hpp"

#include <algorithm>
#include <cstring>

#include "patcher/is_baslat.hpp"

namespace kv {

namespace {

// A few of the transfer's blocks: the receiving side rarely waits, and the
// ring stays small beside the run's other buffers.
constexpr size_t HALKA = 4u << 20;
// Hashed a piece at a time, so that room frees up while a long stretch is
// hashed.
constexpr size_t PARCA = 256u << 10;

}  // namespace

OzetHatti::OzetHatti() : halka_(new unsigned char[HALKA]) {}

OzetHatti::~OzetHatti() {
  bitir();
  {
    std::lock_guard<std::mutex> k(kilit_);
    bitsin_ = true;
  }
  veri_var_.notify_one();
  if (is_.joinable()) is_.join();
}

void OzetHatti::basla(Ozet& ozet) {
  std::lock_guard<std::mutex> k(kilit_);
  // Where the system gives no thread, this digest is hashed in line by ekle;
  // a later one tries again.
  if (!is_.joinable()) is_baslat(is_, [this] { calis(); });
  // Each file from the ring's start when it is empty: a run of small files
  // then keeps touching its first pages only, instead of walking the whole
  // ring into memory.
  if (ozetlenen_ == yazilan_) ozetlenen_ = yazilan_ = 0;
  ozet_ = &ozet;
}

void OzetHatti::ekle(const unsigned char* veri, size_t n) {
  // Without a thread (only the caller's then touches the members).
  if (!is_.joinable()) {
    ozet_->ekle(veri, n);
    return;
  }
  while (n > 0) {
    std::unique_lock<std::mutex> k(kilit_);
    yer_var_.wait(k, [&] { return yazilan_ - ozetlenen_ < HALKA; });
    const size_t bas = static_cast<size_t>(yazilan_ % HALKA);
    const size_t bos = HALKA - static_cast<size_t>(yazilan_ - ozetlenen_);
    const size_t parca = std::min({n, bos, HALKA - bas});
    k.unlock();
    // The thread reads only what lies below yazilan_, so this stretch is ours.
    std::memcpy(halka_.get() + bas, veri, parca);
    k.lock();
    yazilan_ += parca;
    k.unlock();
    veri_var_.notify_one();
    veri += parca;
    n -= parca;
  }
}

void OzetHatti::bitir() {
  std::unique_lock<std::mutex> k(kilit_);
  yer_var_.wait(k, [&] { return ozetlenen_ == yazilan_; });
  ozet_ = nullptr;
}

void OzetHatti::calis() {
  std::unique_lock<std::mutex> k(kilit_);
  for (;;) {
    veri_var_.wait(k, [&] { return bitsin_ || ozetlenen_ < yazilan_; });
    if (ozetlenen_ == yazilan_) return;
    const size_t bas = static_cast<size_t>(ozetlenen_ % HALKA);
    const size_t parca = std::min({static_cast<size_t>(yazilan_ - ozetlenen_), HALKA - bas, PARCA});
    Ozet* ozet = ozet_;
    k.unlock();
    ozet->ekle(halka_.get() + bas, parca);
    k.lock();
    ozetlenen_ += parca;
    yer_var_.notify_one();
  }
}

}  // namespace kv
