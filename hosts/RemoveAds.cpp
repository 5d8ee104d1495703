#include "hosts/Commands.h"

#include "hosts/ContentMatch.h"
#include "hosts/DnsCache.h"
#include "hosts/HostsPaths.h"
#include "hosts/ReplaceWholeFile.h"
#include "hosts/ReplacementMarker.h"
#include "vcl/Streams.h"
#include "vcl/SysUtils.h"

namespace hosts {

namespace {

// The backup keeps the user's own hosts file, so the system file is backed up
// unless it is not the user's: it begins with our marker line (one of our
// lists, whichever); it is exactly the replacement; it is exactly the backup;
// or it is empty while a backup exists (an empty file holds nothing of the
// user's, and backing it up would drop the backup). No write of ours can leave
// a file cut short, so nothing else is guessed.
bool SystemHostsIsTheUsersOwn() {
  if (BeginsWith(SystemHostsPath, ReplacementMarker) ||
      SameContent(SystemHostsPath, ReplacementHostsPath)) {
    return false;
  }
  if (!vcl::FileExists(HostsBackupPath)) {
    return true;
  }
  return !IsEmpty(SystemHostsPath) && !SameContent(SystemHostsPath, HostsBackupPath);
}

} // namespace

void RemoveAds(ShowMessageFunction showMessage) {
  // A missing replacement must fail before the backup is touched: otherwise the
  // backup would be rewritten for nothing.
  { const vcl::TFileStream replacementReadable(ReplacementHostsPath, vcl::fmOpenRead); }
  if (SystemHostsIsTheUsersOwn()) {
    ReplaceWholeFile(SystemHostsPath, HostsBackupPath);
  }
  ReplaceWholeFile(ReplacementHostsPath, SystemHostsPath);
  FlushDnsCacheBriefly();
  showMessage("修改成功");
}

} // namespace hosts
