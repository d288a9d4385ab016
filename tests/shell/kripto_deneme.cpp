// SHA-256 through the release library's CNG backend, for the planted-DLL
// test: the digest of "abc" must come out right while a file named bcrypt.dll
// lies beside this program. Exit 0 when it does.
#include "release/ozet.hpp"

int main() {
  return kv::ozet_metni("abc") == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
             ? 0
             : 1;
}
