#pragma once
// The files the program keeps beside the ones it writes (staged, set aside,
// earlier copies) bear names of its own; what it does with them is the same
// for each: anything but a regular file there is the user's and is named in a
// box, and one removed must really be gone before the command goes on.

#include <windows.h>

#include <string>

namespace hosts {

[[noreturn]] void RaiseCreateError(const std::string& fileName, DWORD error);

bool IsMissing(const std::string& fileName);

// Raises EFCreateError (error 183, the file exists) naming a folder, link or
// device under the name.
void RefuseUnlessRegularFile(const std::string& ownName);

// Looks, changing nothing, whether a file of ours could be renamed now (no
// program holds it without sharing its deletion), whether its name could go
// now (no program holds it at all: one that shares deletion would only let it
// be marked, its name staying until it lets go), and whether it could be
// removed as it is (its name could go and it is not read-only, which refuses
// a delete). A link is looked at itself, never what it leads to. A file held
// for a moment is waited for. Raises EFCreateError naming it, with the
// reason, when it could not.
void CheckMovable(const std::string& ownName);
void CheckHeldByNoOne(const std::string& ownName);
void CheckRemovable(const std::string& ownName);

// Removes a file of ours, held for a moment or not. A program that holds the
// file while allowing its deletion only lets it be marked for deletion: the
// name stays, refusing every open, until that program lets go. So the name
// itself must be gone, within the wait given to a file held for a moment.
// Raises EFCreateError naming it when it does not go.
void RemoveOwnFile(const std::string& ownName);

} // namespace hosts
