/*
 * Decides, before anything is written, whether bytes about to be set aside become the newest
 * earlier copy or are dropped, and carries that out for leftovers. The constructor records which
 * earlier copies exist; a Plan that keeps something shifts that record as the real moves will,
 * while the disk stays as it is. Fates must therefore be carried out in the order they were
 * planned, or sameAs would point at the wrong generation.
 */
#include "commands/KeepingPlan.h"

#include "files/CompareFiles.h"
#include "files/HostsPaths.h"
#include "files/OwnFiles.h"
#include "files/ReplaceWholeFile.h"
#include "lists/EveryLineIsIn.h"
#include "lists/ReplacementMarker.h"
#include "text/TextForm.h"
#include "vcl/FileCalls.h"

namespace hosts {

namespace {

void RefuseFolderUnder(const std::string& stagedName) {
  const DWORD attributes = vcl::CurrentFileCalls().getFileAttributes(stagedName.c_str());
  // A missing name passes: INVALID_FILE_ATTRIBUTES has every bit set, so without the first test it
  // would look like a folder.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RaiseCreateError(stagedName, ERROR_ALREADY_EXISTS);
  }
}

// A list of ours as shipped, or a blank file, in place of the system file.
bool HoldsNothingOfTheUsers(const std::string& contentName) {
  return KindOfList(contentName) == ListKind::AsShipped || IsBlank(contentName);
}

} // namespace

KeepingPlan::KeepingPlan() {
  for (const char* fileName : {SystemHostsPath, HostsBackupPath}) {
    RefuseUnlessRegularFile(SetAsideName(fileName));
    RefuseFolderUnder(StagedName(fileName));
    CheckEarlierCopyNames(fileName);
    Copies& copies = copies_[fileName];
    for (int generation = 1; generation <= EarlierCopiesKept; ++generation) {
      const std::string name = EarlierCopyName(fileName, generation);
      if (!IsMissing(name)) {
        copies[generation] = name;
      }
    }
  }
}

SetAsideFate KeepingPlan::Plan(const std::string& fileName, const std::string& contentName,
                               const std::string& replacedByName,
                               const std::vector<std::string>& heldAfter) {
  // For the system file alone: a blank or as-shipped backup goes on to the checks below.
  if (fileName == SystemHostsPath && HoldsNothingOfTheUsers(contentName)) {
    return {};
  }
  for (const std::string& held : heldAfter) {
    if (SameContent(contentName, held)) {
      return {};
    }
  }
  if (EveryLineIsIn(contentName, replacedByName)) {
    return {};
  }
  Copies& copies = copies_.at(fileName);
  int sameAs = 0;
  for (int generation = 1; generation <= EarlierCopiesKept && sameAs == 0; ++generation) {
    // The record names where the bytes are now, so a copy whose planned move has not happened yet
    // can still be read.
    if (copies[generation] && SameContent(contentName, *copies[generation])) {
      sameAs = generation;
    }
  }
  // As KeepAsNewestEarlierCopy will move them: the copy at the place freed
  // goes, and each above it moves down one. Each must be free to, now, where
  // it stands now, or the keeping would stop half way after the swap.
  const int free = PlaceFreedForTheNewest(
      sameAs, [&](int generation) { return copies[generation].has_value(); });
  if (copies[free]) {
    CheckRemovable(*copies[free]);
  }
  // Runs downwards so that no entry is overwritten before it is copied: with free 3, entry 2 goes
  // to 3, then 1 to 2. With free 1 nothing shifts.
  for (int generation = free; generation > 1; --generation) {
    copies[generation] = copies[generation - 1];
    if (copies[generation]) {
      CheckMovable(*copies[generation]);
    }
  }
  copies[1] = contentName;
  return {true, sameAs};
}

std::optional<SetAsideFate> KeepingPlan::PlanLeftover(const std::string& fileName,
                                                      const std::vector<std::string>& heldAfter) {
  const std::string setAside = SetAsideName(fileName);
  // Without fileName there is nothing to weigh the leftover against, so it gets no fate and
  // DisposeOfLeftover leaves it alone.
  if (IsMissing(setAside) || IsMissing(fileName)) {
    return std::nullopt;
  }
  const SetAsideFate fate = Plan(fileName, setAside, fileName, heldAfter);
  if (fate.keep) {
    CheckMovable(setAside);
  } else {
    CheckRemovable(setAside);
  }
  return fate;
}

void DisposeOfLeftover(const std::string& fileName, const std::optional<SetAsideFate>& fate) {
  if (!fate) {
    return;
  }
  if (fate->keep) {
    KeepAsNewestEarlierCopy(fileName, SetAsideName(fileName), fate->sameAs);
  } else {
    RemoveOwnFile(SetAsideName(fileName));
  }
}

} // namespace hosts
