#pragma once

#include "files/EarlierCopies.h"

#include <string>

namespace hosts {

// Makes destination a byte-for-byte copy of source, whole or not at all. The
// copy is written under StagedName(destination) beside it and flushed to the
// disk, and only then takes the destination's place in one step: ReplaceFileA
// over an existing destination (which keeps its security, attributes and
// creation time; the old file goes briefly to SetAsideName(destination)), a
// written-through move where there is none. Whatever fails, a full disk, a
// refused replace or a power cut, the destination keeps its name and its bytes,
// or its old bytes wait under the set-aside name for RecoverInterruptedWrite.
//
// Before anything is written, the destination must open for writing while the
// source is held without sharing: a read-only destination, one another program
// holds, or the source itself under another name is refused as it always was.
// A file held only for a moment (a sharing violation) is waited for, briefly.
//
// Raises EFOpenError for the source; EFCreateError naming the destination, or
// the staged file when that is the one refused, or the set-aside file when it
// is in the way or is where the old content was left; EReadError, EWriteError
// or EOutOfMemory while copying. The program's own staged and set-aside files,
// and the earlier copies (EarlierCopies.h), are the only files beside the
// destination it ever writes, moves or deletes.
//
// Where fate says so, the replaced file is kept as the newest earlier copy
// instead of being deleted once the swap is done; should that fail, it waits
// under the set-aside name for the next command (KeepingPlan::PlanLeftover).
void ReplaceWholeFile(const std::string& sourceName, const std::string& destinationName,
                      SetAsideFate fate = {});

// Whether the destination opens for writing, changing nothing: false when there
// is none yet. Raises EFCreateError naming it when it is refused, as it always
// was, a file held for a moment waited for.
bool DestinationIsWritable(const std::string& destinationName);

// Looks, changing nothing, whether what stands under the destination's staged
// name (left by an interrupted write, or put there by another program) could
// be cleared now, as its write will clear it: never a folder; a file or link
// only when no program holds it. Its attributes are no obstacle: the write
// clears them. Raises EFCreateError naming it when it could not.
void CheckStagedName(const std::string& destinationName);

// Where a write interrupted between ReplaceFileA's two renames (a power cut,
// or an old file that could not be put back) left the destination: when it is
// missing and its set-aside file is there, the set-aside file is moved back
// under its name, written through, never over an existing file. Raises
// EFCreateError naming the set-aside file when the move is refused.
void RecoverInterruptedWrite(const std::string& destinationName);

// Names only this program uses, so no file of the user's is ever taken for
// one of them: where the new content is written first, and where ReplaceFileA
// sets the old destination aside while it swaps the two.
std::string StagedName(const std::string& destinationName);
std::string SetAsideName(const std::string& destinationName);

} // namespace hosts
