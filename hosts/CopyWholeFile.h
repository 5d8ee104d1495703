#pragma once

#include <string>

namespace hosts {

// Makes destination a byte-for-byte copy of source, rewriting it in place.
// Both files are held without sharing for the whole copy. Raises EFOpenError,
// EFCreateError, EReadError, EWriteError or EOutOfMemory; both files are
// closed (destination first) before any error leaves.
void CopyWholeFile(const std::string& sourceName, const std::string& destinationName);

// The same, and the copy is on the disk when it returns: the system's cache for
// the destination is flushed before it is closed (EWriteError when that fails).
void CopyWholeFileToDisk(const std::string& sourceName, const std::string& destinationName);

} // namespace hosts
