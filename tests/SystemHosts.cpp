/*
 * Holds the bytes of the system hosts file and its backup in memory while a test runs. The guard's
 * constructor reads both, then removes the backup and the program's leftovers; its destructor
 * removes leftovers again before writing both back. EtcFolderFiles takes a snapshot of the folder
 * that a test can compare with a later one.
 */
#include "tests/SystemHosts.h"

#include "files/ReplaceWholeFile.h"
#include "tests/TestFiles.h"

#include <windows.h>

namespace testing_support {

void RemovePath(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  // DeleteFileA refuses a read-only file, so the attributes are reset first; the value read above
  // still tells a file from a folder.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveDirectoryA(path.c_str());
  } else {
    DeleteFileA(path.c_str());
  }
}

std::map<std::string, std::string> EtcFolderFiles() {
  std::map<std::string, std::string> files;
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA((SystemHostsGuard::EtcFolder() + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return files;
  }
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      const std::string path = SystemHostsGuard::EtcFolder() + "\\" + found.cFileName;
      files[path] = ReadBytes(path);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return files;
}

namespace {
// No value means there was no file, which is not the same as an empty one: Put then leaves the
// path absent.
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

// The program's own files beside the two, left by a test that failed half way,
// would stand in the way of every later one.
void RemoveProgramsOwnFiles() {
  for (const std::string& file : {SystemHostsGuard::Hosts(), SystemHostsGuard::Backup()}) {
    RemovePath(hosts::StagedName(file));
    RemovePath(hosts::SetAsideName(file));
    for (int generation = 1; generation <= hosts::EarlierCopiesKept; ++generation) {
      RemovePath(hosts::EarlierCopyName(file, generation));
    }
  }
}
} // namespace

// Both contents are read in the initializers, before the body removes the backup.
SystemHostsGuard::SystemHostsGuard() : savedHosts_(Saved(Hosts())), savedBackup_(Saved(Backup())) {
  RemovePath(Backup());
  RemoveProgramsOwnFiles();
}

SystemHostsGuard::~SystemHostsGuard() {
  RemoveProgramsOwnFiles();
  Put(Hosts(), savedHosts_);
  Put(Backup(), savedBackup_);
}

} // namespace testing_support
