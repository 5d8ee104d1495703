#include "hosts/ReplaceWholeFile.h"

#include "vcl/Exceptions.h"
#include "vcl/FileCalls.h"
#include "vcl/Handles.h"
#include "vcl/ResourceStrings.h"
#include "vcl/Streams.h"
#include "vcl/SysUtils.h"

#include <windows.h>

namespace hosts {

std::string StagedName(const std::string& destinationName) {
  return destinationName + ".new";
}

std::string SetAsideName(const std::string& destinationName) {
  return destinationName + ".old";
}

namespace {

[[noreturn]] void RaiseCreateError(const std::string& fileName, DWORD error) {
  vcl::Raise<vcl::EFCreateError>(vcl::FileErrorText(vcl::SFCreateErrorEx, fileName, error));
}

// Opens the destination for writing, without changing it, as the in-place
// rewrite used to: what refused that rewrite still refuses. False when there
// is no destination yet.
bool DestinationIsWritable(const std::string& destinationName) {
  const vcl::FileHandle probe(
      vcl::CurrentFileCalls().createFile(destinationName.c_str(), GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (probe.Valid()) {
    return true;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) {
    return false;
  }
  RaiseCreateError(destinationName, error);
}

void WriteStaged(vcl::TStream& source, const std::string& stagedName) {
  try {
    vcl::TFileStream staged(stagedName, vcl::fmCreate);
    staged.CopyFrom(source, source.Size());
    staged.FlushBuffers();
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
  if (destinationExists) {
    calls.deleteFile(setAside.c_str());
  }
  const BOOL done = destinationExists
                        ? calls.replaceFile(destinationName.c_str(), stagedName.c_str(),
                                            setAside.c_str(), 0, nullptr, nullptr)
                        : calls.moveFileEx(stagedName.c_str(), destinationName.c_str(),
                                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (done) {
    if (destinationExists) {
      calls.deleteFile(setAside.c_str());
    }
    return;
  }
  DWORD error = GetLastError();
  // The old file already went aside and the new one could not follow: the old
  // one goes back under its own name, and the box says what then holds.
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
      calls.moveFileEx(setAside.c_str(), destinationName.c_str(), MOVEFILE_WRITE_THROUGH)) {
    error = ERROR_UNABLE_TO_MOVE_REPLACEMENT;
  }
  const std::string refused = RefusedFile(stagedName, destinationName);
  calls.deleteFile(stagedName.c_str());
  RaiseCreateError(refused, error);
}

} // namespace

void ReplaceWholeFile(const std::string& sourceName, const std::string& destinationName) {
  const std::string stagedName = StagedName(destinationName);
  bool destinationExists = false;
  {
    vcl::TFileStream source(sourceName, vcl::fmOpenRead);
    destinationExists = DestinationIsWritable(destinationName);
    WriteStaged(source, stagedName);
  }
  PutInPlace(stagedName, destinationName, destinationExists);
}

} // namespace hosts
