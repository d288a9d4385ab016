// The CNG entries of the Windows backends (kripto_cng.cpp, imzala_cng.cpp),
// from bcrypt.dll in the system folder rather than imported: bcrypt.dll is not
// a KnownDLL, so an import would be looked up beside the launcher first
// (common/sistem_islevi_win32.hpp). Included instead of <bcrypt.h>; a missing
// entry fails with STATUS_DLL_NOT_FOUND. The import library is not linked: an
// entry the backends start to call is added here, or the build fails to link.
#pragma once

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include "common/sistem_islevi_win32.hpp"

namespace kv {

inline constexpr NTSTATUS CNG_YOK = static_cast<NTSTATUS>(0xC0000135L);  // STATUS_DLL_NOT_FOUND

KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptOpenAlgorithmProvider, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptCloseAlgorithmProvider, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptGetProperty, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptSetProperty, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptCreateHash, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptHashData, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptFinishHash, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptDestroyHash, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptImportKeyPair, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptExportKey, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptGenerateKeyPair, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptFinalizeKeyPair, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptDestroyKey, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptSignHash, CNG_YOK);
KV_SISTEM_ISLEVI(L"bcrypt.dll", BCryptVerifySignature, CNG_YOK);

}  // namespace kv
