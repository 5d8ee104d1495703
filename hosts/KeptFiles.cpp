#include "hosts/KeptFiles.h"

#include "hosts/ContentMatch.h"
#include "hosts/HostsPaths.h"
#include "hosts/ReplacementMarker.h"
#include "hosts/TextForm.h"
#include "vcl/SysUtils.h"

namespace hosts {

bool KeepEveryBackup(const std::string& /*setAsideName*/) {
  return true;
}

bool KeepUsersHostsFile(const std::string& setAsideName) {
  // One that cannot be read to tell (a scanner holding it) is kept: its
  // keeping then says why it cannot be.
  if (!CanBeCompared(setAsideName)) {
    return true;
  }
  return KindOfList(setAsideName) != ListKind::AsShipped && !IsBlank(setAsideName) &&
         !(vcl::FileExists(HostsBackupPath) && SameContent(setAsideName, HostsBackupPath));
}

} // namespace hosts
