#pragma once
// Where the three files live. The two system locations are fixed text on
// purpose: the program never asks where Windows is installed.

namespace hosts {

inline constexpr char SystemHostsPath[] = "C:\\Windows\\System32\\drivers\\etc\\hosts";
inline constexpr char HostsBackupPath[] = "C:\\Windows\\System32\\drivers\\etc\\hostsbak";
// Relative: resolved against the current directory the program was started in.
inline constexpr char ReplacementHostsPath[] = "hosts";

} // namespace hosts
