// The real DNS cache flush, as the commands make it after a change.

#include "hosts/DnsCache.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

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

} // namespace
