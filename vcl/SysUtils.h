#pragma once
// Small system helpers on the ANSI (code page) side of Win32.

#include <windows.h>
#include <string>

namespace vcl {

// The system's description of an error code, with trailing control characters,
// spaces and "." removed; empty when the system has none.
std::string SysErrorMessage(DWORD errorCode);

// Raises EOSError describing the calling thread's last error.
[[noreturn]] void RaiseLastOSError();

// A name made absolute against the current directory, as the system forms it.
std::string ExpandFileName(const std::string& fileName);

// True when a non-directory entry of that name exists. Looks the name up in its
// folder without opening it, so attributes and sharing do not matter.
bool FileExists(const std::string& fileName);

// "Cannot open file ..." style text: the format filled with the full path and
// the description of errorCode.
std::string FileErrorText(const char* format, const std::string& fileName, DWORD errorCode);

} // namespace vcl
