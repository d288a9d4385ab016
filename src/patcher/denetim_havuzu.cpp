#include "patcher/denetim_havuzu.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "patcher/is_baslat.hpp"
#include "patcher/yollar.hpp"

namespace kv {

namespace {

constexpr auto DURAKLAMA_ADIMI = std::chrono::milliseconds(100);

}  // namespace

unsigned denetim_isci_sayisi(unsigned istenen, unsigned cekirdek) {
  const unsigned n = istenen != 0 ? istenen : cekirdek;
  return std::clamp(n, 1u, DENETIM_ISCI_USTU);
}

bool yanyana_okunur(platform::Arama arama, uint64_t boyut, platform::Bellekte bellekte,
                    const SiraliOkuma& olcum) {
  if (arama == platform::Arama::yok || boyut <= OkumaTamponu::BLOK) return true;
  if (bellekte == platform::Bellekte::evet) return true;
  if (olcum.bayt < SIRALI_OLCUM_BAYT) return false;
  return static_cast<double>(olcum.bayt) * 1e9 >= SEKEN_DISK_USTU * static_cast<double>(olcum.ns);
}

DenetimHavuzu::DenetimHavuzu(unsigned isci, const std::u16string& klasor_uzun,
                             const std::u16string& launcher_yolu, const std::atomic<bool>& duraklat,
                             const std::atomic<bool>& durdur, platform::Arama arama,
                             std::function<platform::Bellekte(const std::string&)> bellek,
                             std::function<void(const std::string&)> kanca)
    : klasor_uzun_(klasor_uzun),
      launcher_yolu_(launcher_yolu),
      duraklat_(duraklat),
      durdur_(durdur),
      arama_(arama),
      bellek_(std::move(bellek)),
      kanca_(std::move(kanca)) {
  isciler_.reserve(isci);
  // A system that gives fewer threads than asked for gets fewer; none at all
  // is the caller's to handle (it checks on its own thread then).
  for (unsigned i = 0; i < isci; ++i) {
    std::thread t;
    if (!is_baslat(t, [this] { calis(); })) break;
    isciler_.push_back(std::move(t));
  }
}

DenetimHavuzu::~DenetimHavuzu() {
  {
    std::lock_guard<std::mutex> k(kilit_);
    bitsin_.store(true);
  }
  is_var_.notify_all();
  sira_bos_.notify_all();
  for (std::thread& t : isciler_) t.join();
}

void DenetimHavuzu::ver(const Is& is) {
  {
    std::lock_guard<std::mutex> k(kilit_);
    bekleyenler_.push(is);
  }
  is_var_.notify_one();
}

// Waits at most once, without a condition, so it may return early with nothing; callers loop.
// Results are appended, and what bitenler already holds stays.
void DenetimHavuzu::bekle(uint32_t ms, std::vector<Biten>& bitenler) {
  std::unique_lock<std::mutex> k(kilit_);
  if (bitenler_.empty()) biten_var_.wait_for(k, std::chrono::milliseconds(ms));
  for (Biten& b : bitenler_) bitenler.push_back(std::move(b));
  bitenler_.clear();
}

// Between blocks: wait out a pause (polled, since the flag is set without a
// notification) and stop at durdur or at the pool's end.
bool DenetimHavuzu::devam() {
  if (duraklat_.load() && !durdur_.load()) {
    std::unique_lock<std::mutex> k(kilit_);
    while (duraklat_.load() && !durdur_.load() && !bitsin_.load())
      is_var_.wait_for(k, DURAKLAMA_ADIMI);
  }
  return !durdur_.load() && !bitsin_.load();
}

// The system is asked about the file's data only when its size and the rate
// measured so far do not settle it: the question maps the file, and mapping
// takes a lock of the whole process.
DenetimHavuzu::Sira DenetimHavuzu::sira_al(platform::AcikDosya& dosya, const Is& is) {
  if (!dosya.acik()) return Sira::yanyana;
  const uint64_t boyut = is.d->boyut;
  {
    std::lock_guard<std::mutex> k(kilit_);
    if (yanyana_okunur(arama_, boyut, platform::Bellekte::bilinmiyor, sirali_))
      return Sira::yanyana;
  }
  const platform::Bellekte b = bellek_ ? bellek_(is.d->yol) : platform::bellekte(dosya, boyut);
  std::unique_lock<std::mutex> k(kilit_);
  for (;;) {
    // Looked at again on each wake: a turn that just ended may have shown
    // that the disk serves faster than one that seeks.
    if (yanyana_okunur(arama_, boyut, b, sirali_)) return Sira::yanyana;
    if (durdur_.load() || bitsin_.load()) return Sira::durdu;
    if (!sira_dolu_) {
      sira_dolu_ = true;
      return Sira::alindi;
    }
    sira_bos_.wait_for(k, DURAKLAMA_ADIMI);
  }
}

void DenetimHavuzu::sira_birak(uint64_t bayt, uint64_t ns) {
  {
    std::lock_guard<std::mutex> k(kilit_);
    sira_dolu_ = false;
    sirali_.bayt += bayt;
    sirali_.ns += ns;
  }
  sira_bos_.notify_all();
}

void DenetimHavuzu::calis() {
  OkumaTamponu tampon;
  for (;;) {
    Is is;
    {
      std::unique_lock<std::mutex> k(kilit_);
      is_var_.wait(k, [this] { return bitsin_.load() || !bekleyenler_.empty(); });
      if (bitsin_.load()) return;
      is = bekleyenler_.top();
      bekleyenler_.pop();
    }
    Biten b{is.no, {}};
    {
      platform::AcikDosya dosya = is.launcher
                                      ? platform::ac(launcher_yolu_, platform::Acilis::okuma_sirali)
                                      : okumaya_ac(klasor_uzun_, *is.d);
      const Sira sira = sira_al(dosya, is);
      if (sira == Sira::durdu) {
        b.sonuc.sonuc = -1;
      } else {
        if (kanca_) kanca_(is.d->yol);
        uint64_t okunan = 0;
        b.sonuc = dosya_denetle(
            dosya, *is.d, tampon, [this] { return devam(); },
            [&](uint32_t n) {
              okunan += n;
              okunan_.fetch_add(n, std::memory_order_relaxed);
            });
        if (sira == Sira::alindi) sira_birak(okunan, b.sonuc.okuma_ns);
      }
    }
    if (b.sonuc.okunmadi) okunan_.fetch_add(is.d->boyut, std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> k(kilit_);
      bitenler_.push_back(std::move(b));
    }
    biten_var_.notify_one();
  }
}

}  // namespace kv
