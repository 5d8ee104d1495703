#pragma once
// Two copies of the program can run at once: an impatient double-click on a
// program that asks for elevation opens two windows. Their commands must never
// interleave, or both may decide to back up and the second would back up the
// list the first has just installed.

#include "vcl/Handles.h"

#include <windows.h>

#include <string>

namespace hosts {

// Held by a command from its first look at a file to its last write: a
// machine-wide named mutex. A copy that ended while holding it leaves it to
// the next, which then runs on what is on the disk.
class CommandLock {
public:
  // Raises EOSError when the mutex cannot be made for another reason than
  // another program holding its name (Outcome::NameTaken).
  CommandLock();
  ~CommandLock();
  CommandLock(const CommandLock&) = delete;
  CommandLock& operator=(const CommandLock&) = delete;

  enum class Outcome { Taken, OtherCopyBusy, ProgramEnding, NameTaken };
  // Waits for the other copy at most CommandLockWaitMs, handling the thread's
  // messages meanwhile so that the window keeps answering. Raises EOSError
  // when the mutex cannot be waited for.
  Outcome Take();

private:
  vcl::KernelHandle mutex_;
  bool held_ = false;
};

// Runs a command holding the lock, then shows what it says once the lock is
// let go: a box waits for its reader, who must not keep the other copy waiting.
// The command runs on a thread of its own while the window keeps answering,
// disabled (vcl/WhileAnswering.h). When the other copy keeps the lock past the
// wait, says OtherCopyBusyMessage and runs nothing; when another program holds
// the lock's name, says LockNameTakenMessage and runs nothing. A command asked
// for while this thread waits for the lock or for a command (a click on the
// window that keeps answering) is not run at all; one closed meanwhile ends
// without a box.
void RunHoldingTheLock(const char* (*command)(), void (*showMessage)(const std::string& text));

// Its name, in the global namespace: the hosts file is the whole machine's.
inline constexpr char CommandLockName[] = "Global\\Vexmora.HostsFileCommands";

// A command holds the lock for about a second at most (its sharing retries, a
// second for each file at worst, and half a second for the DNS flush), a few
// seconds under load or over a hosts file of many megabytes: one that holds it
// for ten is stuck.
inline constexpr DWORD CommandLockWaitMs = 10000;

// What the window says when the lock's name is held by another program in a
// way that refuses us (an object of its own under that name, or a mutex whose
// security lets no one else use it): no copy of ours makes it so.
inline constexpr char LockNameTakenMessage[] =
    "另一个程序占用了 Vexmora 用来防止两个窗口同时修改 hosts 文件的锁"
    "（Global\\Vexmora.HostsFileCommands），所以这次没有做任何改动。\n\n"
    "请关闭占用它的程序（或重新启动电脑）后再试。";

// What the window says when the other copy holds the lock past the wait.
inline constexpr char OtherCopyBusyMessage[] =
    "另一个 Vexmora 窗口正在修改 hosts 文件，所以这次没有做任何改动。\n\n"
    "请等它完成后再试。";

} // namespace hosts
