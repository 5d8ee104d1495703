// Two copies of the program share one lock on the hosts files: a command waits
// for the other copy's, with its window answering, for a bounded time; a box
// never keeps the lock; and a copy that ended holding it leaves it to the next.
// The other copy is played by threads holding the real named mutex.

#include "commands/CommandLock.h"
#include "commands/Commands.h"

#include "commands/DnsCache.h"
#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"
#include "vcl/Handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

using namespace testing_support;

namespace {

std::mutex saidLock;
std::vector<std::string> said;
void Record(const std::string& text) {
  const std::lock_guard<std::mutex> lock(saidLock);
  said.push_back(text);
}
const std::string kOriginal = "127.0.0.1 localhost\r\n10.0.0.8 intranet\r\n";
const std::string kList = ListOfOurs("0.0.0.0 atm.youku.com\r\n");

vcl::KernelHandle Event() {
  return vcl::KernelHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr));
}

class TwoCopies : public ::testing::Test {
protected:
  TwoCopies() {
    said.clear();
    WriteBytes(SystemHostsGuard::Hosts(), kOriginal);
    WriteBytes(folder.File("hosts"), kList);
  }
  SystemHostsGuard systemHosts;
  ScratchFolder folder;
  DnsFlushOverride noFlush{NoFlush};
};

// The other copy: takes the lock, says so, and holds it until told to let go.
vcl::KernelHandle otherHolds;
vcl::KernelHandle otherLetsGo;
DWORD WINAPI HoldTheLock(void*) {
  const vcl::KernelHandle mutex(CreateMutexA(nullptr, TRUE, hosts::CommandLockName));
  SetEvent(otherHolds.Get());
  WaitForSingleObject(otherLetsGo.Get(), 30000); // a stuck copy, for 30 s
  ReleaseMutex(mutex.Get());
  return 0;
}

// The window of the waiting copy: it answers what is sent to it, and a click
// on a button (WM_APP) runs remove-ads again.
std::atomic<int> answered{0};
std::atomic<int> clicksWhileWaiting{0};
constexpr UINT kAreYouThere = WM_USER + 1;
// A request to end the program (the window closed, the session ending): the
// window asks its thread to quit, as the main form does.
constexpr UINT kEndTheProgram = WM_USER + 2;
vcl::KernelHandle askedToEnd;
LRESULT CALLBACK WaitingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message == kAreYouThere) {
    ++answered;
    return 1;
  }
  if (message == kEndTheProgram) {
    PostQuitMessage(0);
    SetEvent(askedToEnd.Get());
    return 0;
  }
  if (message == WM_APP) {
    ++clicksWhileWaiting;
    try {
      hosts::RemoveAds(Record);
    } catch (...) {
      Record("(raised)");
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Sends to the window from another thread, as Windows and a person's clicks do,
// until told to stop; notes every message not answered within five seconds,
// the time after which Windows itself calls a window hung (IsHungAppWindow).
// Under emulation, beside the other width's tests, two seconds were once
// missed while the window answered every other probe.
struct Prober {
  HWND window;
  vcl::KernelHandle stop;
  std::atomic<int> unanswered{0};
};
DWORD WINAPI Probe(void* data) {
  auto& prober = *static_cast<Prober*>(data);
  PostMessageA(prober.window, WM_APP, 0, 0);
  while (WaitForSingleObject(prober.stop.Get(), 200) == WAIT_TIMEOUT) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(prober.window, kAreYouThere, 0, 0, SMTO_NORMAL, 5000, &result)) {
      ++prober.unanswered;
    }
  }
  return 0;
}

// The waiting copy's window, nothing answered or clicked yet. Message-only: it
// needs no display, and takes its messages as any window.
vcl::WindowHandle WindowThatAnswers() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WaitingWindow;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "VexmoraLockTestWindow";
  RegisterClassA(&windowClass);
  answered = 0;
  clicksWhileWaiting = 0;
  return vcl::WindowHandle(CreateWindowA("VexmoraLockTestWindow", "waiting", 0, 0, 0, 0, 0,
                                         HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr),
                                         nullptr));
}

// Lets the other copy go however the test ends.
struct LetGo {
  ~LetGo() { SetEvent(otherLetsGo.Get()); }
};

TEST_F(TwoCopies, AnotherHoldingTheLockPastTheWaitIsSaidWithTheWindowAnswering) {
  otherHolds = Event();
  otherLetsGo = Event();
  const vcl::KernelHandle other(CreateThread(nullptr, 0, HoldTheLock, nullptr, 0, nullptr));
  const LetGo letGo;
  ASSERT_EQ(WaitForSingleObject(otherHolds.Get(), 60000), WAIT_OBJECT_0);

  const vcl::WindowHandle window = WindowThatAnswers();
  ASSERT_NE(window.Get(), nullptr);
  Prober prober{window.Get(), Event()};
  const vcl::KernelHandle probe(CreateThread(nullptr, 0, Probe, &prober, 0, nullptr));
  const CurrentDirectoryScope in(folder.Path());

  const auto start = std::chrono::steady_clock::now();
  hosts::RemoveAds(Record);
  const auto waited = std::chrono::steady_clock::now() - start;
  SetEvent(prober.stop.Get());
  WaitForSingleObject(probe.Get(), 60000);

  EXPECT_EQ(said, std::vector<std::string>{kOtherCopyBusyMessage});
  EXPECT_GE(waited, std::chrono::milliseconds(hosts::CommandLockWaitMs - 100));
  EXPECT_LT(waited, std::chrono::milliseconds(hosts::CommandLockWaitMs + 20000));
  EXPECT_GE(answered.load(), 10) << "the window did not answer while it waited";
  EXPECT_EQ(prober.unanswered.load(), 0);
  EXPECT_EQ(clicksWhileWaiting.load(), 1) << "the second click never came";
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_FALSE(Exists(SystemHostsGuard::Backup()));

  SetEvent(otherLetsGo.Get());
  ASSERT_EQ(WaitForSingleObject(other.Get(), 60000), WAIT_OBJECT_0);
  said.clear();
  hosts::RemoveAds(Record);
  EXPECT_EQ(said, std::vector<std::string>{"修改成功"});
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kList);
}

// A command over a hosts file of many megabytes takes seconds: played here by
// its first open of a file, which waits until the window has answered ten
// times. Meanwhile the window answers, and a second click runs nothing.
BOOL WINAPI ReadWhileTheWindowAnswers(HANDLE file, void* buffer, DWORD count, DWORD* done,
                                      OVERLAPPED* overlapped) {
  for (int waited = 0; answered.load() < 10 && waited < 30000; waited += 20) {
    Sleep(20);
  }
  return ReadFile(file, buffer, count, done, overlapped);
}

TEST_F(TwoCopies, ALongCommandLeavesTheWindowAnsweringAndTakesNoSecondClick) {
  const vcl::WindowHandle window = WindowThatAnswers();
  ASSERT_NE(window.Get(), nullptr);
  Prober prober{window.Get(), Event()};
  const vcl::KernelHandle probe(CreateThread(nullptr, 0, Probe, &prober, 0, nullptr));
  const CurrentDirectoryScope in(folder.Path());
  {
    const FileCallsOverride slow(
        FileCallsWith([](vcl::FileCalls& calls) { calls.readFile = ReadWhileTheWindowAnswers; }));
    hosts::RemoveAds(Record);
  }
  SetEvent(prober.stop.Get());
  WaitForSingleObject(probe.Get(), 60000);

  EXPECT_GE(answered.load(), 10) << "the window did not answer while the command worked";
  EXPECT_EQ(prober.unanswered.load(), 0);
  EXPECT_EQ(clicksWhileWaiting.load(), 1) << "the second click never came";
  EXPECT_EQ(said, std::vector<std::string>{"修改成功"}) << "a second command ran";
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kList);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
}

// Asked to end while a command runs, the window thread still waits for the
// command to finish whole: the request comes while the command reads its
// first file, which goes on for a while after it.
HWND endingWindow = nullptr;
BOOL WINAPI ReadAfterTheRequestToEnd(HANDLE file, void* buffer, DWORD count, DWORD* done,
                                     OVERLAPPED* overlapped) {
  if (askedToEnd.Valid() && WaitForSingleObject(askedToEnd.Get(), 0) == WAIT_TIMEOUT) {
    PostMessageA(endingWindow, kEndTheProgram, 0, 0);
    WaitForSingleObject(askedToEnd.Get(), 30000);
    Sleep(500); // the rest of a long command, begun before the request
  }
  return ReadFile(file, buffer, count, done, overlapped);
}

TEST_F(TwoCopies, ARequestToEndTheProgramWaitsForTheCommandToFinishWhole) {
  const vcl::WindowHandle window = WindowThatAnswers();
  ASSERT_NE(window.Get(), nullptr);
  endingWindow = window.Get();
  askedToEnd = Event();
  const CurrentDirectoryScope in(folder.Path());
  {
    const FileCallsOverride slow(
        FileCallsWith([](vcl::FileCalls& calls) { calls.readFile = ReadAfterTheRequestToEnd; }));
    hosts::RemoveAds(Record);
  }
  // Back here, the command is done: the files are as it left them.
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kList);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
  EXPECT_EQ(WaitForSingleObject(askedToEnd.Get(), 0), WAIT_OBJECT_0) << "the request never came";
  EXPECT_TRUE(said.empty()) << "a box while the program ends";
  // Should the command still be at work, the case ends only once it is done.
  for (int waited = 0; ReadBytes(SystemHostsGuard::Hosts()) != kList && waited < 30000;
       waited += 100) {
    Sleep(100);
  }
  // The request is this thread's to keep: the next case starts without it.
  MSG quit;
  while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  askedToEnd.Reset();
}

// A copy that ended mid-command left the lock abandoned: the next command takes
// it over, and the one after that does not wait. The thread ends holding the
// lock without releasing it; its handle stays open, as the ended copy's stays
// until its process is gone, and is closed when the test ends: left open, it
// would keep the lock's name in this process for every later test.
DWORD WINAPI TakeTheLockAndEnd(void* handle) {
  *static_cast<HANDLE*>(handle) = CreateMutexA(nullptr, TRUE, hosts::CommandLockName);
  return 0;
}

struct Command {
  void (*run)(hosts::ShowMessageFunction);
  std::string folder;
};
DWORD WINAPI RunCommand(void* data) {
  const auto& command = *static_cast<Command*>(data);
  const CurrentDirectoryScope in(command.folder);
  try {
    command.run(Record);
  } catch (const vcl::Exception& error) {
    Record("raised: " + error.Message());
  }
  return 0;
}

TEST_F(TwoCopies, AnAbandonedLockPassesToTheNextCommand) {
  HANDLE leftByTheEndedCopy = nullptr;
  const vcl::KernelHandle ended(
      CreateThread(nullptr, 0, TakeTheLockAndEnd, &leftByTheEndedCopy, 0, nullptr));
  ASSERT_EQ(WaitForSingleObject(ended.Get(), 60000), WAIT_OBJECT_0);
  const vcl::KernelHandle abandoned(leftByTheEndedCopy);
  ASSERT_TRUE(abandoned.Valid());

  for (const auto run : {hosts::RemoveAds, hosts::RestoreHosts}) {
    Command command{run, folder.Path()};
    const vcl::KernelHandle thread(CreateThread(nullptr, 0, RunCommand, &command, 0, nullptr));
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 30000), WAIT_OBJECT_0) << "the command hangs";
  }

  EXPECT_EQ(said, (std::vector<std::string>{"修改成功", "还原成功"}));
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
}

// The first command's box stays open until its reader closes it; meanwhile the
// other copy's command runs to completion.
vcl::KernelHandle firstBoxShown;
vcl::KernelHandle secondDone;
bool secondRanWhileTheBoxWasOpen = false;
void BoxWaitingForItsReader(const std::string& text) {
  Record("first: " + text);
  SetEvent(firstBoxShown.Get());
  secondRanWhileTheBoxWasOpen = WaitForSingleObject(secondDone.Get(), 60000) == WAIT_OBJECT_0;
}
DWORD WINAPI FirstCopy(void* data) {
  const CurrentDirectoryScope in(*static_cast<std::string*>(data));
  hosts::RemoveAds(BoxWaitingForItsReader);
  return 0;
}

TEST_F(TwoCopies, ABoxOpenInOneNeverKeepsTheOtherWaiting) {
  firstBoxShown = Event();
  secondDone = Event();
  secondRanWhileTheBoxWasOpen = false;
  std::string where = folder.Path();
  const vcl::KernelHandle first(CreateThread(nullptr, 0, FirstCopy, &where, 0, nullptr));
  ASSERT_EQ(WaitForSingleObject(firstBoxShown.Get(), 60000), WAIT_OBJECT_0);

  Command second{hosts::RestoreHosts, folder.Path()};
  const vcl::KernelHandle thread(CreateThread(nullptr, 0, RunCommand, &second, 0, nullptr));
  ASSERT_EQ(WaitForSingleObject(thread.Get(), 60000), WAIT_OBJECT_0);
  SetEvent(secondDone.Get());
  ASSERT_EQ(WaitForSingleObject(first.Get(), 60000), WAIT_OBJECT_0);

  EXPECT_EQ(said, (std::vector<std::string>{"first: 修改成功", "还原成功"}));
  EXPECT_TRUE(secondRanWhileTheBoxWasOpen);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
}

} // namespace

// Another program holds the lock's name so that we cannot use it: an object of
// another kind under it, or a mutex whose security lets no one else in. The box
// says what is in the way, and nothing runs.
enum class NameTakenBy { AnEvent, ALockedMutex };

class LockNameTaken : public TwoCopies, public ::testing::WithParamInterface<NameTakenBy> {};

TEST_P(LockNameTaken, IsSaidAndChangesNothing) {
  vcl::KernelHandle taken;
  if (GetParam() == NameTakenBy::AnEvent) {
    taken = vcl::KernelHandle(CreateEventA(nullptr, TRUE, FALSE, hosts::CommandLockName));
  } else {
    // Everyone denied everything: only the owner may read and change the
    // security itself.
    SECURITY_DESCRIPTOR denyingAll{};
    ASSERT_TRUE(InitializeSecurityDescriptor(&denyingAll, SECURITY_DESCRIPTOR_REVISION));
    ACL emptyList{};
    ASSERT_TRUE(InitializeAcl(&emptyList, sizeof emptyList, ACL_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&denyingAll, TRUE, &emptyList, FALSE));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &denyingAll, FALSE};
    taken = vcl::KernelHandle(CreateMutexA(&attributes, FALSE, hosts::CommandLockName));
    ASSERT_TRUE(taken.Valid());
    const vcl::KernelHandle again(CreateMutexA(nullptr, FALSE, hosts::CommandLockName));
    if (again.Valid()) {
      GTEST_SKIP() << "this system lets a mutex be opened whatever its security says";
    }
  }
  ASSERT_TRUE(taken.Valid());

  {
    const CurrentDirectoryScope in(folder.Path());
    hosts::RemoveAds(Record);
  }

  EXPECT_EQ(said, std::vector<std::string>{
                      "另一个程序占用了 Vexmora 用来防止两个窗口同时修改 hosts 文件的锁"
                      "（Global\\Vexmora.HostsFileCommands），所以这次没有做任何改动。\n\n"
                      "请关闭占用它的程序（或重新启动电脑）后再试。"});
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_FALSE(Exists(SystemHostsGuard::Backup()));
}

INSTANTIATE_TEST_SUITE_P(Ways, LockNameTaken,
                         ::testing::Values(NameTakenBy::AnEvent, NameTakenBy::ALockedMutex),
                         [](const auto& param) {
                           return param.param == NameTakenBy::AnEvent ? "AnEventOfTheSameName"
                                                                      : "AMutexDenyingEveryone";
                         });
