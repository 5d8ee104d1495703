#include "hosts/Commands.h"

#include "hosts/CommandLock.h"
#include "hosts/ContentMatch.h"
#include "hosts/DnsCache.h"
#include "hosts/HostsPaths.h"
#include "hosts/KeptFiles.h"
#include "hosts/ReplaceWholeFile.h"
#include "vcl/SysUtils.h"

namespace hosts {

namespace {

// A hosts file that cannot be read to tell is written as it always was, and
// the write says why it cannot be.
bool SystemHostsHoldsTheBackup() {
  return CanBeCompared(SystemHostsPath) && SameContent(HostsBackupPath, SystemHostsPath);
}

const char* RestoreHoldingTheLock() {
  if (SameFile(HostsBackupPath, SystemHostsPath)) {
    return BackupIsTheSystemFileMessage;
  }
  RecoverInterruptedWrite(HostsBackupPath); // only read here
  ReadyForReplace(SystemHostsPath, KeepUsersHostsFile);
  if (!vcl::FileExists(HostsBackupPath)) {
    return "备份文件不存在！";
  }
  // Already restored: nothing is written (see RemoveAds).
  if (!SystemHostsHoldsTheBackup()) {
    ReplaceWholeFile(HostsBackupPath, SystemHostsPath, KeepUsersHostsFile);
  }
  FlushDnsCacheBriefly();
  return "还原成功";
}

} // namespace

void RestoreHosts(ShowMessageFunction showMessage) {
  RunHoldingTheLock(RestoreHoldingTheLock, showMessage);
}

} // namespace hosts
