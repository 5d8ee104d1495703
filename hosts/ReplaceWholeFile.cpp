#include "hosts/ReplaceWholeFile.h"

#include "hosts/CopyWholeFile.h"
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

[[noreturn]] void RaiseCreateError(const std::string& fileName, DWORD error) {
  vcl::Raise<vcl::EFCreateError>(vcl::FileErrorText(vcl::SFCreateErrorEx, fileName, error));
}

bool IsMissing(const std::string& fileName) {
  return GetFileAttributesA(fileName.c_str()) == INVALID_FILE_ATTRIBUTES &&
         GetLastError() == ERROR_FILE_NOT_FOUND;
}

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

// Anything but a regular file under our set-aside name (a folder, a link) is
// not ours: it is never moved nor deleted, and the box names it.
void RefuseUnlessRegularFile(const std::string& setAsideName) {
  const DWORD attributes = GetFileAttributesA(setAsideName.c_str());
  const DWORD notRegular =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & notRegular) != 0) {
    RaiseCreateError(setAsideName, ERROR_ALREADY_EXISTS);
  }
}

// A set-aside file left by an earlier swap whose clean-up failed goes now,
// while nothing has changed. One that cannot (a scanner holding it) would
// refuse the swap later, half way through the command, so the command stops
// here and names the file that is in the way. A program that holds the file
// while allowing its deletion only lets it be marked for deletion: the name
// stays, refusing every open, until that program lets go. So the name itself
// must be gone, within the wait given to a file held for a moment.
void RemoveLeftoverSetAside(const std::string& setAsideName) {
  if (IsMissing(setAsideName)) {
    return;
  }
  RefuseUnlessRegularFile(setAsideName);
  const BOOL removed = vcl::RetriedWhileShared(
      [&] { return vcl::CurrentFileCalls().deleteFile(setAsideName.c_str()); });
  if (!removed && GetLastError() != ERROR_FILE_NOT_FOUND) {
    RaiseCreateError(setAsideName, GetLastError());
  }
  if (!vcl::WaitedFor([&] { return IsMissing(setAsideName); })) {
    RaiseCreateError(setAsideName, ERROR_DELETE_PENDING);
  }
}

void WriteStaged(vcl::TStream& source, const std::string& stagedName) {
  // After a half-done swap the staged file may have taken the destination's
  // hidden, system or read-only attributes, which a new file may not be
  // created over.
  SetFileAttributesA(stagedName.c_str(), FILE_ATTRIBUTE_NORMAL);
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
                bool destinationExists) {
  const vcl::FileCalls& calls = vcl::CurrentFileCalls();
  const std::string setAside = SetAsideName(destinationName);
  const BOOL done = vcl::RetriedWhileShared([&] {
    return destinationExists ? calls.replaceFile(destinationName.c_str(), stagedName.c_str(),
                                                 setAside.c_str(), 0, nullptr, nullptr)
                             : calls.moveFileEx(stagedName.c_str(), destinationName.c_str(),
                                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  });
  if (done) {
    if (destinationExists) {
      calls.deleteFile(setAside.c_str()); // a scanner holding it: removed before the next swap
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

void ReadyForReplace(const std::string& destinationName) {
  RecoverInterruptedWrite(destinationName);
  if (!IsMissing(destinationName)) {
    RemoveLeftoverSetAside(SetAsideName(destinationName));
  }
}

void ReplaceWholeFile(const std::string& sourceName, const std::string& destinationName) {
  const std::string stagedName = StagedName(destinationName);
  bool destinationExists = false;
  {
    vcl::TFileStream source(sourceName, vcl::fmOpenRead);
    destinationExists = DestinationIsWritable(destinationName);
    if (destinationExists) {
      RemoveLeftoverSetAside(SetAsideName(destinationName));
    }
    WriteStaged(source, stagedName);
  }
  PutInPlace(stagedName, destinationName, destinationExists);
}

} // namespace hosts
