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
// lists, whichever); it is exactly the replacement (then nothing is written at
// all); it is exactly the backup; or it is empty while a backup exists (an
// empty file holds nothing of the user's, and backing it up would drop the
// backup). No write of ours can leave a file cut short, so nothing else is
// guessed. Asked only of a system file that is not the replacement.
bool SystemHostsIsTheUsersOwn() {
  if (BeginsWith(SystemHostsPath, ReplacementMarker)) {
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
  // Already installed: nothing is written, so security software that asks at
  // every write of the hosts file does not ask again for nothing. Started in
  // the etc folder, "hosts" is the system file itself: exactly the replacement,
  // so not backed up, but no list of ours either; its write is refused, since
  // the source is held while the destination is checked, and the box says so.
  const bool sameFile = SameFile(ReplacementHostsPath, SystemHostsPath);
  if (sameFile || !SameContent(SystemHostsPath, ReplacementHostsPath)) {
    if (!sameFile && SystemHostsIsTheUsersOwn()) {
      ReplaceWholeFile(SystemHostsPath, HostsBackupPath);
    }
    ReplaceWholeFile(ReplacementHostsPath, SystemHostsPath);
  }
  FlushDnsCacheBriefly();
  showMessage("修改成功");
}

} // namespace hosts
