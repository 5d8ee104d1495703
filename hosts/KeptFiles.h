#pragma once
// Which replaced files are kept as earlier copies (EarlierCopies.h).

#include <string>

namespace hosts {

// Every backup a command replaces: it was the user's original once, or taken
// for theirs.
bool KeepEveryBackup(const std::string& setAsideName);

// A hosts file that holds anything of the user's: not a list of ours as
// shipped, not blank, not exactly the backup; or one that cannot be read to
// tell. Raises as the comparisons do.
bool KeepUsersHostsFile(const std::string& setAsideName);

} // namespace hosts
