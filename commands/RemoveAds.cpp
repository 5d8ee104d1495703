#include "commands/Commands.h"

#include "commands/CommandLock.h"
#include "commands/DnsCache.h"
#include "commands/KeepingPlan.h"
#include "files/CompareFiles.h"
#include "files/HostsPaths.h"
#include "files/ReplaceWholeFile.h"
#include "lists/EveryLineIsIn.h"
#include "lists/ReplacementMarker.h"
#include "text/TextForm.h"
#include "vcl/Streams.h"
#include "vcl/SysUtils.h"

#include <vector>

namespace hosts {

namespace {

enum class Backup { Make, AlreadyKept, Refused };

// The backup keeps the user's own hosts file, so the system file is backed up
// unless it is not the user's: it is a list of ours as we shipped it; it is
// exactly the replacement (then nothing is written at all); it is exactly the
// backup; or it is blank while a backup exists (a file holding no more than a
// byte-order mark and whitespace holds nothing of the user's, and backing it
// up would drop the backup). No write of ours can leave a file cut short, so
// nothing else is guessed. A list of ours that is not as shipped, in whatever
// form a tool saved it, may hold lines of the user's: it is backed up where
// there is no backup. Where the backup holds their original, neither may be
// dropped: the list is installed over only when the new one holds every line
// of it (the user extended the list beside the program), and otherwise the
// command is refused. Asked only of a system file that is not the replacement,
// there to be read.
Backup BackupOfTheSystemHosts() {
  // Without a backup, whether a file that is not as shipped holds our marker
  // changes nothing: a large one is not searched.
  if (!vcl::FileExists(HostsBackupPath)) {
    return IsListAsShipped(SystemHostsPath) ? Backup::AlreadyKept : Backup::Make;
  }
  const ListKind kind = KindOfList(SystemHostsPath);
  if (kind == ListKind::AsShipped) {
    return Backup::AlreadyKept;
  }
  if (IsBlank(SystemHostsPath) || SameContent(SystemHostsPath, HostsBackupPath)) {
    return Backup::AlreadyKept;
  }
  if (kind == ListKind::NotOurs) {
    return Backup::Make;
  }
  return EveryLineIsIn(SystemHostsPath, ReplacementHostsPath) ? Backup::AlreadyKept
                                                              : Backup::Refused;
}

// Every question is asked before the first change, so a click refused on the
// way changes nothing. What was left under a set-aside name while the file
// itself is missing is put back first: that only restores.
const char* RemoveAdsHoldingTheLock() {
  RecoverInterruptedWrite(HostsBackupPath);
  RecoverInterruptedWrite(SystemHostsPath);
  if (SameFile(HostsBackupPath, SystemHostsPath)) {
    return BackupIsTheSystemFileMessage;
  }
  // Started in the etc folder, "hosts" is the system file itself: there is
  // nothing to install, and its write would only be refused.
  if (SameFile(ReplacementHostsPath, SystemHostsPath)) {
    return ReplacementIsTheSystemFileMessage;
  }
  KeepingPlan keeping;
  // A missing replacement must fail before the backup is touched: otherwise the
  // backup would be rewritten for nothing.
  { const vcl::TFileStream replacementReadable(ReplacementHostsPath, vcl::fmOpenRead); }
  // Already installed: nothing is written, so security software that asks at
  // every write of the hosts file does not ask again for nothing.
  if (SameContent(SystemHostsPath, ReplacementHostsPath)) {
    FlushDnsCacheBriefly();
    return "修改成功";
  }
  const Backup backup = BackupOfTheSystemHosts();
  if (backup == Backup::Refused) {
    return EditedListMessage;
  }
  const bool backupThere = vcl::FileExists(HostsBackupPath);
  const bool backUp = backup == Backup::Make;
  // A file may go for holding what another does only while that one holds it:
  // leftovers go first, when only a backup left as it is still will; the
  // backup set aside goes once hostsbak holds the hosts file's bytes.
  std::vector<std::string> unchanged;
  if (backupThere && !backUp) {
    unchanged.push_back(HostsBackupPath);
  }
  const auto backupLeftover = keeping.PlanLeftover(HostsBackupPath, unchanged);
  const auto hostsLeftover = keeping.PlanLeftover(SystemHostsPath, unchanged);
  SetAsideFate backupFate;
  if (backUp && backupThere) {
    backupFate = keeping.Plan(HostsBackupPath, HostsBackupPath, SystemHostsPath, {SystemHostsPath});
  }
  if (backUp) {
    DestinationIsWritable(HostsBackupPath);
    CheckStagedName(HostsBackupPath);
  }
  DestinationIsWritable(SystemHostsPath);
  CheckStagedName(SystemHostsPath);

  DisposeOfLeftover(HostsBackupPath, backupLeftover);
  DisposeOfLeftover(SystemHostsPath, hostsLeftover);
  if (backUp) {
    ReplaceWholeFile(SystemHostsPath, HostsBackupPath, backupFate);
  }
  // The hosts file replaced is never kept: it is the new backup, or the backup
  // rule found it holds nothing of the user's.
  ReplaceWholeFile(ReplacementHostsPath, SystemHostsPath);
  FlushDnsCacheBriefly();
  return "修改成功";
}

} // namespace

void RemoveAds(ShowMessageFunction showMessage) {
  RunHoldingTheLock(RemoveAdsHoldingTheLock, showMessage);
}

} // namespace hosts
