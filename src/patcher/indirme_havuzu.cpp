#include "patcher/indirme_havuzu.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "net/ag.hpp"
#include "patcher/indirme.hpp"
#include "patcher/ozet_hatti.hpp"
#include "patcher/yama.hpp"

namespace kv {

IndirmeHavuzu::IndirmeHavuzu(Yama& yama, unsigned adet, unsigned buyuk_adet)
    : yama_(yama), adet_(std::max(1u, adet)), buyuk_adet_(std::clamp(buyuk_adet, 1u, adet_)) {}

IndirmeHavuzu::~IndirmeHavuzu() {
  {
    std::lock_guard<std::mutex> k(kilit_);
    bitsin_ = true;
    for (Is* is : suren_) is->kes.exchange(true);
    for (Is* is : kuyruk_) is->bitti = true;
    kuyruk_.clear();
  }
  is_var_.notify_all();
  for (std::thread& t : isler_) t.join();
  // What the download threads handed over is flushed and done first.
  {
    std::lock_guard<std::mutex> k(kilit_);
    yazicilar_bitsin_ = true;
  }
  yazilacak_var_.notify_all();
  for (std::thread& t : yazicilar_) t.join();
}

void IndirmeHavuzu::ver(Is& is) {
  {
    std::lock_guard<std::mutex> k(kilit_);
    kuyruk_.push_back(&is);
    if (bosta_ < kuyruk_.size() && isler_.size() < adet_) {
      aglar_.push_back(yama_.ag.kardes());
      isler_.emplace_back(&IndirmeHavuzu::calis, this, std::ref(*aglar_.back()));
      yazicilar_.emplace_back(&IndirmeHavuzu::diske_yaz, this);
      ++bosta_;
    }
  }
  is_var_.notify_one();
}

bool IndirmeHavuzu::bekle(const Is& is, uint32_t sure_ms) {
  std::unique_lock<std::mutex> k(kilit_);
  if (sure_ms == 0) {
    bitti_var_.wait(k, [&] { return is.bitti; });
    return true;
  }
  return bitti_var_.wait_for(k, std::chrono::milliseconds(sure_ms), [&] { return is.bitti; });
}

void IndirmeHavuzu::calis(Ag& ag) {
  // The thread's own: one digest at a time, like its connection.
  OzetHatti hat;
  std::unique_lock<std::mutex> k(kilit_);
  for (;;) {
    // In the order given: a large file that may not start yet holds back
    // the ones behind it too.
    is_var_.wait(k, [&] {
      return bitsin_ || (!kuyruk_.empty() && (kuyruk_.front()->d.boyut <= BUYUK_DOSYA ||
                                              buyuk_suren_ < buyuk_adet_));
    });
    if (bitsin_) return;
    Is& is = *kuyruk_.front();
    kuyruk_.pop_front();
    const bool buyuk = is.d.boyut > BUYUK_DOSYA;
    if (buyuk) ++buyuk_suren_;
    --bosta_;
    suren_.push_back(&is);
    k.unlock();

    IndirmeBaglami b;
    b.ag = &ag;
    b.hat = &hat;
    b.kes = &is.kes;
    b.sayac = &sayac_;
    b.olusan = &is.olusan;
    b.eski_ozet = is.eski_ozet;
    std::optional<Teslim> verilen;
    b.teslim = [&verilen](Teslim&& t) {
      verilen.emplace(std::move(t));
      return true;
    };
    std::string hata;
    const bool oldu = !is.kes.load() && yama_.indir(is.d, hata, b);

    k.lock();
    suren_.erase(std::find(suren_.begin(), suren_.end(), &is));
    if (oldu && verilen) {
      yazilacak_.emplace_back(&is, std::move(*verilen));
      yazilacak_var_.notify_one();
    } else {
      is.basarili = oldu;
      is.hata = std::move(hata);
      is.bitti = true;
    }
    ++bosta_;
    if (buyuk) {
      --buyuk_suren_;
      is_var_.notify_all();
    }
    bitti_var_.notify_all();
  }
}

void IndirmeHavuzu::diske_yaz() {
  std::unique_lock<std::mutex> k(kilit_);
  for (;;) {
    yazilacak_var_.wait(k, [&] { return yazicilar_bitsin_ || !yazilacak_.empty(); });
    if (yazilacak_.empty()) return;
    auto [is, t] = std::move(yazilacak_.front());
    yazilacak_.pop_front();
    k.unlock();
    // Several flushes overlap here instead of queueing on the commit stage,
    // whose own flush then finds nothing left to write; one that fails is
    // left to the commit stage, which flushes again and reports it.
    t.yazildi = t.dosya.diske_yaz();
    k.lock();
    is->teslim = std::move(t);
    is->basarili = true;
    is->bitti = true;
    bitti_var_.notify_all();
  }
}

}  // namespace kv
