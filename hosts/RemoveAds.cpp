#include "hosts/Commands.h"

#include "hosts/CopyWholeFile.h"
#include "hosts/DnsCache.h"
#include "hosts/HostsPaths.h"
#include "hosts/SameContent.h"
#include "vcl/Streams.h"

namespace hosts {

void RemoveAds(ShowMessageFunction showMessage) {
  // A missing replacement must fail before the backup is touched: otherwise the
  // backup would be rewritten for nothing.
  { const vcl::TFileStream replacementReadable(ReplacementHostsPath, vcl::fmOpenRead); }
  // When the replacement is already installed, the backup holds the user's own
  // hosts file; copying over it again would lose that file for good.
  if (!SameContent(SystemHostsPath, ReplacementHostsPath)) {
    CopyWholeFile(SystemHostsPath, HostsBackupPath);
  }
  CopyWholeFile(ReplacementHostsPath, SystemHostsPath);
  CurrentDnsCacheFlush()();
  showMessage("修改成功");
}

} // namespace hosts
