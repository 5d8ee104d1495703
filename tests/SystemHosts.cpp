#include "tests/SystemHosts.h"

#include "tests/TestFiles.h"

#include <windows.h>

namespace testing_support {

void RemovePath(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveDirectoryA(path.c_str());
  } else {
    DeleteFileA(path.c_str());
  }
}

namespace {
std::optional<std::string> Saved(const std::string& path) {
  if (!Exists(path)) {
    return std::nullopt;
  }
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return ReadBytes(path);
}

void Put(const std::string& path, const std::optional<std::string>& content) {
  RemovePath(path);
  if (content) {
    WriteBytes(path, *content);
  }
}
} // namespace

SystemHostsGuard::SystemHostsGuard() : savedHosts_(Saved(Hosts())), savedBackup_(Saved(Backup())) {
  RemovePath(Backup());
}

SystemHostsGuard::~SystemHostsGuard() {
  Put(Hosts(), savedHosts_);
  Put(Backup(), savedBackup_);
}

} // namespace testing_support
