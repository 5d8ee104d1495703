#pragma once
// A file a command replaced is not always dropped: the backup it replaces, and
// a hosts file of the user's that a restore replaces, are kept beside it under
// names of the program's own, the newest first, a few at most. So a file taken
// for something it was not is never lost with one click.

#include <string>

namespace hosts {

inline constexpr int EarlierCopiesKept = 3;

// fileName.vexmora-1 (the newest) to fileName.vexmora-3 (the oldest).
std::string EarlierCopyName(const std::string& fileName, int generation);

// What becomes of a file a swap sets aside, decided before anything changes
// (KeepingPlan.h): removed, or kept as the newest earlier copy. sameAs names
// the copy that already holds its bytes, which then goes instead of a second
// copy of them being made.
struct SetAsideFate {
  bool keep = false;
  int sameAs = 0;
};

// Where a keeping makes room for the newest copy: what stands at the place
// returned goes, and the copies above it move down one. That is the copy
// sameAs where one holds the same bytes, else the first free place, else the
// oldest. taken(generation) says whether a copy stands there.
template <class Taken> int PlaceFreedForTheNewest(int sameAs, Taken taken) {
  if (sameAs != 0) {
    return sameAs;
  }
  int free = 1;
  while (free < EarlierCopiesKept && taken(free)) {
    ++free;
  }
  return free;
}

// Refuses, with EFCreateError naming it, anything but a regular file under an
// earlier copy's name: a folder or link there is the user's, never moved.
void CheckEarlierCopyNames(const std::string& fileName);

// Makes the set-aside file fileName's newest earlier copy by renaming it, each
// earlier one moving down a place into the first free one (or into the place
// of the copy sameAs, which goes) and the oldest going when all are taken. A
// rename never replaces a file, so a copy is whole or not there; should one
// fail half way, every file is still under a name of ours and the next keeping
// fills the gap. Raises EFCreateError naming the file that will not move or go.
void KeepAsNewestEarlierCopy(const std::string& fileName, const std::string& setAsideName,
                             int sameAs);

} // namespace hosts
