#pragma once
// The two commands behind the main window's buttons. Each reports through
// showMessage; a failed copy raises and ends the command where it failed.

#include <string>

namespace hosts {

using ShowMessageFunction = void (*)(const std::string& text);

// Keeps the system hosts file as the backup (unless it begins with our marker
// line, is exactly the backup, or is empty while a backup exists), then installs
// the file "hosts" of the current directory in its place; when the system file
// already holds exactly that file's bytes, writes nothing. Nothing changes when
// the files cannot be compared.
void RemoveAds(ShowMessageFunction showMessage);

// Copies the backup back over the system hosts file, unless that already holds
// exactly the backup's bytes.
void RestoreHosts(ShowMessageFunction showMessage);

} // namespace hosts
