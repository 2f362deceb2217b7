// The Windows headers as the program uses them: without the min/max macros, and without the macros
// that would rename the program's own MessageBox, profile and Yield functions. Include it
// before any other header, so that no other header sees those macros.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
// winsock2.h before windows.h, which would otherwise bring the old winsock.h that the network
// headers of the bridge refuse.
#include <winsock2.h>
// clang-format off
#include <ole2.h>
#include <windows.h>
// clang-format on

#undef MessageBox
#undef GetPrivateProfileString
#undef WritePrivateProfileString
#undef GetProfileString
#undef WriteProfileString
#undef Yield

#include <ctime>
#include <optional>
#include <string>

#include "platform/file_probe.h"

namespace brisken::platform {

// The system's text for a Win32 error code, without its trailing line break.
std::string Win32ErrorText(DWORD code);
// errno for a Win32 error code, as the C runtime maps them (ENOENT, EACCES, ...).
int ErrnoOf(DWORD code);
// The time of a file time as seconds since 1970.
std::time_t UnixTimeOf(const FILETIME& time);
// The C runtime descriptor's handle.
HANDLE HandleOf(int fd);
// The stamp of the regular file open as h; nullopt for anything else.
std::optional<FileStamp> StampOfHandle(HANDLE h);

}  // namespace brisken::platform
