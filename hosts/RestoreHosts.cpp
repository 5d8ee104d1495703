#include "hosts/Commands.h"

#include "hosts/ContentMatch.h"
#include "hosts/DnsCache.h"
#include "hosts/HostsPaths.h"
#include "hosts/ReplaceWholeFile.h"
#include "vcl/SysUtils.h"

namespace hosts {

namespace {
// A hosts file that cannot be read to tell is written as it always was, and
// the write says why it cannot be.
bool SystemHostsHoldsTheBackup() {
  return CanBeCompared(SystemHostsPath) && SameContent(HostsBackupPath, SystemHostsPath);
}
} // namespace

void RestoreHosts(ShowMessageFunction showMessage) {
  ReadyForReplace(SystemHostsPath);
  RecoverInterruptedWrite(HostsBackupPath); // only read here
  if (!vcl::FileExists(HostsBackupPath)) {
    showMessage("备份文件不存在！");
    return;
  }
  // Already restored: nothing is written (see RemoveAds).
  if (!SystemHostsHoldsTheBackup()) {
    ReplaceWholeFile(HostsBackupPath, SystemHostsPath);
  }
  FlushDnsCacheBriefly();
  showMessage("还原成功");
}

} // namespace hosts
