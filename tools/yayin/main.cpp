// kv-yayin: the publisher's tool (see docs/yayinci.md).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "yayin/yayin.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string cikti, hata;
  int kod;
  try {
    kod = kv::yayin::calistir(args, cikti, hata);
  } catch (const std::exception& e) {
    // Whatever calistir had already added to the two texts is kept and still printed.
    hata += std::string("hata: beklenmeyen durum: ") + e.what() + "\n";
    kod = 1;
  }
  std::fwrite(cikti.data(), 1, cikti.size(), stdout);
  // Flushed first, so the report precedes the errors when both streams reach the same place.
  std::fflush(stdout);
  std::fwrite(hata.data(), 1, hata.size(), stderr);
  return kod;
}
