#pragma once

#include <string>

namespace hosts {

// Makes destination a byte-for-byte copy of source, rewriting it in place.
// Both files are held without sharing for the whole copy. Raises EFOpenError,
// EFCreateError, EReadError, EWriteError or EOutOfMemory; both files are
// closed (destination first) before any error leaves. The commands never
// rewrite a file in place: they use ReplaceWholeFile.
void CopyWholeFile(const std::string& sourceName, const std::string& destinationName);

} // namespace hosts
