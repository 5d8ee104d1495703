#include "commands/Commands.h"

#include "commands/CommandLock.h"
#include "commands/DnsCache.h"
#include "commands/KeepingPlan.h"
#include "files/CompareFiles.h"
#include "files/HostsPaths.h"
#include "files/ReplaceWholeFile.h"
#include "vcl/Streams.h"
#include "vcl/SysUtils.h"

#include <vector>

namespace hosts {

namespace {

// Every question is asked before the first change (see RemoveAds).
const char* RestoreHoldingTheLock() {
  RecoverInterruptedWrite(HostsBackupPath);
  RecoverInterruptedWrite(SystemHostsPath);
  if (SameFile(HostsBackupPath, SystemHostsPath)) {
    return BackupIsTheSystemFileMessage;
  }
  KeepingPlan keeping;
  if (!vcl::FileExists(HostsBackupPath)) {
    return "备份文件不存在！";
  }
  // Already restored: nothing is written (see RemoveAds). A hosts file that
  // cannot be read to tell is refused as its write always was, naming it.
  if (CanBeCompared(SystemHostsPath) && SameContent(HostsBackupPath, SystemHostsPath)) {
    FlushDnsCacheBriefly();
    return "还原成功";
  }
  const bool hostsThere = DestinationIsWritable(SystemHostsPath);
  const std::vector<std::string> heldAfter{HostsBackupPath};
  const auto hostsLeftover = keeping.PlanLeftover(SystemHostsPath, heldAfter);
  SetAsideFate hostsFate;
  if (hostsThere) {
    hostsFate = keeping.Plan(SystemHostsPath, SystemHostsPath, HostsBackupPath, heldAfter);
  }
  CheckStagedName(SystemHostsPath);
  // The backup is only read: opened as the copy opens it.
  { const vcl::TFileStream backupReadable(HostsBackupPath, vcl::fmOpenRead); }

  DisposeOfLeftover(SystemHostsPath, hostsLeftover);
  ReplaceWholeFile(HostsBackupPath, SystemHostsPath, hostsFate);
  FlushDnsCacheBriefly();
  return "还原成功";
}

} // namespace

void RestoreHosts(ShowMessageFunction showMessage) {
  RunHoldingTheLock(RestoreHoldingTheLock, showMessage);
}

} // namespace hosts
