#include "files/ReplaceWholeFile.h"

#include "files/CompareFiles.h"
#include "files/CopyWholeFile.h"
#include "files/HostsPaths.h"
#include "files/OwnFiles.h"
#include "vcl/Exceptions.h"
#include "vcl/FileCalls.h"
#include "vcl/Handles.h"
#include "vcl/ResourceStrings.h"
#include "vcl/SharingRetry.h"
#include "vcl/Streams.h"
#include "vcl/SysUtils.h"

#include <windows.h>

#include <vector>

namespace hosts {

std::string StagedName(const std::string& destinationName) {
  return destinationName + ".vexmora-new";
}

std::string SetAsideName(const std::string& destinationName) {
  return destinationName + ".vexmora-old";
}

namespace {

void RefuseFolder(const std::string& stagedName, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RaiseCreateError(stagedName, ERROR_ALREADY_EXISTS);
  }
}

// A leftover under the set-aside name would be replaced by the swap. Commands
// dispose of one first, as they planned; here it goes.
void ClearSetAsideName(const std::string& destinationName) {
  const std::string setAside = SetAsideName(destinationName);
  if (!IsMissing(setAside)) {
    RefuseUnlessRegularFile(setAside);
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
  RefuseFolder(stagedName, attributes);
  // After a half-done swap the staged file may have taken the destination's
  // hidden, system or read-only attributes, which refuse its deletion. A hard
  // link another program made to hosts or hostsbak shares that file's
  // attributes: they are put back on it once this name is gone.
  std::vector<std::string> linked;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    for (const char* fileName : {SystemHostsPath, HostsBackupPath}) {
      if (SameFile(stagedName, fileName)) {
        linked.push_back(fileName);
      }
    }
    SetFileAttributesA(stagedName.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  RemoveOwnFile(stagedName);
  for (const std::string& fileName : linked) {
    SetFileAttributesA(fileName.c_str(), attributes);
  }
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
                bool destinationExists, SetAsideFate fate) {
  const vcl::FileCalls& calls = vcl::CurrentFileCalls();
  const std::string setAside = SetAsideName(destinationName);
  const BOOL done = vcl::RetriedWhileShared([&] {
    return destinationExists ? calls.replaceFile(destinationName.c_str(), stagedName.c_str(),
                                                 setAside.c_str(), 0, nullptr, nullptr)
                             : calls.moveFileEx(stagedName.c_str(), destinationName.c_str(),
                                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  });
  if (done) {
    if (destinationExists && !fate.keep) {
      calls.deleteFile(setAside.c_str()); // a scanner holding it: removed before the next swap
    } else if (destinationExists) {
      // The swap is done: what stops the keeping (a scanner holding the file)
      // leaves it under the set-aside name, for the next command to keep.
      try {
        KeepAsNewestEarlierCopy(destinationName, setAside, fate.sameAs);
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

void CheckStagedName(const std::string& destinationName) {
  const std::string stagedName = StagedName(destinationName);
  const DWORD attributes = vcl::CurrentFileCalls().getFileAttributes(stagedName.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  RefuseFolder(stagedName, attributes);
  CheckHeldByNoOne(stagedName);
}

// Opened as the in-place rewrite used to open it: what refused that rewrite
// still refuses.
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

void ReplaceWholeFile(const std::string& sourceName, const std::string& destinationName,
                      SetAsideFate fate) {
  const std::string stagedName = StagedName(destinationName);
  bool destinationExists = false;
  {
    vcl::TFileStream source(sourceName, vcl::fmOpenRead);
    destinationExists = DestinationIsWritable(destinationName);
    if (destinationExists) {
      ClearSetAsideName(destinationName);
    }
    WriteStaged(source, stagedName);
  }
  PutInPlace(stagedName, destinationName, destinationExists, fate);
}

} // namespace hosts
