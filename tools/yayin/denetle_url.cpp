// kv-yayin denetle --url: a live patch server, fetched with the launcher's own
// client (Ag) so that every answer is judged exactly as the launcher judges
// it: size caps, status, resume check, no redirects, certificate. Ag hands
// out bodies only; the headers the launcher does not read but relies on (the
// pointer's Cache-Control, the whole Content-Range, a redirect's target) are
// read with libcurl in the same request form.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

#include "common/ayarlar.hpp"
#include "common/metin.hpp"
#include "net/adres.hpp"
#include "net/ag.hpp"
#include "release/dilim.hpp"
#include "release/fark.hpp"
#include "release/fark_listesi.hpp"
#include "release/ozet.hpp"
#include "yayin/agac.hpp"
#include "yayin/denetim_ic.hpp"
#include "yayin/gosterge.hpp"
#include "yayin/ipucu.hpp"
#include "yayin/yayin.hpp"

namespace kv::yayin {

namespace {

constexpr uint64_t kIsaretciSiniri = 4096;
constexpr uint64_t kAralikSiniri = 64 << 20;  // the body whose range is checked is held whole
constexpr unsigned kIsci = 4;

std::unique_ptr<Ag> ag_yap(const UrlDenetimSecenekleri& s) {
  if (s.test_sertifikasi.empty()) return std::make_unique<Ag>();
  Ag::TestAyari a;
  a.ek_sertifika = genislet(s.test_sertifikasi);
  return std::make_unique<Ag>(a);
}

// What libcurl saw of one answer: the status and the headers, names lowercased.
struct Yoklama {
  long durum = 0;
  std::multimap<std::string, std::string> basliklar;
  std::string hata;  // empty when an answer came

  std::string baslik(const std::string& ad) const {
    std::string s;
    auto [a, b] = basliklar.equal_range(ad);
    for (auto it = a; it != b; ++it) s += (s.empty() ? "" : ", ") + it->second;
    return s;
  }
};

size_t baslik_al(char* veri, size_t boyut, size_t adet, void* kullanici) {
  auto* y = static_cast<Yoklama*>(kullanici);
  std::string satir(veri, boyut * adet);
  // A new status line (after a 100 Continue, say) starts a new set.
  if (satir.rfind("HTTP/", 0) == 0) y->basliklar.clear();
  size_t iki = satir.find(':');
  if (iki != std::string::npos) {
    std::string ad = satir.substr(0, iki), deger = satir.substr(iki + 1);
    std::transform(ad.begin(), ad.end(), ad.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    auto bosluk = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!deger.empty() && bosluk(deger.front())) deger.erase(0, 1);
    while (!deger.empty() && bosluk(deger.back())) deger.pop_back();
    y->basliklar.emplace(ad, deger);
  }
  return boyut * adet;
}

// The body is not wanted: the first block ends the transfer.
size_t govde_kes(char*, size_t, size_t, void*) { return 0; }

// One GET as the launcher sends it (user agent, "Cache-Control: no-cache",
// the Range when `baslangic` is set, TLS 1.2 or newer, no redirects, no
// proxy for the local hosts); only the status and the headers are kept.
Yoklama yokla(const std::string& url, uint64_t baslangic, const UrlDenetimSecenekleri& s) {
  Yoklama y;
  CURL* h = curl_easy_init();
  if (!h) {
    y.hata = "libcurl başlatılamadı";
    return y;
  }
  curl_slist* b = curl_slist_append(nullptr, "Cache-Control: no-cache");
  if (baslangic > 0) {
    b = curl_slist_append(b, ("Range: bytes=" + std::to_string(baslangic) + "-").c_str());
  }
  std::u16string host, yol;
  uint16_t port = 0;
  bool guvenli = false;
  const bool yerel = adres_coz(genislet(url), host, yol, port, guvenli) && yerel_mi(host);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "kv-launcher/1");
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, b);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 60000L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &baslik_al);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &y);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &govde_kes);
  if (yerel) curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1");
  if (!s.test_sertifikasi.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, s.test_sertifikasi.c_str());
  CURLcode k = curl_easy_perform(h);
  if (k != CURLE_OK && k != CURLE_WRITE_ERROR) y.hata = curl_easy_strerror(k);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &y.durum);
  curl_easy_cleanup(h);
  curl_slist_free_all(b);
  return y;
}

// Ag's failure text, and what it means for a publisher.
std::string ag_hatasi(const std::string& ad, const std::string& url, const std::u16string& hata,
                      const UrlDenetimSecenekleri& s) {
  const std::string h = daralt(hata);
  std::string m = ad + ": " + h;
  if (h.rfind("HTTP 30", 0) == 0) {
    Yoklama y = yokla(url, 0, s);
    std::string hedef = y.baslik("location");
    m += "; yönlendirme" + (hedef.empty() ? std::string() : " (" + hedef + ")") +
         ": launcher yönlendirme izlemez, sunucu dosyayı bu adreste doğrudan vermeli";
  } else if (h.rfind("HTTP 404", 0) == 0) {
    m += "; sunucuda yok (yükleme sırası: fark/ ve dosya/, bildirim/, en son son.txt)";
  } else if (h == "sunucu sertifikasi dogrulanamadi") {
    m += "; sertifika sistemin güvendiği bir köke zincirlenmeli, sunucunun adını taşımalı ve "
         "süresi geçmemiş olmalı (launcher Windows'un sertifika deposunu kullanır)";
  } else if (h == "yanit beklenenden buyuk") {
    m += "; launcher'ın sınırını aşıyor";
  }
  return m;
}

// no-cache, no-store or max-age=0, and no shared-cache lifetime beside them.
void onbellek_denetle(const Yoklama& y, Rapor& r) {
  const std::string ad = isaretci_adi();
  if (!y.hata.empty() || y.durum != 200) return;  // the fetch itself reports it
  std::string cc = y.baslik("cache-control");
  std::string kucuk = cc;
  std::transform(kucuk.begin(), kucuk.end(), kucuk.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  bool tamam = false, paylasilan = false;
  for (std::string_view d : bol(kucuk, ',')) {
    while (!d.empty() && d.front() == ' ') d.remove_prefix(1);
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
    if (d == "no-cache" || d == "no-store" || d == "max-age=0") tamam = true;
    if (d.rfind("s-maxage=", 0) == 0 && d != "s-maxage=0") paylasilan = true;
  }
  const std::string cikis =
      "; her launcher yeni yayını hemen görmeli: 'Cache-Control: no-cache' verin "
      "(docs/nginx-yama.conf)";
  if (cc.empty()) {
    r.hatalar.push_back(ad +
                        ": Cache-Control başlığı yok; CDN'ler ve vekiller işaretçiyi "
                        "önbelleğe alabilir" +
                        cikis);
  } else if (!tamam) {
    r.hatalar.push_back(ad + ": önbelleğe alınabilir (Cache-Control: " + cc + ")" + cikis);
  } else if (paylasilan && kucuk.find("no-cache") == std::string::npos &&
             kucuk.find("no-store") == std::string::npos) {
    r.hatalar.push_back(ad + ": paylaşılan önbellekler tutabilir (Cache-Control: " + cc + ")" +
                        cikis);
  }
}

struct Govde {
  std::string ozet;
  uint64_t boyut = 0;
  std::string yollar;  // the entries that use it, for the message
};

// Every body when `hepsi`; otherwise up to `n` spread over the list in
// digest order (which has nothing to do with size or path), the smallest
// among them, within kOrnekBayt so that a check over the Internet stays short.
constexpr uint64_t kOrnekBayt = 256ull << 20;

std::vector<const Govde*> ornek_sec(const std::vector<Govde>& govdeler, bool hepsi, unsigned n) {
  std::vector<const Govde*> secilen;
  if (hepsi) {
    for (const Govde& g : govdeler) secilen.push_back(&g);
    return secilen;
  }
  std::vector<size_t> sira(govdeler.size());
  for (size_t i = 0; i < sira.size(); ++i) sira[i] = i;
  std::sort(sira.begin(), sira.end(),
            [&](size_t a, size_t b) { return govdeler[a].ozet < govdeler[b].ozet; });
  std::vector<size_t> adaylar;
  if (!sira.empty()) {
    adaylar.push_back(*std::min_element(sira.begin(), sira.end(), [&](size_t a, size_t b) {
      return govdeler[a].boyut < govdeler[b].boyut;
    }));
  }
  for (size_t k = 0; k < n; ++k) adaylar.push_back(sira[k * sira.size() / n % sira.size()]);
  for (size_t i : sira) adaylar.push_back(i);
  std::vector<bool> alindi(govdeler.size());
  uint64_t toplam = 0;
  for (size_t i : adaylar) {
    if (secilen.size() >= n) break;
    if (alindi[i] || (!secilen.empty() && toplam + govdeler[i].boyut > kOrnekBayt)) continue;
    alindi[i] = true;
    toplam += govdeler[i].boyut;
    secilen.push_back(&govdeler[i]);
  }
  return secilen;
}

// Fetches a body whole and checks its size and digest; the bytes are kept in
// `icerik` when it is given.
std::string govde_getir(Ag& ag, const std::string& taban, const Govde& g, Gosterge* gosterge,
                        const UrlDenetimSecenekleri& s, std::string* icerik = nullptr,
                        DilimToplayici* dilimler = nullptr) {
  const std::string ad = govde_adi(g.ozet);
  const std::string url = taban + ad;
  Ozet h;
  uint64_t gelen = 0;
  bool fazla = false;
  std::u16string hata;
  Ag::Sonuc sonuc = ag.al(
      genislet(url), 0,
      [&](const unsigned char* v, size_t n) {
        if (gelen + n > g.boyut) {
          fazla = true;
          return false;
        }
        gelen += n;
        h.ekle(v, n);
        if (icerik) icerik->append(reinterpret_cast<const char*>(v), n);
        if (dilimler) dilimler->ekle(v, n);
        if (gosterge) gosterge->ekle(n);
        return true;
      },
      hata);
  const std::string kim = ad + " (" + g.yollar + ")";
  if (fazla) return kim + ": bildirimdeki " + std::to_string(g.boyut) + " bayttan uzun";
  if (sonuc != Ag::Sonuc::tamam) return ag_hatasi(kim, url, hata, s);
  unsigned char o[32];
  if (gelen != g.boyut) {
    return kim + ": " + std::to_string(gelen) + " bayt geldi, bildirimde " +
           std::to_string(g.boyut);
  }
  if (!h.bitir(o) || onaltilik(o) != g.ozet) {
    return kim + ": içeriği özetiyle tutmuyor (SHA-256 " + onaltilik(o) + ")";
  }
  return {};
}

// The hints beside a body, fetched as the launcher fetches them (with their
// caps): the chunk index must be the body's own chunks (`gercek`, from the
// body just downloaded), every patch in the list must be served with its
// size and digest. A missing list only means no patch; a missing index of a
// large body is a warning (a tree prepared before the hints, or not all of
// it uploaded).
void ipuclari_getir(Ag& ag, const std::string& taban, const Govde& g,
                    const std::vector<Dilim>* gercek, const UrlDenetimSecenekleri& s,
                    std::vector<std::string>& hatalar, std::vector<std::string>& uyarilar) {
  const std::string dad = dilim_dizini_yolu(g.ozet);
  std::string metin;
  std::u16string hata;
  Ag::Sonuc sonuc = ag.al_bellek(genislet(taban + dad), dilim_dizini_siniri(g.boyut), metin, hata);
  if (sonuc == Ag::Sonuc::tamam) {
    DilimDizini dz;
    std::string h;
    if (!dilim_dizini_coz(metin, g.ozet, g.boyut, dz, h)) {
      hatalar.push_back(dad + ": launcher reddeder (" + h + ")");
    } else if (gercek) {
      bool ayni = gercek->size() == dz.dilimler.size();
      for (size_t i = 0; ayni && i < gercek->size(); ++i) {
        ayni =
            (*gercek)[i].boyut == dz.dilimler[i].boyut && (*gercek)[i].ozet == dz.dilimler[i].ozet;
      }
      if (!ayni) hatalar.push_back(dad + ": dilimleri gövdeninkilerle tutmuyor");
    }
  } else if (daralt(hata) == "HTTP 404") {
    if (g.boyut >= IPUCU_DILIM_ESIGI) {
      uyarilar.push_back(dad +
                         ": sunulmuyor (HTTP 404); bu gövde değiştiğinde oyuncular bütün "
                         "dosyayı indirir");
    }
  } else {
    hatalar.push_back(ag_hatasi(dad, taban + dad, hata, s));
  }

  if (g.boyut > FARK_EN_BUYUK) return;
  const std::string lad = fark_listesi_yolu(g.ozet);
  sonuc = ag.al_bellek(genislet(taban + lad), FARK_LISTESI_SINIRI, metin, hata);
  if (sonuc != Ag::Sonuc::tamam) {
    if (daralt(hata) != "HTTP 404") hatalar.push_back(ag_hatasi(lad, taban + lad, hata, s));
    return;
  }
  std::vector<FarkGirdisi> liste;
  std::string h;
  if (!fark_listesi_coz(metin, g.ozet, g.boyut, liste, h)) {
    hatalar.push_back(lad + ": launcher reddeder (" + h + ")");
    return;
  }
  for (const FarkGirdisi& f : liste) {
    const std::string fad = fark_yolu(f.fark_ozet);
    std::string fark;
    if (ag.al_bellek(genislet(taban + fad), f.fark_boyut, fark, hata) != Ag::Sonuc::tamam) {
      hatalar.push_back(ag_hatasi(fad + " (" + lad + ")", taban + fad, hata, s));
    } else if (fark.size() != f.fark_boyut || ozet_metni(fark) != f.fark_ozet) {
      hatalar.push_back(fad + " (" + lad + "): boyutu ya da özeti listedekiyle tutmuyor");
    }
  }
}

// The launcher resumes a download with "Range: bytes=N-": the answer must be
// 206, its Content-Range must name exactly N to the end of the body, and its
// bytes must be the body's from N on.
void aralik_denetle(Ag& ag, const std::string& taban, const std::vector<Govde>& govdeler,
                    const UrlDenetimSecenekleri& s, Rapor& r) {
  const Govde* g = nullptr;
  for (const Govde& x : govdeler) {
    if (x.boyut >= 2 && x.boyut <= kAralikSiniri && (!g || x.boyut < g->boyut)) g = &x;
  }
  if (!g) {
    r.uyarilar.push_back("Range denetlenemedi: 2 bayt ile 64 MiB arasında gövde yok");
    return;
  }
  std::string tam;
  if (std::string h = govde_getir(ag, taban, *g, nullptr, s, &tam); !h.empty()) {
    r.hatalar.push_back(h);
    return;
  }
  const uint64_t bas = g->boyut / 2;
  const std::string ad = govde_adi(g->ozet);
  const std::string url = taban + ad;
  const std::string kural =
      "; launcher yarım kalan indirmeleri 'Range: bytes=N-' ile sürdürür, sunucu 206 ve "
      "'Content-Range: bytes N-SON/BOYUT' ile yanıtlamalı";
  std::string kuyruk;
  std::u16string hata;
  Ag::Sonuc sonuc = ag.al(
      genislet(url), bas,
      [&](const unsigned char* v, size_t n) {
        if (kuyruk.size() + n > g->boyut - bas) return false;
        kuyruk.append(reinterpret_cast<const char*>(v), n);
        return true;
      },
      hata);
  const std::string kim = ad + " Range: bytes=" + std::to_string(bas) + "-";
  if (sonuc == Ag::Sonuc::bastan_gonderildi) {
    r.hatalar.push_back(kim +
                        ": 200 ile bütün dosya geldi; sunucu bayt aralıklarını "
                        "desteklemiyor" +
                        kural);
    return;
  }
  if (sonuc != Ag::Sonuc::tamam && sonuc != Ag::Sonuc::durduruldu) {
    r.hatalar.push_back(ag_hatasi(kim, url, hata, s) + kural);
    return;
  }
  if (sonuc == Ag::Sonuc::durduruldu || kuyruk != tam.substr(bas)) {
    r.hatalar.push_back(kim + ": 206 geldi ama baytlar gövdenin " + std::to_string(bas) +
                        ". baytından sonrası değil" + kural);
    return;
  }
  const Yoklama y = yokla(url, bas, s);
  const std::string beklenen = "bytes " + std::to_string(bas) + "-" + std::to_string(g->boyut - 1) +
                               "/" + std::to_string(g->boyut);
  const std::string cr = y.baslik("content-range");
  if (y.hata.empty() && cr != beklenen) {
    r.hatalar.push_back(kim + ": Content-Range '" + cr + "', beklenen '" + beklenen + "'" + kural);
  }
}

}  // namespace

bool denetle_url(const UrlDenetimSecenekleri& s, DenetimOzeti& ozet, Rapor& r) {
  ozet = DenetimOzeti();
  const size_t onceki_hatalar = r.hatalar.size();
  std::string taban = s.taban;
  if (taban.empty() || taban.back() != '/') taban += '/';
  std::u16string host, yol;
  uint16_t port = 0;
  bool guvenli = false;
  if (!adres_coz(genislet(taban), host, yol, port, guvenli)) {
    r.hatalar.push_back("--url " + gorunur(s.taban) +
                        ": launcher bu adresi kabul etmez (https olmalı, http yalnız 127.0.0.1 "
                        "ve localhost için; kullanıcı adı, '?', '#' olamaz)");
    return false;
  }
  if (!guvenli) {
    r.uyarilar.push_back(
        "--url http: yalnız yerel deneme için; oyunculara giden launcher'ın "
        "sunucusu https olmalı");
  }
  std::unique_ptr<Ag> ag = ag_yap(s);

  const std::string son_url = taban + isaretci_adi();
  Yoklama son_baslik = yokla(son_url, 0, s);
  std::string metin;
  std::u16string hata;
  if (ag->al_bellek(genislet(son_url), kIsaretciSiniri, metin, hata) != Ag::Sonuc::tamam) {
    r.hatalar.push_back(ag_hatasi(isaretci_adi() + " <" + son_url + ">", son_url, hata, s));
    return false;
  }
  onbellek_denetle(son_baslik, r);
  Isaretci i;
  if (!isaretci_metnini_denetle(metin, s.anahtar, i, r)) return false;

  const std::string bildirim_url = taban + bildirim_adi(i.bildirim);
  std::string bildirim;
  if (ag->al_bellek(genislet(bildirim_url), i.boyut, bildirim, hata) != Ag::Sonuc::tamam) {
    r.hatalar.push_back(
        ag_hatasi(bildirim_adi(i.bildirim) + " <" + bildirim_url + ">", bildirim_url, hata, s));
    return false;
  }
  Bildirim b;
  if (!bildirim_metnini_denetle(bildirim, i, b, r)) return false;
  bildirim_icerigini_denetle(i, b, r);

  std::map<std::pair<std::string, uint64_t>, size_t> dizin;
  std::vector<Govde> govdeler;
  for (const Dosya& d : b.dosyalar) {
    auto [it, yeni] = dizin.emplace(std::make_pair(d.ozet, d.boyut), govdeler.size());
    if (yeni)
      govdeler.push_back({d.ozet, d.boyut, gorunur(d.yol)});
    else
      govdeler[it->second].yollar += ", " + gorunur(d.yol);
  }
  const std::vector<const Govde*> secilen = ornek_sec(govdeler, s.hepsi, s.ornek);
  uint64_t toplam = 0;
  for (const Govde* g : secilen) toplam += g->boyut;
  if (s.gosterge) s.gosterge->basla("gövdeler indiriliyor", secilen.size(), toplam);
  std::vector<std::vector<std::string>> hatalar(secilen.size()), uyarilar(secilen.size());
  std::atomic<size_t> sonraki{0};
  // A few connections at once, each worker with its own client.
  paralel(kIsci, kIsci, [&](size_t) {
    std::unique_ptr<Ag> kendi = ag_yap(s);
    for (size_t j; (j = sonraki.fetch_add(1)) < secilen.size();) {
      DilimToplayici dilimler;
      std::string h = govde_getir(*kendi, taban, *secilen[j], s.gosterge, s, nullptr, &dilimler);
      const bool tamam = h.empty() && dilimler.bitir();
      if (!h.empty()) hatalar[j].push_back(std::move(h));
      ipuclari_getir(*kendi, taban, *secilen[j], tamam ? &dilimler.dilimler() : nullptr, s,
                     hatalar[j], uyarilar[j]);
      if (s.gosterge) s.gosterge->dosya_bitti();
    }
  });
  if (s.gosterge) s.gosterge->bitir();
  size_t uyari = 0;
  for (size_t j = 0; j < secilen.size(); ++j) {
    for (std::string& h : hatalar[j]) r.hatalar.push_back(std::move(h));
    for (std::string& u : uyarilar[j]) {
      if (uyari++ < 3) r.uyarilar.push_back(std::move(u));
    }
  }
  if (uyari > 3) {
    r.uyarilar.push_back("… ve dilim dizini sunulmayan " + std::to_string(uyari - 3) +
                         " gövde daha");
  }
  aralik_denetle(*ag, taban, govdeler, s, r);

  ozet.surum = i.surum;
  ozet.sira = i.sira;
  ozet.dosya = b.dosyalar.size();
  for (const Dosya& d : b.dosyalar) ozet.bayt += d.boyut;
  if (r.hatalar.size() != onceki_hatalar) return false;
  r.bilgi.push_back("sunucu denetimi tamam: " + taban + " sürüm " + i.surum + ", sıra " +
                    std::to_string(i.sira) + ", " + std::to_string(ozet.dosya) + " dosya");
  r.bilgi.push_back("  işaretçi: imza ve alanlar doğru, önbelleğe alınmıyor (Cache-Control: " +
                    son_baslik.baslik("cache-control") + ")");
  r.bilgi.push_back("  bildirim: boyutu ve özeti işaretçiyle tutuyor");
  r.bilgi.push_back("  gövde: " + std::to_string(secilen.size()) + "/" +
                    std::to_string(govdeler.size()) + " indirilip özetlendi (" + kisa_bayt(toplam) +
                    ")" + (secilen.size() < govdeler.size() ? "; hepsi için --hepsi" : ""));
  r.bilgi.push_back(
      "  ipuçları: indirilen gövdelerin dilim dizinleri ve farkları sunuluyor, "
      "boyut ve özetleri tutuyor");
  r.bilgi.push_back("  Range: 206 ve doğru Content-Range; yönlendirme yok" +
                    std::string(guvenli ? "; sertifika geçerli" : ""));
  return true;
}

}  // namespace kv::yayin
