// The WinHTTP entries the backend calls (ag_winhttp.cpp, url_parcala_winhttp.cpp),
// from winhttp.dll in the system folder rather than imported: winhttp.dll is
// not a KnownDLL, so an import would be looked up beside the launcher first
// (common/sistem_islevi_win32.hpp). Included instead of <winhttp.h>. The
// import library is not linked: an entry the backend starts to call is added
// here, or the build fails to link.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include "common/sistem_islevi_win32.hpp"

namespace kv {

KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpOpen, nullptr);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpCloseHandle, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpConnect, nullptr);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpOpenRequest, nullptr);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpSetOption, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpQueryOption, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpSetTimeouts, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpAddRequestHeaders, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpSendRequest, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpReceiveResponse, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpQueryHeaders, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpQueryDataAvailable, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpReadData, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpWriteData, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpQueryAuthSchemes, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpSetCredentials, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpGetProxyForUrl, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpGetIEProxyConfigForCurrentUser, FALSE);
KV_SISTEM_ISLEVI(L"winhttp.dll", WinHttpCrackUrl, FALSE);

}  // namespace kv
