#include "hosts/Commands.h"

#include "hosts/DnsCache.h"
#include "hosts/HostsPaths.h"
#include "hosts/ReplaceWholeFile.h"
#include "vcl/SysUtils.h"

namespace hosts {

void RestoreHosts(ShowMessageFunction showMessage) {
  if (!vcl::FileExists(HostsBackupPath)) {
    showMessage("备份文件不存在！");
    return;
  }
  ReplaceWholeFile(HostsBackupPath, SystemHostsPath);
  FlushDnsCacheBriefly();
  showMessage("还原成功");
}

} // namespace hosts
