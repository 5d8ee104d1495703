#pragma once

#include <string>

namespace hosts {

// Whether two files hold the same bytes. Both are read while others may still
// read them, so two names for one file compare equal. Raises EFOpenError,
// EReadError or EOSError when a file cannot be opened or read: a comparison
// that cannot be made never passes for "different".
bool SameContent(const std::string& oneName, const std::string& otherName);

// Whether the file opens for reading as the comparisons open it: false for a
// missing file or a folder too. Never raises.
bool CanBeCompared(const std::string& fileName);

// Whether two names lead to one file (through a relative name or another
// link). False when either cannot be looked at. Never raises.
bool SameFile(const std::string& oneName, const std::string& otherName);

} // namespace hosts
