#pragma once
// Tests that touch the real system hosts file of the test's Wine prefix keep it
// as it was: this saves the hosts file and removes any backup on entry, and puts
// both back on exit. The program's own staged and set-aside files are removed
// on entry and on exit, so one test that fails half way spills into no other.

#include "files/HostsPaths.h"

#include <map>
#include <optional>
#include <string>

namespace testing_support {

class SystemHostsGuard {
public:
  SystemHostsGuard();
  ~SystemHostsGuard();

  static std::string Hosts() { return hosts::SystemHostsPath; }
  static std::string Backup() { return hosts::HostsBackupPath; }
  static std::string EtcFolder() { return "C:\\Windows\\System32\\drivers\\etc"; }

private:
  std::optional<std::string> savedHosts_;
  std::optional<std::string> savedBackup_;
};

// Every file of the etc folder, by its full path, with what it holds: a click
// refused must leave all of them as they were.
std::map<std::string, std::string> EtcFolderFiles();

// Removes whatever stands at path: a file (whatever its attributes) or an empty folder.
void RemovePath(const std::string& path);

} // namespace testing_support
