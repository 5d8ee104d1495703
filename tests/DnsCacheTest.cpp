// The real DNS cache flush, as the commands make it after a change.

#include "commands/DnsCache.h"

#include "commands/Commands.h"
#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "vcl/Handles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH];
  return std::string(path, GetModuleFileNameA(module, path, MAX_PATH));
}

std::string SystemDirectory() {
  char path[MAX_PATH];
  return std::string(path, GetSystemDirectoryA(path, MAX_PATH));
}

TEST(DnsCache, FlushIsFoundInSystem32AndLoadedOnlyForTheCall) {
  EXPECT_EQ(GetModuleHandleA("dnsapi.dll"), nullptr) << "loaded before it was needed";
  {
    const hosts::DnsApi dnsapi;
    ASSERT_TRUE(dnsapi.Available());
    const std::string expected = SystemDirectory() + "\\dnsapi.dll";
    EXPECT_EQ(lstrcmpiA(ModulePath(dnsapi.Module()).c_str(), expected.c_str()), 0)
        << ModulePath(dnsapi.Module());
  }
  EXPECT_EQ(GetModuleHandleA("dnsapi.dll"), nullptr) << "still loaded after the lookup";

  const bool flushed = hosts::FlushDnsResolverCache();

  EXPECT_EQ(GetModuleHandleA("dnsapi.dll"), nullptr) << "still loaded after the flush";
  // Wine 8's DnsFlushResolverCache is a stub that returns no value: what the
  // call "answers" there is whatever its last call left in the return register.
  if (!testing_support::RunningUnderWine()) {
    EXPECT_TRUE(flushed);
  }
}

// Counts calls of the real DnsFlushResolverCache. For its lifetime the System32
// dnsapi.dll stays loaded, and the function's first bytes jump to a counter
// that answers TRUE; so whoever loads the library meanwhile and calls the
// function, as the commands do, is counted. Wine's stub cannot say whether it
// was called, and on Windows the real flush would say nothing either.
class FlushCounter {
public:
  FlushCounter() : library_(LoadLibraryA((SystemDirectory() + "\\dnsapi.dll").c_str())) {
    target_ = !library_.Valid() ? nullptr
                                : reinterpret_cast<unsigned char*>(reinterpret_cast<void*>(
                                      GetProcAddress(library_.Get(), "DnsFlushResolverCache")));
    if (target_ == nullptr) {
      return;
    }
    calls = 0;
    const std::vector<unsigned char> jump = JumpToCounter();
    saved_.assign(target_, target_ + jump.size());
    Write(jump);
  }
  ~FlushCounter() {
    if (target_ != nullptr) {
      Write(saved_); // before the library is let go
    }
  }
  bool Ready() const { return target_ != nullptr; }

  static inline volatile LONG calls = 0;

private:
  static BOOL WINAPI Counted() {
    InterlockedIncrement(&calls);
    return TRUE;
  }
  // mov eax/rax, Counted; jmp eax/rax
  static std::vector<unsigned char> JumpToCounter() {
    const auto address = reinterpret_cast<std::uintptr_t>(&Counted);
    std::vector<unsigned char> code;
    if (sizeof address == 8) {
      code.push_back(0x48);
    }
    code.push_back(0xB8);
    for (std::size_t i = 0; i < sizeof address; ++i) {
      code.push_back(static_cast<unsigned char>(address >> (8 * i)));
    }
    code.insert(code.end(), {0xFF, 0xE0});
    return code;
  }
  void Write(const std::vector<unsigned char>& bytes) {
    DWORD previous = 0;
    VirtualProtect(target_, bytes.size(), PAGE_EXECUTE_READWRITE, &previous);
    std::memcpy(target_, bytes.data(), bytes.size());
    VirtualProtect(target_, bytes.size(), previous, &previous);
    FlushInstructionCache(GetCurrentProcess(), target_, bytes.size());
  }

  vcl::LibraryHandle library_;
  unsigned char* target_ = nullptr;
  std::vector<unsigned char> saved_;
};

TEST(DnsCache, FlushCallsTheSystemsFunctionAndPassesItsAnswerOn) {
  const FlushCounter counter;
  ASSERT_TRUE(counter.Ready());

  EXPECT_TRUE(hosts::FlushDnsResolverCache());

  EXPECT_EQ(FlushCounter::calls, 1);
}

void NoBox(const std::string&) {}

struct CommandCase {
  const char* label;
  void (*command)(hosts::ShowMessageFunction);
  friend void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.label; }
};

class CommandsFlushTheSystemsCache : public ::testing::TestWithParam<CommandCase> {};

// With the flush the program really uses, not a stand-in.
TEST_P(CommandsFlushTheSystemsCache, OnceAfterTheChange) {
  using namespace testing_support;
  const SystemHostsGuard systemHosts;
  const ScratchFolder folder;
  WriteBytes(SystemHostsGuard::Hosts(), "127.0.0.1 localhost\r\n");
  WriteBytes(SystemHostsGuard::Backup(), "127.0.0.1 localhost\r\n10.0.0.8 intranet\r\n");
  WriteBytes(folder.File("hosts"), "0.0.0.0 atm.youku.com\r\n");
  const CurrentDirectoryScope in(folder.Path());
  ASSERT_EQ(hosts::CurrentDnsCacheFlush(), &hosts::FlushDnsResolverCache);
  const FlushCounter counter;
  ASSERT_TRUE(counter.Ready());

  GetParam().command(NoBox);

  EXPECT_EQ(FlushCounter::calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandsFlushTheSystemsCache,
                         ::testing::Values(CommandCase{"RemoveAds", hosts::RemoveAds},
                                           CommandCase{"Restore", hosts::RestoreHosts}),
                         [](const auto& param) { return std::string(param.param.label); });

} // namespace
