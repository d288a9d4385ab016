// The nginx template of the publisher's guide, filled in as the demo fills it,
// serving a tree made by the tool: the pointer uncached, the rest immutable,
// a resumed body answered with 206 and the missing tail.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "nginx_ortam.hpp"
#include "yayin_ortam.hpp"

namespace kv::test {
namespace {

// One HTTP/1.0 GET; the whole answer, head and body.
std::string al(int port, const std::string& yol, const std::string& ek_baslik = "") {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string yanit;
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string istek = "GET " + yol + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + ek_baslik + "\r\n";
    if (::send(s, istek.data(), istek.size(), 0) == static_cast<ssize_t>(istek.size())) {
      char tampon[4096];
      for (ssize_t n; (n = ::recv(s, tampon, sizeof tampon, 0)) > 0;) yanit.append(tampon, n);
    }
  }
  ::close(s);
  return yanit;
}

std::string govde(const std::string& yanit) {
  size_t i = yanit.find("\r\n\r\n");
  return i == std::string::npos ? "" : yanit.substr(i + 4);
}

TEST(Nginx, TemplateServesTheTree) {
  if (!nginx_var()) {
    GTEST_SKIP() << "nginx is not installed (scripts/paketler.sh installs it)";
  }
  YayinOrtami o;
  const std::string icerik = "0123456789 gövde";
  o.yaz("veri/parça.dat", icerik);
  o.hazirla_tamam(o.secenekler());
  // The workers run as nobody when nginx starts as root.
  fs::permissions(o.kok, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

  const int port = bos_port();
  ASSERT_NE(port, 0);
  const fs::path calisma = o.kok / "nginx";
  Nginx nginx(calisma, nginx_sablonu(o.yayin, port), port);
  ASSERT_TRUE(nginx.basladi) << dosya_icerigi(calisma / "error.log");

  std::string son = al(port, "/windows/son.txt");
  EXPECT_EQ(son.rfind("HTTP/1.1 200", 0), 0u) << son;
  EXPECT_NE(son.find("Cache-Control: no-cache\r\n"), std::string::npos) << son;
  EXPECT_EQ(govde(son), o.isaretci_metni());

  const Isaretci i = o.isaretci();
  std::string b = al(port, "/windows/bildirim/" + i.bildirim + ".txt");
  EXPECT_NE(b.find("immutable"), std::string::npos) << b;
  EXPECT_EQ(sha256(govde(b)), i.bildirim);

  const std::string ozet = sha256(icerik);
  std::string parca = al(port, "/dosya/" + ozet.substr(0, 2) + "/" + ozet, "Range: bytes=4-\r\n");
  EXPECT_EQ(parca.rfind("HTTP/1.1 206", 0), 0u) << parca;
  EXPECT_NE(parca.find("immutable"), std::string::npos) << parca;
  EXPECT_EQ(govde(parca), icerik.substr(4));

  EXPECT_EQ(al(port, "/").rfind("HTTP/1.1 404", 0), 0u);
  EXPECT_EQ(al(port, "/windows/son.txt.tmp").rfind("HTTP/1.1 404", 0), 0u);
}

}  // namespace
}  // namespace kv::test
