#include "patcher/indirme_havuzu.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "net/ag.hpp"
#include "patcher/indirme.hpp"
#include "patcher/is_baslat.hpp"
#include "patcher/ozet_hatti.hpp"
#include "patcher/yama.hpp"

namespace kv {

IndirmeHavuzu::IndirmeHavuzu(Yama& yama, unsigned adet) : yama_(yama), adet_(std::max(1u, adet)) {
  // A started thread is never dropped for want of room.
  isler_.reserve(adet_);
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
}

void IndirmeHavuzu::ver(Is& is) {
  {
    std::lock_guard<std::mutex> k(kilit_);
    kuyruk_.push_back(&is);
    if (bosta_ < kuyruk_.size() && isler_.size() < adet_) {
      aglar_.push_back(yama_.ag.kardes());
      std::thread t;
      // Refused: the threads there are take the entry in turn.
      if (is_baslat(t, [this, &ag = *aglar_.back()] { calis(ag); })) {
        isler_.push_back(std::move(t));
        ++bosta_;
      } else {
        aglar_.pop_back();
      }
    }
    if (!isler_.empty()) {
      is_var_.notify_one();
      return;
    }
    kuyruk_.pop_back();
  }
  // Not one thread: the entry is downloaded here, on the caller's thread,
  // before ver returns.
  if (!tek_ag_) tek_ag_ = yama_.ag.kardes();
  if (!tek_hat_) tek_hat_ = std::make_unique<OzetHatti>();
  std::string hata;
  const bool oldu = isle(is, *tek_ag_, *tek_hat_, hata);
  std::lock_guard<std::mutex> k(kilit_);
  bitir(is, oldu, std::move(hata));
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
    is_var_.wait(k, [&] { return bitsin_ || !kuyruk_.empty(); });
    if (kuyruk_.empty()) return;
    Is& is = *kuyruk_.front();
    kuyruk_.pop_front();
    --bosta_;
    suren_.push_back(&is);
    k.unlock();

    std::string hata;
    const bool oldu = isle(is, ag, hat, hata);
    k.lock();
    suren_.erase(std::find(suren_.begin(), suren_.end(), &is));
    bitir(is, oldu, std::move(hata));
    ++bosta_;
  }
}

bool IndirmeHavuzu::isle(Is& is, Ag& ag, OzetHatti& hat, std::string& hata) {
  IndirmeBaglami b;
  b.ag = &ag;
  b.hat = &hat;
  b.kes = &is.kes;
  b.sayac = &sayac_;
  b.diske_yaz = true;
  b.olusan = &is.olusan;
  b.eski_ozet = is.eski_ozet;
  b.teslim = [&is](Teslim&& t) {
    is.teslim = std::move(t);
    return true;
  };
  return !is.kes.load() && yama_.indir(is.d, hata, b);
}

void IndirmeHavuzu::bitir(Is& is, bool oldu, std::string hata) {
  is.basarili = oldu;
  is.hata = std::move(hata);
  is.bitti = true;
  bitti_var_.notify_all();
}

}  // namespace kv
