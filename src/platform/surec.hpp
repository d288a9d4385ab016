// Starting other programs: the game client and the launcher's own relaunch.
//
// Every call returns at once without waiting for the new process and keeps no
// handle to it. A failure returns false with the native error code in `kod`
// (GetLastError on Windows, the errno value on POSIX); `kod` is left alone on
// success. Any thread may call; the shell calls these on the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dosya.hpp"

namespace kv::platform {

// ERROR_ELEVATION_REQUIRED: Windows will start the program only with the
// user's consent (through the shell). Never reported on POSIX.
inline constexpr uint32_t YONETICI_ONAYI_GEREKLI = 740;

// Starts `program` (a full path in plain form, not "\\?\") with no arguments.
// Windows: CreateProcessW(program, "\"" + program + "\"", no security
// attributes, no inheritance, flags 0, this environment, klasor, a zeroed
// STARTUPINFOW with its size), both returned handles closed at once.
// POSIX: posix_spawn of program with argv = { program }, this environment,
// klasor as the working folder, no shell. An empty `klasor` keeps the
// caller's current folder.
bool surec_baslat(const std::u16string& program, const std::u16string& klasor, uint32_t& kod);

// As surec_baslat, for a program file the caller verified and still holds
// open in `dosya`, so that what starts is what was verified. POSIX: the
// process starts from the descriptor itself (posix_spawn of /proc/self/fd/N;
// the descriptor stays open in the new process, as a script's interpreter
// needs it); argv[0] is still `program`. Windows: the call is surec_baslat's
// by `program`; the caller's handle, opened without write or delete sharing,
// keeps the file from being written, renamed or replaced until the process
// has started.
bool surec_baslat(const AcikDosya& dosya, const std::u16string& program,
                  const std::u16string& klasor, uint32_t& kod);

// Windows: ShellExecuteExW with a SHELLEXECUTEINFOW that is zero except its
// size, lpFile = program (unquoted), lpDirectory = klasor, SW_SHOWNORMAL: no
// verb, no parameters, no mask, no owner; the shell shows the elevation
// prompt. POSIX has no such path: returns false with ENOSYS.
bool kabukla_baslat(const std::u16string& program, const std::u16string& klasor, uint32_t& kod);

// Opens a link with the user's default handler and does not wait for it.
// Windows: ShellExecuteW(no owner, "open", url, no parameters, no folder,
// SW_SHOWNORMAL). POSIX: "xdg-open" found on PATH, started with the URL as its
// one argument, no shell; the child is reaped in the background. False when
// nothing could be started (Windows: the shell's result 32 or below). The
// caller checks the URL first: this opens whatever it is given.
bool baglanti_ac(const std::u16string& url);

}  // namespace kv::platform
