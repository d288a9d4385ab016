// The chunker and the chunk index's binary form (little-endian):
//   "KvDILIM1", u32 algorithm, u32 min, u32 average, u32 max, u64 body size,
//   32-byte body SHA-256, u32 chunk count, then per chunk u32 length and its
//   32-byte SHA-256.
#include "release/dilim.hpp"

#include <array>
#include <cstring>

namespace kv {

namespace {

constexpr char kSihir[8] = {'K', 'v', 'D', 'I', 'L', 'I', 'M', '1'};
constexpr size_t kBaslik = 68;
constexpr size_t kKayit = 36;

// The gear table: splitmix64's outputs from a fixed seed ("KvDILIM1").
constexpr std::array<uint64_t, 256> disli_tablosu() {
  std::array<uint64_t, 256> t{};
  uint64_t durum = 0x4B7644494C494D31ull;
  for (uint64_t& g : t) {
    durum += 0x9E3779B97F4A7C15ull;
    uint64_t z = durum;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    g = z ^ (z >> 31);
  }
  return t;
}
constexpr std::array<uint64_t, 256> kDisli = disli_tablosu();

// Normalized chunking: a harder mask (more bits) before the average length
// and an easier one after it pulls the lengths towards the average. The
// bits are the hash's highest, which depend on all of its 64-byte window.
// 15 and 11 bits give a mean of about 16 KiB on incompressible data, with
// the maximum length almost never reached.
constexpr uint64_t maske(int bit) { return ((1ull << bit) - 1) << (64 - bit); }
constexpr uint64_t kSikiMaske = maske(15);
constexpr uint64_t kGevsekMaske = maske(11);

void yaz32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void yaz64(std::string& s, uint64_t v) {
  for (int i = 0; i < 8; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint32_t oku32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t oku64(const unsigned char* p) { return uint64_t(oku32(p)) | uint64_t(oku32(p + 4)) << 32; }

}  // namespace

size_t Dilimleyici::ilerle(const unsigned char* veri, size_t n, bool& sinir) {
  sinir = false;
  size_t i = 0;
  // The first DILIM_EN_AZ bytes of a chunk are not hashed: no boundary can
  // fall there.
  if (uzunluk_ < DILIM_EN_AZ) {
    const size_t atla = std::min<size_t>(n, DILIM_EN_AZ - uzunluk_);
    uzunluk_ += static_cast<uint32_t>(atla);
    i = atla;
  }
  for (; i < n; ++i) {
    iz_ = (iz_ << 1) + kDisli[veri[i]];
    ++uzunluk_;
    const uint64_t m = uzunluk_ <= DILIM_ORTALAMA ? kSikiMaske : kGevsekMaske;
    if ((iz_ & m) == 0 || uzunluk_ == DILIM_EN_COK) {
      sinir = true;
      iz_ = 0;
      uzunluk_ = 0;
      return i + 1;
    }
  }
  return n;
}

DilimToplayici::DilimToplayici() : ozet_(std::make_unique<Ozet>()) {}
DilimToplayici::~DilimToplayici() = default;

void DilimToplayici::ekle(const unsigned char* veri, size_t n) {
  while (n > 0) {
    const uint32_t once = d_.acik();
    bool sinir = false;
    const size_t k = d_.ilerle(veri, n, sinir);
    ozet_->ekle(veri, k);
    if (sinir) {
      Dilim dl;
      dl.boyut = once + static_cast<uint32_t>(k);
      tamam_ = ozet_->bitir(dl.ozet.data()) && tamam_;
      dilimler_.push_back(dl);
      ozet_ = std::make_unique<Ozet>();
    }
    veri += k;
    n -= k;
  }
}

bool DilimToplayici::bitir() {
  if (d_.acik() > 0) {
    Dilim dl;
    dl.boyut = d_.acik();
    tamam_ = ozet_->bitir(dl.ozet.data()) && tamam_;
    dilimler_.push_back(dl);
    d_ = Dilimleyici();
  }
  return tamam_;
}

std::vector<uint32_t> dilimle(std::string_view veri) {
  std::vector<uint32_t> boylar;
  Dilimleyici d;
  const auto* p = reinterpret_cast<const unsigned char*>(veri.data());
  size_t n = veri.size();
  while (n > 0) {
    const uint32_t once = d.acik();
    bool sinir = false;
    const size_t k = d.ilerle(p, n, sinir);
    if (sinir) boylar.push_back(once + static_cast<uint32_t>(k));
    p += k;
    n -= k;
  }
  if (d.acik() > 0) boylar.push_back(d.acik());
  return boylar;
}

std::string dilim_dizini_yolu(const std::string& govde_ozeti) {
  return "dosya/" + govde_ozeti.substr(0, 2) + "/" + govde_ozeti + ".dilim";
}

uint64_t dilim_dizini_siniri(uint64_t govde_boyutu) {
  // Every chunk but the last has at least DILIM_EN_AZ bytes.
  const uint64_t en_cok_dilim = govde_boyutu == 0 ? 0 : govde_boyutu / DILIM_EN_AZ + 1;
  return kBaslik + kKayit * en_cok_dilim;
}

bool dilim_dizini_coz(std::string_view girdi, const std::string& govde_ozeti, uint64_t govde_boyutu,
                      DilimDizini& cikti, std::string& hata) {
  cikti = DilimDizini();
  if (girdi.size() > dilim_dizini_siniri(govde_boyutu)) {
    hata = "dilim dizini cok buyuk";
    return false;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(girdi.data());
  if (girdi.size() < kBaslik || std::memcmp(p, kSihir, 8) != 0) {
    hata = "dilim dizini basligi gecersiz";
    return false;
  }
  if (oku32(p + 8) != DILIM_ALGORITMA || oku32(p + 12) != DILIM_EN_AZ ||
      oku32(p + 16) != DILIM_ORTALAMA || oku32(p + 20) != DILIM_EN_COK) {
    hata = "dilim dizini parametreleri desteklenmiyor";
    return false;
  }
  cikti.govde_boyutu = oku64(p + 24);
  cikti.govde_ozeti = onaltilik(p + 32);
  if (cikti.govde_boyutu != govde_boyutu || cikti.govde_ozeti != govde_ozeti) {
    hata = "dilim dizini baska bir govdenin";
    return false;
  }
  const uint64_t adet = oku32(p + 64);
  if (girdi.size() != kBaslik + kKayit * adet) {
    hata = "dilim dizini uzunlugu tutmuyor";
    return false;
  }
  cikti.dilimler.resize(adet);
  uint64_t toplam = 0;
  for (uint64_t i = 0; i < adet; ++i) {
    const unsigned char* k = p + kBaslik + kKayit * i;
    Dilim& d = cikti.dilimler[i];
    d.boyut = oku32(k);
    std::memcpy(d.ozet.data(), k + 4, 32);
    const bool son = i + 1 == adet;
    if (d.boyut > DILIM_EN_COK || d.boyut == 0 || (!son && d.boyut < DILIM_EN_AZ)) {
      hata = "dilim dizini dilimleri govdeyi tutmuyor";
      return false;
    }
    toplam += d.boyut;
  }
  if (toplam != govde_boyutu) {
    hata = "dilim dizini dilimleri govdeyi tutmuyor";
    return false;
  }
  return true;
}

std::string dilim_dizini_yaz(const DilimDizini& d) {
  std::string s(kSihir, 8);
  yaz32(s, DILIM_ALGORITMA);
  yaz32(s, DILIM_EN_AZ);
  yaz32(s, DILIM_ORTALAMA);
  yaz32(s, DILIM_EN_COK);
  yaz64(s, d.govde_boyutu);
  unsigned char ozet[32] = {};
  onaltilik_coz(d.govde_ozeti, ozet, 32);
  s.append(reinterpret_cast<const char*>(ozet), 32);
  yaz32(s, static_cast<uint32_t>(d.dilimler.size()));
  for (const Dilim& dl : d.dilimler) {
    yaz32(s, dl.boyut);
    s.append(reinterpret_cast<const char*>(dl.ozet.data()), 32);
  }
  return s;
}

}  // namespace kv
