// A DLL planted beside a program under a system library's name (built as
// winhttp.dll and as bcrypt.dll): when it is loaded it leaves the marker
// "<its own path>.yuklendi". It exports the one entry of each library that
// the control program imports, so that a program that imports them starts
// with it.
#include <windows.h>

namespace {

void isaret_birak(HMODULE kendisi) {
  wchar_t yol[MAX_PATH + 16] = {};
  const DWORD n = GetModuleFileNameW(kendisi, yol, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  lstrcatW(yol, L".yuklendi");
  HANDLE h =
      CreateFileW(yol, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE kendisi, DWORD neden, LPVOID) {
  if (neden == DLL_PROCESS_ATTACH) isaret_birak(kendisi);
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI WinHttpCheckPlatform() { return TRUE; }
__declspec(dllexport) LONG WINAPI BCryptCloseAlgorithmProvider(void*, ULONG) { return 0; }

}  // extern "C"
