// A real full disk under the etc folder (tests/full-disk.sh mounts a small one
// there): the replacement's install is cut short, and the user's hosts file
// still comes back.

#include "hosts/Commands.h"

#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

std::vector<std::string> shown;
void RecordMessage(const std::string& text) {
  shown.push_back(text);
}

TEST(FullDisk, AnInstallCutShortByAFullDiskLeavesTheOriginalRestorable) {
  ULARGE_INTEGER total{};
  ASSERT_TRUE(GetDiskFreeSpaceExA(SystemHostsGuard::EtcFolder().c_str(), nullptr, &total, nullptr));
  ASSERT_LE(total.QuadPart, 1024u * 1024u) << "the etc folder is not on the small disk";
  SystemHostsGuard systemHosts;
  ScratchFolder folder;
  const std::string original = PatternBytes(20000, 7);
  const std::string replacement = PatternBytes(240000, 8);
  const std::string filler = SystemHostsGuard::EtcFolder() + "\\filler";
  WriteBytes(SystemHostsGuard::Hosts(), original);
  WriteBytes(filler, PatternBytes(30 * 4096, 9));
  WriteBytes(folder.File("hosts"), replacement);
  const CurrentDirectoryScope in(folder.Path());

  // The backup fits; the replacement does not.
  EXPECT_THROW(hosts::RemoveAds(RecordMessage), vcl::EWriteError);
  const std::string cutShort = ReadBytes(SystemHostsGuard::Hosts());
  EXPECT_LT(cutShort.size(), replacement.size());
  EXPECT_EQ(cutShort, replacement.substr(0, cutShort.size()));
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), original);

  // Space is freed and the user tries again: the cut-short file is not the user's.
  ASSERT_TRUE(DeleteFileA(filler.c_str()));
  hosts::RemoveAds(RecordMessage);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), replacement);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), original);

  hosts::RestoreHosts(RecordMessage);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), original);
  EXPECT_EQ(shown, (std::vector<std::string>{"修改成功", "还原成功"}));
}

} // namespace
