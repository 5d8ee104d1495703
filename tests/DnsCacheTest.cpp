// The real DNS cache flush, as the commands make it after a change.

#include "hosts/DnsCache.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(DnsCache, FlushIsFoundInSystem32AndLeavesNothingLoaded) {
  EXPECT_EQ(GetModuleHandleA("dnsapi.dll"), nullptr) << "loaded before it was needed";

  EXPECT_TRUE(hosts::FlushDnsResolverCache());

  EXPECT_EQ(GetModuleHandleA("dnsapi.dll"), nullptr) << "still loaded after the flush";
}

} // namespace
