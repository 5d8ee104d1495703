#include "hosts/Commands.h"

#include "hosts/ContentMatch.h"
#include "hosts/CopyWholeFile.h"
#include "hosts/DnsCache.h"
#include "hosts/HostsPaths.h"
#include "hosts/ReplacementMarker.h"
#include "vcl/Exceptions.h"
#include "vcl/FileCalls.h"
#include "vcl/ResourceStrings.h"
#include "vcl/Streams.h"
#include "vcl/SysUtils.h"

#include <windows.h>

namespace hosts {

namespace {

// The backup keeps the user's own hosts file. The system file must not be
// copied over it when it is not the user's: when it is one of our lists (it
// begins with the marker line, whichever list it is), when it holds the
// replacement, or, with a backup there, what a copy of the replacement or of
// the backup that was cut short leaves behind (a leading part of either, an
// empty file included) or a whole copy of the backup.
bool SystemHostsNeedsNoBackup() {
  if (BeginsWith(SystemHostsPath, ReplacementMarker)) {
    return true;
  }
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

// Written whole under another name beside it, on the disk, and only then put
// in place in one step: no crash, power cut or failed clean-up can leave a
// backup that is not a whole copy, and an older backup stays as it was until
// the new one is complete. A new backup left behind is never read.
void BackUpSystemHosts() {
  const vcl::FileCalls& calls = vcl::CurrentFileCalls();
  try {
    CopyWholeFileToDisk(SystemHostsPath, NewHostsBackupPath);
  } catch (...) {
    calls.deleteFile(NewHostsBackupPath);
    throw;
  }
  if (!calls.moveFileEx(NewHostsBackupPath, HostsBackupPath,
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    calls.deleteFile(NewHostsBackupPath);
    vcl::Raise<vcl::EFCreateError>(
        vcl::FileErrorText(vcl::SFCreateErrorEx, HostsBackupPath, error));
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
  FlushDnsCacheBriefly();
  showMessage("修改成功");
}

} // namespace hosts
