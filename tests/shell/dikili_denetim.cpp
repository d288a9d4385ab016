// The control of the planted-DLL test: a program that imports winhttp.dll and
// bcrypt.dll the ordinary way, as the launcher once did. Beside the planted
// files, with Wine told to prefer a native file, it must load them; otherwise
// the test could not tell a hardened launcher from a blind test.
#include <windows.h>
// After windows.h.
#include <bcrypt.h>
#include <winhttp.h>

int main() {
  const BOOL http = WinHttpCheckPlatform();
  BCryptCloseAlgorithmProvider(nullptr, 0);
  return http ? 0 : 1;
}
