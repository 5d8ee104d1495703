#include "files/EarlierCopies.h"

#include "files/OwnFiles.h"
#include "vcl/FileCalls.h"

namespace hosts {

std::string EarlierCopyName(const std::string& fileName, int generation) {
  return fileName + ".vexmora-" + std::to_string(generation);
}

void CheckEarlierCopyNames(const std::string& fileName) {
  for (int generation = 1; generation <= EarlierCopiesKept; ++generation) {
    RefuseUnlessRegularFile(EarlierCopyName(fileName, generation));
  }
}

namespace {
// Never over an existing file: a name found taken stops the keeping.
void MoveOwnFile(const std::string& from, const std::string& to) {
  if (!vcl::CurrentFileCalls().moveFileEx(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    RaiseCreateError(from, GetLastError());
  }
}
} // namespace

void KeepAsNewestEarlierCopy(const std::string& fileName, const std::string& setAsideName,
                             int sameAs) {
  // Only the copies above the first free place move: one left out by an
  // interrupted keeping is filled, and nothing older is dropped for it.
  const int free = PlaceFreedForTheNewest(
      sameAs, [&](int generation) { return !IsMissing(EarlierCopyName(fileName, generation)); });
  if (!IsMissing(EarlierCopyName(fileName, free))) {
    RemoveOwnFile(EarlierCopyName(fileName, free));
  }
  for (int generation = free; generation > 1; --generation) {
    const std::string above = EarlierCopyName(fileName, generation - 1);
    if (!IsMissing(above)) {
      MoveOwnFile(above, EarlierCopyName(fileName, generation));
    }
  }
  MoveOwnFile(setAsideName, EarlierCopyName(fileName, 1));
}

} // namespace hosts
