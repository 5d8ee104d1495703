#include "files/OwnFiles.h"

#include "vcl/Exceptions.h"
#include "vcl/FileCalls.h"
#include "vcl/Handles.h"
#include "vcl/ResourceStrings.h"
#include "vcl/SharingRetry.h"
#include "vcl/SysUtils.h"

namespace hosts {

void RaiseCreateError(const std::string& fileName, DWORD error) {
  vcl::Raise<vcl::EFCreateError>(vcl::FileErrorText(vcl::SFCreateErrorEx, fileName, error));
}

bool IsMissing(const std::string& fileName) {
  return vcl::CurrentFileCalls().getFileAttributes(fileName.c_str()) == INVALID_FILE_ATTRIBUTES &&
         GetLastError() == ERROR_FILE_NOT_FOUND;
}

void RefuseUnlessRegularFile(const std::string& ownName) {
  const DWORD attributes = vcl::CurrentFileCalls().getFileAttributes(ownName.c_str());
  const DWORD notRegular =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & notRegular) != 0) {
    RaiseCreateError(ownName, ERROR_ALREADY_EXISTS);
  }
}

namespace {
void CheckOpens(const std::string& ownName, DWORD share) {
  const vcl::FileHandle probe(vcl::RetriedWhileShared([&] {
    return vcl::CurrentFileCalls().createFile(ownName.c_str(), DELETE, share, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }));
  if (!probe.Valid()) {
    RaiseCreateError(ownName, GetLastError());
  }
}
} // namespace

void CheckMovable(const std::string& ownName) {
  CheckOpens(ownName, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

void CheckHeldByNoOne(const std::string& ownName) {
  CheckMovable(ownName);
  CheckOpens(ownName, 0);
}

void CheckRemovable(const std::string& ownName) {
  CheckHeldByNoOne(ownName);
  const DWORD attributes = vcl::CurrentFileCalls().getFileAttributes(ownName.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    RaiseCreateError(ownName, ERROR_ACCESS_DENIED);
  }
}

void RemoveOwnFile(const std::string& ownName) {
  const BOOL removed =
      vcl::RetriedWhileShared([&] { return vcl::CurrentFileCalls().deleteFile(ownName.c_str()); });
  if (!removed && GetLastError() != ERROR_FILE_NOT_FOUND) {
    RaiseCreateError(ownName, GetLastError());
  }
  if (!vcl::WaitedFor([&] { return IsMissing(ownName); })) {
    RaiseCreateError(ownName, ERROR_DELETE_PENDING);
  }
}

} // namespace hosts
