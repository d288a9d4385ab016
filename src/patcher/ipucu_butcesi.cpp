#include "patcher/ipucu_butcesi.hpp"

#include <limits>

namespace kv {

namespace {
constexpr uint64_t kSonsuz = std::numeric_limits<uint64_t>::max();

// a * b / c without overflow for the sizes here; kSonsuz when it would not fit.
uint64_t carp_bol(uint64_t a, uint64_t b, uint64_t c) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b / c;
  return r > kSonsuz ? kSonsuz : static_cast<uint64_t>(r);
}
}  // namespace

bool ipucu_oder(uint64_t bayt, uint64_t istek, uint64_t govde) {
  const unsigned __int128 bedel =
      static_cast<unsigned __int128>(bayt) + static_cast<unsigned __int128>(istek) * ISTEK_BEDELI;
  return bedel * IPUCU_PAYI_PAYDA <=
         (static_cast<unsigned __int128>(govde) + ISTEK_BEDELI) * IPUCU_PAYI_PAY;
}

void AktarimHizi::ekle(uint64_t bayt, uint64_t us) {
  bayt_.fetch_add(bayt);
  us_.fetch_add(us);
}

std::optional<uint64_t> AktarimHizi::govde_ms(uint64_t boyut) const {
  const uint64_t bayt = bayt_.load();
  if (bayt == 0) return std::nullopt;
  return carp_bol(boyut, us_.load(), bayt) / 1000;
}

void AktarimHizi::sifirla() {
  bayt_.store(0);
  us_.store(0);
}

bool IpucuButcesi::surer(uint64_t bekleme_ms, uint64_t aktarim_ms, uint64_t alinan,
                         uint64_t kalan) const {
  if (!govde_ms_) return true;
  const uint64_t sinir =
      *govde_ms_ > kSonsuz - IPUCU_PAYI_MS ? kSonsuz : *govde_ms_ + IPUCU_PAYI_MS;
  if (bekleme_ms > sinir) return false;
  if (aktarim_ms < IPUCU_PAYI_MS || kalan == 0) return true;
  if (alinan == 0) return false;
  const uint64_t kalan_ms = carp_bol(kalan, aktarim_ms, alinan);
  return kalan_ms <= sinir - bekleme_ms;
}

}  // namespace kv
