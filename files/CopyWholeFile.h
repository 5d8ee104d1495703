#pragma once

#include "vcl/Streams.h"

#include <string>

namespace hosts {

// Whether the copy is forced to the disk before CopyWholeFile returns.
enum class Durability { Cached, Flushed };

// Makes destination a byte-for-byte copy of source (read from its start, where
// a freshly opened stream stands), creating it or cutting it to length 0 first:
// the one copy every write of the program goes through. The destination is held
// without sharing for the whole copy. Raises EFCreateError, EReadError,
// EWriteError or EOutOfMemory; the destination is closed before any error
// leaves. The commands never rewrite a file in place: they copy to a file of
// their own beside it and swap that in (ReplaceWholeFile).
void CopyWholeFile(vcl::TStream& source, const std::string& destinationName,
                   Durability durability = Durability::Cached);

// The same from a file opened by name, held without sharing too; EFOpenError
// when it cannot be opened. Both files are closed, destination first.
void CopyWholeFile(const std::string& sourceName, const std::string& destinationName,
                   Durability durability = Durability::Cached);

} // namespace hosts
