#include "hosts/Commands.h"

#include "hosts/ContentMatch.h"
#include "hosts/CopyWholeFile.h"
#include "hosts/DnsCache.h"
#include "hosts/HostsPaths.h"
#include "vcl/Exceptions.h"
#include "vcl/Streams.h"
#include "vcl/SysUtils.h"

#include <windows.h>

namespace hosts {

namespace {

// The backup keeps the user's own hosts file. The system file must not be
// copied over it when it is not the user's: when it holds the replacement, or,
// with a backup there, what a copy of the replacement or of the backup that
// was cut short leaves behind (a leading part of either, an empty file
// included) or a whole copy of the backup.
bool SystemHostsNeedsNoBackup() {
  const ContentMatch toReplacement = CompareContent(SystemHostsPath, ReplacementHostsPath);
  if (toReplacement == ContentMatch::Same) {
    return true;
  }
  if (!vcl::FileExists(HostsBackupPath)) {
    return false;
  }
  return toReplacement == ContentMatch::LeadingPart ||
         CompareContent(SystemHostsPath, HostsBackupPath) != ContentMatch::Differs;
}

// On the disk before the system file is touched, or not there at all: a backup
// cut short would pass for the user's file, and a restore would install it.
void BackUpSystemHosts() {
  try {
    CopyWholeFileToDisk(SystemHostsPath, HostsBackupPath);
  } catch (const vcl::EFileStreamError&) {
    throw; // not opened or not created: the backup is as it was
  } catch (...) {
    DeleteFileA(HostsBackupPath);
    throw;
  }
}

} // namespace

void RemoveAds(ShowMessageFunction showMessage) {
  // A missing replacement must fail before the backup is touched: otherwise the
  // backup would be rewritten for nothing.
  { const vcl::TFileStream replacementReadable(ReplacementHostsPath, vcl::fmOpenRead); }
  if (!SystemHostsNeedsNoBackup()) {
    BackUpSystemHosts();
  }
  CopyWholeFile(ReplacementHostsPath, SystemHostsPath);
  CurrentDnsCacheFlush()();
  showMessage("修改成功");
}

} // namespace hosts
