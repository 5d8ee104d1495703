#pragma once

#include <string>

namespace hosts {

// Makes destination a byte-for-byte copy of source, whole or not at all. The
// copy is written under StagedName(destination) beside it and flushed to the
// disk, and only then takes the destination's place in one step: ReplaceFileA
// over an existing destination (which keeps its security, attributes and
// creation time), a written-through move where there is none. Whatever fails,
// a full disk, a refused replace or a power cut, the destination keeps its
// name and its bytes.
//
// Before anything is written, the destination must open for writing while the
// source is held without sharing: a read-only destination, one another program
// holds, or the source itself under another name is refused as it always was.
//
// Raises EFOpenError for the source; EFCreateError naming the destination, or
// the staged file when that is the one refused; EReadError, EWriteError or
// EOutOfMemory while copying. A staged or set-aside file left behind is never
// read, and the next call replaces it.
void ReplaceWholeFile(const std::string& sourceName, const std::string& destinationName);

// Where the new content is written first.
std::string StagedName(const std::string& destinationName);
// Where ReplaceFileA sets the old destination aside while it swaps the two.
std::string SetAsideName(const std::string& destinationName);

} // namespace hosts
