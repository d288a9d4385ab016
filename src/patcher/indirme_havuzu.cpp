#include "patcher/indirme_havuzu.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "net/ag.hpp"
#include "patcher/indirme.hpp"
#include "patcher/is_baslat.hpp"
#include "patcher/ozet_hatti.hpp"
#include "patcher/yama.hpp"

namespace kv {

IndirmeHavuzu::IndirmeHavuzu(Yama& yama, unsigned adet, unsigned buyuk_adet)
    : yama_(yama), adet_(std::max(1u, adet)), buyuk_adet_(std::clamp(buyuk_adet, 1u, adet_)) {
  // A started thread is never dropped for want of room.
  isler_.reserve(adet_);
  yazicilar_.reserve(adet_);
}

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
  std::unique_lock<std::mutex> k(kilit_);
  kuyruk_.push_back(&is);
  if (bosta_ < kuyruk_.size() && isler_.size() < adet_) {
    aglar_.push_back(yama_.ag.kardes());
    std::thread t;
    // Refused: the threads there are take the entry in turn.
    if (is_baslat(t, [this, &ag = *aglar_.back()] { calis(ag); })) {
      isler_.push_back(std::move(t));
      ++bosta_;
      // Without a flushing thread the download threads flush themselves.
      std::thread y;
      if (is_baslat(y, [this] { diske_yaz(); })) yazicilar_.push_back(std::move(y));
    } else {
      aglar_.pop_back();
    }
  }
  if (!isler_.empty()) {
    k.unlock();
    is_var_.notify_one();
    return;
  }
  // Not one thread: the entry is downloaded here, on the caller's thread,
  // before ver returns.
  kuyruk_.pop_back();
  k.unlock();
  if (!tek_ag_) tek_ag_ = yama_.ag.kardes();
  if (!tek_hat_) tek_hat_ = std::make_unique<OzetHatti>();
  std::optional<Teslim> verilen;
  std::string hata;
  const bool oldu = isle(is, *tek_ag_, *tek_hat_, verilen, hata);
  k.lock();
  bitir(k, is, oldu, verilen, std::move(hata));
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

    std::optional<Teslim> verilen;
    std::string hata;
    const bool oldu = isle(is, ag, hat, verilen, hata);

    k.lock();
    suren_.erase(std::find(suren_.begin(), suren_.end(), &is));
    bitir(k, is, oldu, verilen, std::move(hata));
    ++bosta_;
    if (buyuk) {
      --buyuk_suren_;
      is_var_.notify_all();
    }
  }
}

bool IndirmeHavuzu::isle(Is& is, Ag& ag, OzetHatti& hat, std::optional<Teslim>& verilen,
                         std::string& hata) {
  IndirmeBaglami b;
  b.ag = &ag;
  b.hat = &hat;
  b.kes = &is.kes;
  b.sayac = &sayac_;
  b.olusan = &is.olusan;
  b.eski_ozet = is.eski_ozet;
  b.teslim = [&verilen](Teslim&& t) {
    verilen.emplace(std::move(t));
    return true;
  };
  return !is.kes.load() && yama_.indir(is.d, hata, b);
}

void IndirmeHavuzu::bitir(std::unique_lock<std::mutex>& k, Is& is, bool oldu,
                          std::optional<Teslim>& verilen, std::string hata) {
  if (oldu && verilen && !yazicilar_.empty()) {
    yazilacak_.emplace_back(&is, std::move(*verilen));
    yazilacak_var_.notify_one();
  } else if (oldu && verilen) {
    // No flushing thread: flushed here, as a flushing thread would.
    k.unlock();
    verilen->yazildi = verilen->dosya.diske_yaz();
    k.lock();
    is.teslim = std::move(*verilen);
    is.basarili = true;
    is.bitti = true;
  } else {
    is.basarili = oldu;
    is.hata = std::move(hata);
    is.bitti = true;
  }
  bitti_var_.notify_all();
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
