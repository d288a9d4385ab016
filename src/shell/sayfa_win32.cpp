#include <windows.h>

#include "shell/sayfa.hpp"

namespace kv {

// A loaded resource is part of the mapped image of the module: there is no
// handle to close and nothing to free, and the bytes stay put until exit.
std::string_view sayfa_baytlari() {
  HMODULE modul = GetModuleHandleW(nullptr);
  HRSRC kaynak = FindResourceW(modul, MAKEINTRESOURCEW(1), RT_RCDATA);
  if (kaynak == nullptr) return {};
  HGLOBAL yuklu = LoadResource(modul, kaynak);
  if (yuklu == nullptr) return {};
  const DWORD boyut = SizeofResource(modul, kaynak);
  const void* veri = LockResource(yuklu);
  if (veri == nullptr || boyut == 0) return {};
  return {static_cast<const char*>(veri), boyut};
}

}  // namespace kv
