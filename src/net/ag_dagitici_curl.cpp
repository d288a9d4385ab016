#include "net/ag_dagitici_curl.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace kv::ag_ic {

namespace {

// What a stream may hold for its caller before libcurl is asked to pause
// it: one sink block, so that memory follows the streams in flight, not the
// bodies' sizes.
constexpr size_t kBekleyen = 262144;

// Streams in one connection at most: libcurl's own default, which it lowers
// to what the server announces.
constexpr long kAkisSiniri = 100;

// How often a caller waiting for bytes looks at its stop flags.
constexpr auto kDurmaAdimi = std::chrono::milliseconds(50);

}  // namespace

std::shared_ptr<Dagitici> Dagitici::ac(int& kod) {
  CURLM* m = curl_multi_init();
  if (m == nullptr) {
    kod = CURLE_FAILED_INIT;
    return nullptr;
  }
  // HTTP/2 streams share one connection where the server offers it (the
  // transfers wait for it rather than each opening its own); an HTTP/1.1
  // server gets a connection per transfer in flight, as before.
  if (curl_multi_setopt(m, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX) != CURLM_OK ||
      curl_multi_setopt(m, CURLMOPT_MAX_CONCURRENT_STREAMS, kAkisSiniri) != CURLM_OK) {
    curl_multi_cleanup(m);
    kod = CURLE_FAILED_INIT;
    return nullptr;
  }
  std::shared_ptr<Dagitici> d(new Dagitici(m));
  try {
    d->is_ = std::thread(&Dagitici::dongu, d.get());
  } catch (const std::system_error&) {
    kod = CURLE_FAILED_INIT;
    return nullptr;
  }
  return d;
}

Dagitici::~Dagitici() {
  if (is_.joinable()) {
    {
      std::lock_guard<std::mutex> k(kilit_);
      bitsin_ = true;
    }
    curl_multi_wakeup(m_);
    is_.join();
  }
  curl_multi_cleanup(m_);
}

int Dagitici::calistir(Akis& a, const AlFn& al, const DurFn& durmali) {
  curl_easy_setopt(a.h, CURLOPT_PRIVATE, &a);
  {
    std::lock_guard<std::mutex> k(kilit_);
    yeniler_.push_back(&a);
  }
  curl_multi_wakeup(m_);
  std::vector<unsigned char> elde;
  std::unique_lock<std::mutex> k(kilit_);
  for (;;) {
    while (!a.degisti.wait_for(k, kDurmaAdimi, [&] { return !a.gelen.empty() || a.bitti; })) {
      if (durmali()) {
        birak(a, k);
        return CURLE_ABORTED_BY_CALLBACK;
      }
    }
    if (durmali()) {
      birak(a, k);
      return CURLE_ABORTED_BY_CALLBACK;
    }
    if (a.gelen.empty()) return a.sonuc;
    elde.swap(a.gelen);
    const bool surdur = std::exchange(a.durdu, false);
    if (surdur) a.devam = true;
    k.unlock();
    if (surdur) curl_multi_wakeup(m_);
    const bool devam = al(elde.data(), elde.size());
    elde.clear();
    k.lock();
    if (!devam) {
      birak(a, k);
      return CURLE_WRITE_ERROR;
    }
  }
}

void Dagitici::birak(Akis& a, std::unique_lock<std::mutex>& k) {
  if (!a.bitti) {
    a.birak = true;
    k.unlock();
    curl_multi_wakeup(m_);
    k.lock();
    a.degisti.wait(k, [&] { return a.bitti; });
  }
  a.gelen.clear();
}

size_t Dagitici::yaz(Akis& a, const char* veri, size_t n) {
  std::lock_guard<std::mutex> k(kilit_);
  if (a.birak) return 0;
  if (!a.gelen.empty() && a.gelen.size() + n > kBekleyen) {
    a.durdu = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  a.gelen.insert(a.gelen.end(), veri, veri + n);
  a.degisti.notify_one();
  return n;
}

void Dagitici::bitir(Akis& a, int sonuc) {
  std::lock_guard<std::mutex> k(kilit_);
  suren_.erase(std::remove(suren_.begin(), suren_.end(), &a), suren_.end());
  a.sonuc = sonuc;
  a.bitti = true;
  a.degisti.notify_one();
}

void Dagitici::dongu() {
  std::vector<Akis*> eklenecek, surdurulecek, birakilacak;
  std::unique_lock<std::mutex> k(kilit_);
  for (;;) {
    eklenecek.swap(yeniler_);
    for (Akis* a : eklenecek) suren_.push_back(a);
    for (Akis* a : suren_) {
      if (a->birak) {
        birakilacak.push_back(a);
      } else if (a->devam) {
        a->devam = false;
        surdurulecek.push_back(a);
      }
    }
    if (bitsin_ && suren_.empty()) return;
    // libcurl's calls below may run the write callback, which takes the lock.
    k.unlock();
    for (Akis* a : eklenecek) {
      if (curl_multi_add_handle(m_, a->h) != CURLM_OK) bitir(*a, CURLE_OUT_OF_MEMORY);
    }
    for (Akis* a : birakilacak) {
      curl_multi_remove_handle(m_, a->h);
      bitir(*a, CURLE_WRITE_ERROR);
    }
    for (Akis* a : surdurulecek) curl_easy_pause(a->h, CURLPAUSE_CONT);
    eklenecek.clear();
    birakilacak.clear();
    surdurulecek.clear();

    int calisan = 0;
    curl_multi_perform(m_, &calisan);
    int kalan = 0;
    while (CURLMsg* ileti = curl_multi_info_read(m_, &kalan)) {
      if (ileti->msg != CURLMSG_DONE) continue;
      CURL* h = ileti->easy_handle;
      const CURLcode sonuc = ileti->data.result;
      Akis* a = nullptr;
      curl_easy_getinfo(h, CURLINFO_PRIVATE, &a);
      curl_multi_remove_handle(m_, h);
      if (a != nullptr) bitir(*a, sonuc);
    }
    // Woken by a new transfer, a resume, an abort or the end; libcurl's own
    // timers bound the wait otherwise.
    curl_multi_poll(m_, nullptr, 0, 1000, nullptr);
    k.lock();
  }
}

}  // namespace kv::ag_ic
