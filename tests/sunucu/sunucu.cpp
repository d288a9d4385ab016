// The test patch server: serves one folder over HTTP and HTTPS on ephemeral
// 127.0.0.1 ports, honours byte ranges, records every request, and injects
// faults that the URL path asks for. A test tool: never installed or shipped.
//
//   kv-test-sunucu --kok DIR --bilgi FILE   start in the background; returns
//                                           once the ports are in FILE
//   kv-test-sunucu --durdur FILE            stop the server FILE names
//
// FILE holds "http PORT", "https PORT" and "pid PID" lines. Beside it the
// server writes "istekler.txt" (the request log) and "sertifika.pem" (its
// self-signed certificate for 127.0.0.1 and localhost).
//
// Request log: per request one line "<kanal> <METHOD> <raw target> <port>",
// where kanal is http or https and port the client's port of the connection
// that carried it, then one "Name: value" line per header, then an empty
// line. Each block is written with one append, so concurrent requests
// never interleave.
//
// Faults: a path "/_ariza/<kurallar>/<rest>" serves <rest> with the
// comma-separated rules applied (grammar in sunucu_istemci.hpp).

#include <fcntl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr size_t kParca = 262144;

struct Kurallar {
  bool etkin = false;
  std::string metin;               // the rules segment as written, key of the counter
  std::optional<long> ilk;         // apply to the first N requests of this rule set only
  std::optional<int> durum;        // answer with this status, small body
  bool yonlendir = false;          // 302 to <rest>
  bool tam = false;                // ignore Range: 200 with the whole file
  bool araliksiz = false;          // 206 without Content-Range
  long aralik_kay = 0;             // Content-Range start shifted by this much
  long aralik_son_kay = 0;         // Content-Range end shifted by this much
  std::string aralik_toplam;       // Content-Range total instead of the size
  std::optional<long> kes;         // close cleanly after N body bytes
  std::optional<long> sifirla;     // reset the connection after N body bytes
  long fazla = 0;                  // N bytes more than the announced length
  long bekle = 0;                  // stall for MS ...
  std::optional<long> bekle_bayt;  // ... after N body bytes (default: before the answer)
  long yavas = 0;                  // body in 1024-byte pieces, MS apart
  std::string yalniz;              // apply only to paths containing this text
  bool aralikta = false;           // apply only to requests for a span (a Range with an end)
};

bool sayi_oku(const std::string& s, long& n) {
  if (s.empty() || s.size() > 18) return false;
  char* son = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &son, 10);
  if (errno != 0 || *son != '\0') return false;
  n = v;
  return true;
}

// Unknown or malformed rules answer 400 so that a typo in a test shows at once.
bool kurallari_coz(const std::string& metin, Kurallar& k) {
  k.etkin = true;
  k.metin = metin;
  std::stringstream ss(metin);
  std::string parca;
  while (std::getline(ss, parca, ',')) {
    std::string ad = parca, deger;
    if (auto esit = parca.find('='); esit != std::string::npos) {
      ad = parca.substr(0, esit);
      deger = parca.substr(esit + 1);
    }
    long n = 0;
    bool sayili = sayi_oku(deger, n);
    if (ad == "no") continue;  // uniqueness token only
    if (ad == "ilk" && sayili)
      k.ilk = n;
    else if (ad == "durum" && sayili)
      k.durum = static_cast<int>(n);
    else if (ad == "yonlendir" && deger.empty())
      k.yonlendir = true;
    else if (ad == "tam" && deger.empty())
      k.tam = true;
    else if (ad == "araliksiz" && deger.empty())
      k.araliksiz = true;
    else if (ad == "aralik_kay" && sayili)
      k.aralik_kay = n;
    else if (ad == "aralik_son_kay" && sayili)
      k.aralik_son_kay = n;
    else if (ad == "aralik_toplam" && !deger.empty())
      k.aralik_toplam = deger;
    else if (ad == "kes" && sayili)
      k.kes = n;
    else if (ad == "sifirla" && sayili)
      k.sifirla = n;
    else if (ad == "fazla" && sayili)
      k.fazla = n;
    else if (ad == "bekle" && sayili)
      k.bekle = n;
    else if (ad == "bekle_bayt" && sayili)
      k.bekle_bayt = n;
    else if (ad == "yavas" && sayili)
      k.yavas = n;
    else if (ad == "aralikta" && deger.empty())
      k.aralikta = true;
    else if (ad == "yalniz" && !deger.empty())
      k.yalniz = deger;
    else
      return false;
  }
  return true;
}

class Sunucu {
 public:
  Sunucu(fs::path kok, fs::path kayit) : kok_(std::move(kok)) {
    kayit_fd_ = ::open(kayit.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  }

  void kur(httplib::Server& s, const char* kanal) {
    // A kept connection holds its thread: several test programs at once, each
    // with a connection per download in flight, must not wait for one.
    s.new_task_queue = [] { return new httplib::ThreadPool(256); };
    s.set_keep_alive_max_count(1000);
    s.set_keep_alive_timeout(2);
    // The head and the body go out in separate writes: with Nagle's rule the
    // second waits for the client's delayed ACK, 40 ms on every request of a
    // kept connection.
    s.set_tcp_nodelay(true);
    s.set_read_timeout(10);
    s.set_write_timeout(60);
    s.set_payload_max_length(1 << 20);
    auto isle = [this, kanal](const httplib::Request& q, httplib::Response& r) {
      yanitla(kanal, q, r);
    };
    s.Get(".*", isle);
    s.Post(".*", isle);
    s.Put(".*", isle);
    s.Delete(".*", isle);
    s.Options(".*", isle);
    s.Patch(".*", isle);
  }

 private:
  void kaydet(const char* kanal, const httplib::Request& q) {
    std::string blok = std::string(kanal) + " " + q.method + " " + q.target + " " +
                       std::to_string(q.remote_port) + "\n";
    for (const auto& [ad, deger] : q.headers) {
      // httplib adds these itself for its own bookkeeping; they were not sent.
      if (ad == "REMOTE_ADDR" || ad == "REMOTE_PORT" || ad == "LOCAL_ADDR" || ad == "LOCAL_PORT")
        continue;
      blok += ad + ": " + deger + "\n";
    }
    blok += "\n";
    std::lock_guard<std::mutex> kilit(kayit_kilidi_);
    if (kayit_fd_ >= 0) {
      ssize_t yazilan = ::write(kayit_fd_, blok.data(), blok.size());
      (void)yazilan;
    }
  }

  // The counter decides whether this request still gets the faults.
  bool sayac_izin(const Kurallar& k) {
    if (!k.ilk) return true;
    std::lock_guard<std::mutex> kilit(sayac_kilidi_);
    long& n = sayaclar_[k.metin];
    ++n;
    return n <= *k.ilk;
  }

  void yanitla(const char* kanal, const httplib::Request& q, httplib::Response& r) {
    kaydet(kanal, q);
    // Range handling is ours (the faults need it), so httplib must not apply it again.
    const_cast<httplib::Request&>(q).ranges.clear();

    std::string yol = q.path;
    Kurallar k;
    const std::string onek = "/_ariza/";
    if (yol.rfind(onek, 0) == 0) {
      auto bolu = yol.find('/', onek.size());
      std::string metin = yol.substr(
          onek.size(), bolu == std::string::npos ? std::string::npos : bolu - onek.size());
      yol = bolu == std::string::npos ? "/" : yol.substr(bolu);
      if (!kurallari_coz(metin, k)) {
        r.status = 400;
        r.set_content("bilinmeyen ariza kurali: " + metin + "\n", "text/plain");
        return;
      }
      // Another request of the same base URL: served normally and not counted.
      if (!k.yalniz.empty() && yol.find(k.yalniz) == std::string::npos) k = Kurallar{};
      if (k.aralikta && !aralik_sonlu(q.get_header_value("Range"))) k = Kurallar{};
      if (!sayac_izin(k)) k = Kurallar{};
    }
    if (q.method != "GET") {
      r.status = 405;
      return;
    }
    if (k.bekle > 0 && !k.bekle_bayt)
      std::this_thread::sleep_for(std::chrono::milliseconds(k.bekle));
    if (k.durum) {
      r.status = *k.durum;
      if (*k.durum >= 300 && *k.durum < 400) r.set_header("Location", yol);
      r.set_content("durum " + std::to_string(*k.durum) + "\n", "text/plain");
      return;
    }
    if (k.yonlendir) {
      r.status = 302;
      r.set_header("Location", yol);
      r.set_content("yonlendirme\n", "text/plain");
      return;
    }
    dosya_ver(q, r, yol, k);
  }

  void dosya_ver(const httplib::Request& q, httplib::Response& r, const std::string& yol,
                 const Kurallar& k) {
    fs::path dosya;
    if (!dosya_yolu(yol, dosya)) {
      r.status = 404;
      r.set_content("yok\n", "text/plain");
      return;
    }
    int fd = ::open(dosya.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) ::close(fd);
      r.status = 404;
      r.set_content("yok\n", "text/plain");
      return;
    }
    const uint64_t boyut = static_cast<uint64_t>(st.st_size);
    uint64_t bas = 0, uzunluk = boyut;
    r.status = 200;
    std::string aralik = q.get_header_value("Range");
    if (!aralik.empty() && !k.tam) {
      uint64_t a = 0, b = 0;
      bool sonlu = false;
      if (!aralik_coz(aralik, a, b, sonlu)) {
        ::close(fd);
        r.status = 400;
        r.set_content("aralik anlasilmadi\n", "text/plain");
        return;
      }
      if (a >= boyut) {
        ::close(fd);
        r.status = 416;
        r.set_header("Content-Range", "bytes */" + std::to_string(boyut));
        return;
      }
      if (!sonlu || b >= boyut) b = boyut - 1;
      bas = a;
      uzunluk = b - a + 1;
      r.status = 206;
      if (!k.araliksiz) {
        r.set_header("Content-Range",
                     "bytes " + std::to_string(a + k.aralik_kay) + "-" +
                         std::to_string(b + k.aralik_son_kay) + "/" +
                         (k.aralik_toplam.empty() ? std::to_string(boyut) : k.aralik_toplam));
      }
    }
    if (uzunluk == 0 && k.fazla == 0) {
      ::close(fd);
      r.set_content("", "application/octet-stream");
      return;
    }
    // Bytes past the announced length would be read as the next answer on a
    // kept connection; a server that sends them is taken to close afterwards.
    if (k.fazla > 0) r.set_header("Connection", "close");
    govde_ver(q, r, fd, bas, uzunluk, k);
  }

  // Only paths below the served folder; ".." never climbs out.
  bool dosya_yolu(const std::string& yol, fs::path& cikti) {
    if (yol.empty() || yol[0] != '/') return false;
    fs::path p = kok_;
    std::stringstream ss(yol.substr(1));
    std::string parca;
    while (std::getline(ss, parca, '/')) {
      if (parca.empty() || parca == ".") continue;
      if (parca == "..") return false;
      p /= parca;
    }
    cikti = p;
    return true;
  }

  // "bytes=A-B": a span with its end.
  static bool aralik_sonlu(const std::string& deger) {
    uint64_t a = 0, b = 0;
    bool sonlu = false;
    return aralik_coz(deger, a, b, sonlu) && sonlu;
  }

  static bool aralik_coz(const std::string& deger, uint64_t& a, uint64_t& b, bool& sonlu) {
    const std::string onek = "bytes=";
    if (deger.rfind(onek, 0) != 0) return false;
    std::string geri = deger.substr(onek.size());
    auto tire = geri.find('-');
    if (tire == std::string::npos || tire == 0) return false;
    long x = 0, y = 0;
    if (!sayi_oku(geri.substr(0, tire), x) || x < 0) return false;
    a = static_cast<uint64_t>(x);
    std::string ikinci = geri.substr(tire + 1);
    sonlu = !ikinci.empty();
    if (sonlu) {
      if (!sayi_oku(ikinci, y) || y < x) return false;
      b = static_cast<uint64_t>(y);
    }
    return true;
  }

  // The socket of this request, found by its two ports, for the reset.
  static int soket_bul(const httplib::Request& q) {
    for (const auto& giris : fs::directory_iterator("/proc/self/fd")) {
      int fd = std::atoi(giris.path().filename().c_str());
      sockaddr_storage yerel{}, uzak{};
      socklen_t u1 = sizeof yerel, u2 = sizeof uzak;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&yerel), &u1) != 0) continue;
      if (::getpeername(fd, reinterpret_cast<sockaddr*>(&uzak), &u2) != 0) continue;
      if (yerel.ss_family != AF_INET || uzak.ss_family != AF_INET) continue;
      auto* y = reinterpret_cast<sockaddr_in*>(&yerel);
      auto* z = reinterpret_cast<sockaddr_in*>(&uzak);
      if (ntohs(y->sin_port) == q.local_port && ntohs(z->sin_port) == q.remote_port) return fd;
    }
    return -1;
  }

  void govde_ver(const httplib::Request& q, httplib::Response& r, int fd, uint64_t bas,
                 uint64_t uzunluk, const Kurallar& k) {
    int yerel_port = q.local_port, uzak_port = q.remote_port;
    httplib::Request kimlik;
    kimlik.local_port = yerel_port;
    kimlik.remote_port = uzak_port;
    auto tampon = std::make_shared<std::string>(kParca, '\0');
    bool bekledi = false;
    r.set_content_provider(
        static_cast<size_t>(uzunluk), "application/octet-stream",
        [=, bekledi = bekledi](size_t konum, size_t kalan, httplib::DataSink& sink) mutable {
          size_t n = std::min(kalan, kParca);
          if (k.yavas > 0) n = std::min<size_t>(n, 1024);
          // Stop exactly at a fault's byte position.
          auto sinir = [&](const std::optional<long>& x) {
            if (x && static_cast<size_t>(*x) >= konum && static_cast<size_t>(*x) < konum + n)
              n = static_cast<size_t>(*x) - konum;
          };
          sinir(k.kes);
          sinir(k.sifirla);
          // The stall comes first: once it is over the body goes on, it does not end there.
          if (k.bekle_bayt && !bekledi && konum == static_cast<size_t>(*k.bekle_bayt)) {
            bekledi = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(k.bekle));
          }
          if (k.bekle_bayt && !bekledi) sinir(k.bekle_bayt);
          if (k.kes && konum == static_cast<size_t>(*k.kes)) return false;
          if (k.sifirla && konum == static_cast<size_t>(*k.sifirla)) {
            // Let the bytes already written leave first: a reset drops unsent data.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            int s = soket_bul(kimlik);
            if (s >= 0) {
              // Zero linger turns the close into a reset. The number is pointed at
              // /dev/null at once, so httplib's own shutdown (which would send a
              // FIN first) and close meet a harmless file instead.
              linger l{1, 0};
              ::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
              int bos = ::open("/dev/null", O_RDWR | O_CLOEXEC);
              if (bos >= 0) {
                ::dup2(bos, s);
                ::close(bos);
              }
            }
            return false;
          }
          if (n == 0) return false;
          ssize_t okunan = ::pread(fd, tampon->data(), n, static_cast<off_t>(bas + konum));
          if (okunan <= 0) return false;
          std::string ek;
          size_t m = static_cast<size_t>(okunan);
          // Wine's WinHTTP takes the bytes past the announced length as
          // body when they come in the same read as the head: the body goes
          // out apart from the head, as it did before TCP_NODELAY.
          if (konum == 0 && k.fazla > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
          if (konum + m == uzunluk && k.fazla > 0) {
            std::string tum(tampon->data(), m);
            tum.append(static_cast<size_t>(k.fazla), 'x');
            if (!sink.write(tum.data(), tum.size())) return false;
          } else if (!sink.write(tampon->data(), m)) {
            return false;
          }
          if (k.yavas > 0) std::this_thread::sleep_for(std::chrono::milliseconds(k.yavas));
          return true;
        },
        [fd](bool) { ::close(fd); });
  }

  fs::path kok_;
  int kayit_fd_ = -1;
  std::mutex kayit_kilidi_;
  std::mutex sayac_kilidi_;
  std::map<std::string, long> sayaclar_;
};

struct Anahtar {
  EVP_PKEY* p = nullptr;
  ~Anahtar() { EVP_PKEY_free(p); }
};
struct Sertifika {
  X509* p = nullptr;
  ~Sertifika() { X509_free(p); }
};

bool uzanti_ekle(X509* x, int nid, const char* deger) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, deger);
  if (e == nullptr) return false;
  bool ok = X509_add_ext(x, e, -1) == 1;
  X509_EXTENSION_free(e);
  return ok;
}

// A fresh self-signed P-256 certificate for 127.0.0.1 and localhost, valid for
// a day: no test relies on it being trusted unless it passes the PEM itself.
bool sertifika_yap(Anahtar& anahtar, Sertifika& sert) {
  anahtar.p = EVP_EC_gen("P-256");
  sert.p = X509_new();
  if (anahtar.p == nullptr || sert.p == nullptr) return false;
  X509_set_version(sert.p, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(sert.p), static_cast<long>(::time(nullptr)));
  X509_gmtime_adj(X509_getm_notBefore(sert.p), -3600);
  X509_gmtime_adj(X509_getm_notAfter(sert.p), 86400);
  X509_set_pubkey(sert.p, anahtar.p);
  X509_NAME* ad = X509_get_subject_name(sert.p);
  X509_NAME_add_entry_by_txt(ad, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(sert.p, ad);
  if (!uzanti_ekle(sert.p, NID_basic_constraints, "critical,CA:TRUE")) return false;
  if (!uzanti_ekle(sert.p, NID_key_usage, "critical,digitalSignature,keyCertSign")) return false;
  if (!uzanti_ekle(sert.p, NID_ext_key_usage, "serverAuth")) return false;
  if (!uzanti_ekle(sert.p, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")) return false;
  if (!uzanti_ekle(sert.p, NID_subject_key_identifier, "hash")) return false;
  return X509_sign(sert.p, anahtar.p, EVP_sha256()) > 0;
}

bool pem_yaz(const fs::path& yol, X509* x) {
  FILE* f = std::fopen(yol.c_str(), "w");
  if (f == nullptr) return false;
  bool ok = PEM_write_X509(f, x) == 1;
  return std::fclose(f) == 0 && ok;
}

bool metin_yaz(const fs::path& yol, const std::string& icerik) {
  fs::path gecici = yol;
  gecici += ".tmp";
  {
    std::ofstream c(gecici, std::ios::trunc);
    c << icerik;
    if (!c.flush()) return false;
  }
  std::error_code ec;
  fs::rename(gecici, yol, ec);
  return !ec;
}

std::map<std::string, std::string> bilgi_oku(const fs::path& yol) {
  std::map<std::string, std::string> m;
  std::ifstream g(yol);
  std::string ad, deger;
  while (g >> ad >> deger) m[ad] = deger;
  return m;
}

// Runs in the background child; reports success to the parent through `bildir`.
int calis(const fs::path& kok, const fs::path& bilgi, int bildir) {
  fs::path klasor = bilgi.parent_path();
  Anahtar anahtar;
  Sertifika sert;
  if (!sertifika_yap(anahtar, sert) || !pem_yaz(klasor / "sertifika.pem", sert.p)) {
    std::fprintf(stderr, "kv-test-sunucu: sertifika yapilamadi\n");
    return 1;
  }
  Sunucu sunucu(kok, klasor / "istekler.txt");
  httplib::Server http;
  httplib::SSLServer https(sert.p, anahtar.p);
  if (!https.is_valid()) {
    std::fprintf(stderr, "kv-test-sunucu: TLS kurulamadi\n");
    return 1;
  }
  // Many test programs share the server at once: a deeper queue than httplib's.
  int dinleyiciler[2] = {-1, -1};
  http.set_socket_options([&](int s) {
    httplib::default_socket_options(s);
    dinleyiciler[0] = s;
  });
  https.set_socket_options([&](int s) {
    httplib::default_socket_options(s);
    dinleyiciler[1] = s;
  });
  sunucu.kur(http, "http");
  sunucu.kur(https, "https");
  int p1 = http.bind_to_any_port("127.0.0.1");
  int p2 = https.bind_to_any_port("127.0.0.1");
  if (p1 <= 0 || p2 <= 0) {
    std::fprintf(stderr, "kv-test-sunucu: port alinamadi\n");
    return 1;
  }
  for (int s : dinleyiciler)
    if (s >= 0) ::listen(s, 256);
  // The stop request is taken by a thread of its own, not in a signal handler.
  sigset_t isaretler;
  sigemptyset(&isaretler);
  sigaddset(&isaretler, SIGTERM);
  sigaddset(&isaretler, SIGINT);
  pthread_sigmask(SIG_BLOCK, &isaretler, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  std::thread bekci([&] {
    int no = 0;
    sigwait(&isaretler, &no);
    // The log is written unbuffered, so nothing is lost by not waiting for
    // requests in progress (a stalled one could hold the stop for seconds).
    std::_Exit(0);
  });
  bekci.detach();
  std::string icerik = "http " + std::to_string(p1) + "\nhttps " + std::to_string(p2) + "\npid " +
                       std::to_string(::getpid()) + "\n";
  if (!metin_yaz(bilgi, icerik)) {
    std::fprintf(stderr, "kv-test-sunucu: %s yazilamadi\n", bilgi.c_str());
    return 1;
  }
  char tamam = 1;
  ssize_t yazilan = ::write(bildir, &tamam, 1);
  (void)yazilan;
  ::close(bildir);
  std::thread t([&] { https.listen_after_bind(); });
  http.listen_after_bind();
  https.stop();
  t.join();
  return 0;
}

// Only a test server may be stopped through a pid read from a file.
bool bizim_mi(long pid) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return !ec && exe.filename() == "kv-test-sunucu";
}

int durdur(const fs::path& bilgi) {
  auto m = bilgi_oku(bilgi);
  long pid = 0;
  if (!sayi_oku(m["pid"], pid) || pid <= 1) return 0;
  if (bizim_mi(pid)) {
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // Until it is gone or a zombie (whose exe link is gone): the reaper here
    // may be slow.
    for (int i = 0; i < 100 && bizim_mi(pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (bizim_mi(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  std::error_code ec;
  fs::remove(bilgi, ec);
  return 0;
}

int baslat(const fs::path& kok, const fs::path& bilgi) {
  std::error_code ec;
  fs::create_directories(kok, ec);
  fs::create_directories(bilgi.parent_path(), ec);
  durdur(bilgi);  // a server left by an earlier, interrupted run
  int boru[2];
  if (::pipe(boru) != 0) return 1;
  pid_t cocuk = ::fork();
  if (cocuk < 0) return 1;
  if (cocuk == 0) {
    ::close(boru[0]);
    ::setsid();
    // CTest waits for the fixture's output pipes: none may stay open here.
    int bos = ::open("/dev/null", O_RDWR);
    int gunluk = ::open((bilgi.parent_path() / "sunucu.log").c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(bos, 0);
    ::dup2(bos, 1);
    ::dup2(gunluk >= 0 ? gunluk : bos, 2);
    int r = calis(kok, bilgi, boru[1]);
    std::_Exit(r);
  }
  ::close(boru[1]);
  char c = 0;
  ssize_t n = ::read(boru[0], &c, 1);
  ::close(boru[0]);
  if (n != 1) {
    int durum = 0;
    ::waitpid(cocuk, &durum, 0);
    std::fprintf(stderr, "kv-test-sunucu baslamadi (ayrinti: %s)\n",
                 (bilgi.parent_path() / "sunucu.log").c_str());
    return 1;
  }
  auto m = bilgi_oku(bilgi);
  std::printf("kv-test-sunucu: http %s, https %s, pid %s\n", m["http"].c_str(), m["https"].c_str(),
              m["pid"].c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path kok, bilgi, durdurulacak;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string ad = argv[i];
    if (ad == "--kok")
      kok = argv[i + 1];
    else if (ad == "--bilgi")
      bilgi = argv[i + 1];
    else if (ad == "--durdur")
      durdurulacak = argv[i + 1];
  }
  if (!durdurulacak.empty()) return durdur(fs::absolute(durdurulacak));
  if (kok.empty() || bilgi.empty()) {
    std::fprintf(stderr, "kullanim: kv-test-sunucu --kok KLASOR --bilgi DOSYA | --durdur DOSYA\n");
    return 2;
  }
  return baslat(fs::absolute(kok), fs::absolute(bilgi));
}
