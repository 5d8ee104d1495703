#pragma once
// Two copies of the program can run at once: an impatient double-click on a
// program that asks for elevation opens two windows. Their commands must never
// interleave, or both may decide to back up and the second would back up the
// list the first has just installed.

#include "vcl/Handles.h"

#include <string>

namespace hosts {

// Held by a command from its first look at a file to its last write: a
// machine-wide named mutex, waited for as long as another copy's command runs
// (a command is short and shows its box only after letting go). A copy that
// ended while holding it leaves it to the next, which then runs on what is on
// the disk. Raises EOSError when the mutex cannot be made or waited for.
class CommandLock {
public:
  CommandLock();
  ~CommandLock();
  CommandLock(const CommandLock&) = delete;
  CommandLock& operator=(const CommandLock&) = delete;

private:
  vcl::KernelHandle mutex_;
};

// Runs a command holding the lock, then shows what it says once the lock is
// let go: a box waits for its reader, who must not keep the other copy waiting.
void RunHoldingTheLock(const char* (*command)(), void (*showMessage)(const std::string& text));

// Its name, in the global namespace: the hosts file is the whole machine's.
inline constexpr char CommandLockName[] = "Global\\Vexmora.HostsFileCommands";

} // namespace hosts
