#pragma once
// What a command keeps of the files it replaces is decided before its first
// change, from what the files hold then, so that a click refused on the way
// changes nothing, and the earlier copies (EarlierCopies.h) hold what they are
// for: files of the user's that would otherwise be gone.
//
// A replaced file is kept unless it holds nothing to lose: a system hosts file
// that is a list of ours as shipped, or blank; one whose bytes hosts or
// hostsbak still holds after the command; or one every line of which is in the
// file that replaces it (EveryLineIsIn.h). One whose bytes an earlier copy of the
// same file holds is not kept twice: that copy becomes the newest instead, so
// a file goes only after three later different ones were kept.

#include "files/EarlierCopies.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hosts {

class KeepingPlan {
public:
  // Looks at the names of ours beside the system hosts file and the backup:
  // anything but a regular file under a set-aside or earlier copy's name, or a
  // folder under a staged name, is refused here with EFCreateError naming it.
  KeepingPlan();

  // What becomes of the bytes now under contentName, once set aside from
  // fileName (SystemHostsPath or HostsBackupPath) by a swap that puts the bytes
  // now under replacedByName in their place. heldAfter names the files whose
  // bytes hosts and hostsbak hold from that swap on, whatever comes after it.
  // Raises EFOpenError or EReadError naming a file that cannot be read to tell,
  // and EFCreateError naming an earlier copy the keeping would move or drop
  // that could not be moved or removed now.
  SetAsideFate Plan(const std::string& fileName, const std::string& contentName,
                    const std::string& replacedByName, const std::vector<std::string>& heldAfter);

  // The same for what an earlier swap left under fileName's set-aside name, if
  // anything, with fileName there (which replaced it), before the command
  // changes anything: also refused, naming it, when it could not be moved
  // (kept) or removed (dropped) now.
  std::optional<SetAsideFate> PlanLeftover(const std::string& fileName,
                                           const std::vector<std::string>& heldAfter);

private:
  // The earlier copies of each file as they will be, each named by where its
  // bytes are now; [0] is unused.
  using Copies = std::array<std::optional<std::string>, EarlierCopiesKept + 1>;
  std::map<std::string, Copies> copies_;
};

// Carries out a leftover's planned fate.
void DisposeOfLeftover(const std::string& fileName, const std::optional<SetAsideFate>& fate);

} // namespace hosts
