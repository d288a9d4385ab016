// nginx serving a tree with the guide's template (docs/nginx-yama.conf), for
// the tests of the publisher's tool and, over TLS with HTTP/2, of the
// client's (Linux builds only); a test may change the filled template to make
// a deliberately wrong server.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "destek.hpp"

namespace kv::test {

inline bool nginx_var() { return std::system("command -v nginx >/dev/null 2>&1") == 0; }

// A free port on 127.0.0.1, as the system hands one out.
inline int bos_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(s);
  return port;
}

// The template with its two placeholders filled.
inline std::string nginx_sablonu(const std::filesystem::path& kok, int port) {
  std::string sablon = dosya_icerigi(ortam_yolu("KV_KAYNAK") / "docs" / "nginx-yama.conf");
  for (auto [yer, deger] : {std::pair<std::string, std::string>{"@KOK@", kok.string()},
                            {"@PORT@", std::to_string(port)}}) {
    for (size_t i; (i = sablon.find(yer)) != std::string::npos;)
      sablon.replace(i, yer.size(), deger);
  }
  return sablon;
}

// Replaces the first `eski` in `metin` with `yeni`; false when it is not there.
inline bool degistir(std::string& metin, const std::string& eski, const std::string& yeni) {
  size_t i = metin.find(eski);
  if (i == std::string::npos) return false;
  metin.replace(i, eski.size(), yeni);
  return true;
}

// A certificate for 127.0.0.1 and localhost, signed by itself, made with the
// openssl command: sertifika.pem and anahtar.pem in `klasor`. False when it
// cannot be made.
inline bool tls_sertifikasi_yap(const std::filesystem::path& klasor) {
  std::filesystem::create_directories(klasor);
  const std::string komut =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
      "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
      (klasor / "anahtar.pem").string() + "' -out '" + (klasor / "sertifika.pem").string() +
      "' >/dev/null 2>&1";
  return std::system(komut.c_str()) == 0;
}

// The filled template served over TLS 1.2/1.3 with the certificate of
// tls_sertifikasi_yap in `klasor`, offering HTTP/2 when `http2`; the workers
// run as the user that starts nginx, so that they can read the tree. False
// when the template's listen line is not there.
inline bool tls_ile(std::string& yapilandirma, int port, const std::filesystem::path& klasor,
                    bool http2) {
  const std::string dinle = "listen 127.0.0.1:" + std::to_string(port);
  const std::string yeni = dinle + " ssl" + (http2 ? " http2" : "") + ";\n    ssl_certificate " +
                           (klasor / "sertifika.pem").string() + ";\n    ssl_certificate_key " +
                           (klasor / "anahtar.pem").string() +
                           ";\n    ssl_protocols TLSv1.2 TLSv1.3;";
  if (!degistir(yapilandirma, dinle + ";", yeni)) return false;
  if (::geteuid() == 0) yapilandirma = "user root root;\n" + yapilandirma;
  return true;
}

// One nginx with `yapilandirma` in `calisma` (its prefix folder); stopped on
// destruction. `basladi` tells whether it answers on `port`.
struct Nginx {
  std::filesystem::path calisma;
  std::string komut;
  bool basladi = false;

  Nginx(const std::filesystem::path& klasor, const std::string& yapilandirma, int port)
      : calisma(klasor) {
    std::filesystem::create_directories(calisma);
    dosya_yaz(calisma / "nginx.conf", yapilandirma);
    komut = "nginx -p '" + calisma.string() + "' -c '" + (calisma / "nginx.conf").string() +
            "' -e '" + (calisma / "error.log").string() + "'";
    if (std::system(komut.c_str()) != 0) return;
    for (int i = 0; i < 50 && !basladi; ++i) {
      int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      basladi = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(s);
      if (!basladi) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~Nginx() {
    if (!komut.empty()) (void)std::system((komut + " -s stop 2>/dev/null").c_str());
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  // The lines of its access.log (in the prefix folder), once it holds at
  // least `en_az` (nginx writes a line just after an answer's last byte has
  // gone, which the client may see first), or after 10 s without them.
  std::vector<std::string> erisim_kaydi(size_t en_az = 0) const {
    std::vector<std::string> v;
    for (int i = 0; i <= 1000; ++i) {
      v.clear();
      std::ifstream g(calisma / "access.log");
      for (std::string satir; std::getline(g, satir);) v.push_back(satir);
      if (v.size() >= en_az) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return v;
  }

  // The pids of its workers (children of the master named in nginx.pid), for
  // a test that kills them to drop their connections.
  std::vector<pid_t> isciler() const {
    std::string ana = dosya_icerigi(calisma / "nginx.pid");
    while (!ana.empty() && ana.back() == '\n') ana.pop_back();
    std::vector<pid_t> v;
    for (const auto& g : std::filesystem::directory_iterator("/proc")) {
      const std::string ad = g.path().filename().string();
      if (ad.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream d(g.path() / "stat");
      std::string satir;
      std::getline(d, satir);
      // "pid (name) state ppid ...": the name may hold spaces.
      const size_t p = satir.rfind(')');
      if (p == std::string::npos) continue;
      std::istringstream s(satir.substr(p + 2));
      std::string durum, ebeveyn;
      s >> durum >> ebeveyn;
      if (ebeveyn == ana) v.push_back(static_cast<pid_t>(std::stol(ad)));
    }
    return v;
  }
};

}  // namespace kv::test
