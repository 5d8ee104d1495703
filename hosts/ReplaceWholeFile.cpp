#include "hosts/ReplaceWholeFile.h"

#include "hosts/CopyWholeFile.h"
#include "hosts/OwnFiles.h"
#include "vcl/Exceptions.h"
#include "vcl/FileCalls.h"
#include "vcl/Handles.h"
#include "vcl/ResourceStrings.h"
#include "vcl/SharingRetry.h"
#include "vcl/Streams.h"
#include "vcl/SysUtils.h"

#include <windows.h>

namespace hosts {

std::string StagedName(const std::string& destinationName) {
  return destinationName + ".vexmora-new";
}

std::string SetAsideName(const std::string& destinationName) {
  return destinationName + ".vexmora-old";
}

namespace {

// Opens the destination for writing, without changing it, as the in-place
// rewrite used to: what refused that rewrite still refuses. False when there
// is no destination yet.
bool DestinationIsWritable(const std::string& destinationName) {
  const vcl::FileHandle probe(vcl::RetriedWhileShared([&] {
    return vcl::CurrentFileCalls().createFile(destinationName.c_str(), GENERIC_WRITE, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }));
  if (probe.Valid()) {
    return true;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) {
    return false;
  }
  RaiseCreateError(destinationName, error);
}

// What an earlier swap set aside goes, or is kept where keep says so. One that
// cannot go (a scanner holding it) would refuse the swap later, half way
// through the command, so the command stops here and names it.
void DisposeOfSetAside(const std::string& destinationName, KeepRule keep) {
  const std::string setAside = SetAsideName(destinationName);
  if (IsMissing(setAside)) {
    return;
  }
  RefuseUnlessRegularFile(setAside);
  if (keep != nullptr && keep(setAside)) {
    KeepAsNewestEarlierCopy(destinationName, setAside);
  } else {
    RemoveOwnFile(setAside);
  }
}

// Whatever is under the staged name, left by an interrupted write or put there
// by another program, goes first (a link itself, never what it leads to), so
// the new content is written into a file of its own and never through a link.
void ClearStagedName(const std::string& stagedName) {
  const DWORD attributes = vcl::CurrentFileCalls().getFileAttributes(stagedName.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RaiseCreateError(stagedName, ERROR_ALREADY_EXISTS);
  }
  // After a half-done swap the staged file may have taken the destination's
  // hidden, system or read-only attributes, which refuse its deletion.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    SetFileAttributesA(stagedName.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  RemoveOwnFile(stagedName);
}

void WriteStaged(vcl::TStream& source, const std::string& stagedName) {
  ClearStagedName(stagedName);
  try {
    CopyWholeFile(source, stagedName, Durability::Flushed);
  } catch (...) {
    vcl::CurrentFileCalls().deleteFile(stagedName.c_str());
    throw;
  }
}

// A scanner holding the staged file makes the swap fail too; the box then
// names the file it is really about.
const std::string& RefusedFile(const std::string& stagedName, const std::string& destinationName) {
  const vcl::FileHandle staged(
      vcl::CurrentFileCalls().createFile(stagedName.c_str(), GENERIC_READ | DELETE, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return staged.Valid() || GetLastError() != ERROR_SHARING_VIOLATION ? destinationName : stagedName;
}

void PutInPlace(const std::string& stagedName, const std::string& destinationName,
                bool destinationExists, KeepRule keep) {
  const vcl::FileCalls& calls = vcl::CurrentFileCalls();
  const std::string setAside = SetAsideName(destinationName);
  const BOOL done = vcl::RetriedWhileShared([&] {
    return destinationExists ? calls.replaceFile(destinationName.c_str(), stagedName.c_str(),
                                                 setAside.c_str(), 0, nullptr, nullptr)
                             : calls.moveFileEx(stagedName.c_str(), destinationName.c_str(),
                                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  });
  if (done) {
    if (destinationExists && keep == nullptr) {
      calls.deleteFile(setAside.c_str()); // a scanner holding it: removed before the next swap
    } else if (destinationExists) {
      // The swap is done: what stops the keeping (a scanner holding the file)
      // leaves it under the set-aside name, for the next command to dispose of.
      try {
        DisposeOfSetAside(destinationName, keep);
      } catch (const vcl::Exception&) {
      }
    }
    return;
  }
  DWORD error = GetLastError();
  // The old file already went aside and the new one could not follow: the old
  // one goes back under its own name, and the box says what then holds. Should
  // that be refused too, both files stay for the next click to recover, and
  // the box names where the old content is.
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    if (!calls.moveFileEx(setAside.c_str(), destinationName.c_str(), MOVEFILE_WRITE_THROUGH)) {
      RaiseCreateError(setAside, error);
    }
    error = ERROR_UNABLE_TO_MOVE_REPLACEMENT;
  }
  const std::string refused = RefusedFile(stagedName, destinationName);
  calls.deleteFile(stagedName.c_str());
  RaiseCreateError(refused, error);
}

} // namespace

void RecoverInterruptedWrite(const std::string& destinationName) {
  const std::string setAside = SetAsideName(destinationName);
  if (!IsMissing(destinationName) || IsMissing(setAside)) {
    return;
  }
  RefuseUnlessRegularFile(setAside);
  if (!vcl::CurrentFileCalls().moveFileEx(setAside.c_str(), destinationName.c_str(),
                                          MOVEFILE_WRITE_THROUGH)) {
    RaiseCreateError(setAside, GetLastError());
  }
}

void ReadyForReplace(const std::string& destinationName, KeepRule keep) {
  RecoverInterruptedWrite(destinationName);
  if (keep != nullptr) {
    CheckEarlierCopyNames(destinationName);
  }
  if (!IsMissing(destinationName)) {
    DisposeOfSetAside(destinationName, keep);
  }
}

void ReplaceWholeFile(const std::string& sourceName, const std::string& destinationName,
                      KeepRule keep) {
  const std::string stagedName = StagedName(destinationName);
  bool destinationExists = false;
  {
    vcl::TFileStream source(sourceName, vcl::fmOpenRead);
    destinationExists = DestinationIsWritable(destinationName);
    if (destinationExists) {
      DisposeOfSetAside(destinationName, keep);
    }
    WriteStaged(source, stagedName);
  }
  PutInPlace(stagedName, destinationName, destinationExists, keep);
}

} // namespace hosts
