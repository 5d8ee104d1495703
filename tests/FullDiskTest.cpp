// A real full disk under the etc folder (tests/full-disk.sh mounts a small one
// there): a command whose new hosts file does not fit leaves the hosts file
// byte for byte as it was, and the user's file still comes back.

#include "commands/Commands.h"

#include "files/ReplaceWholeFile.h"
#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

std::vector<std::string> shown;
void RecordMessage(const std::string& text) {
  shown.push_back(text);
}

class FullDisk : public ::testing::Test {
protected:
  FullDisk() {
    shown.clear();
    ULARGE_INTEGER total{};
    EXPECT_TRUE(
        GetDiskFreeSpaceExA(SystemHostsGuard::EtcFolder().c_str(), nullptr, &total, nullptr));
    EXPECT_LE(total.QuadPart, 1024u * 1024u) << "the etc folder is not on the small disk";
  }
  ~FullDisk() override { DeleteFileA(Filler().c_str()); }

  static std::string Filler() { return SystemHostsGuard::EtcFolder() + "\\filler"; }
  static void Report(const char* what) {
    ULARGE_INTEGER free{};
    GetDiskFreeSpaceExA(SystemHostsGuard::EtcFolder().c_str(), &free, nullptr, nullptr);
    std::cout << what << ": hosts " << ReadBytes(SystemHostsGuard::Hosts()).size()
              << " bytes, hostsbak "
              << (Exists(SystemHostsGuard::Backup())
                      ? std::to_string(ReadBytes(SystemHostsGuard::Backup()).size()) + " bytes"
                      : std::string("missing"))
              << ", " << free.QuadPart << " bytes free\n";
  }

  SystemHostsGuard systemHosts;
  ScratchFolder folder;
};

TEST_F(FullDisk, RemoveAdsCutShortLeavesTheHostsFileAsItWas) {
  const std::string original = PatternBytes(20000, 7);
  const std::string replacement = PatternBytes(240000, 8);
  WriteBytes(SystemHostsGuard::Hosts(), original);
  WriteBytes(Filler(), PatternBytes(30 * 4096, 9));
  WriteBytes(folder.File("hosts"), replacement);
  const CurrentDirectoryScope in(folder.Path());

  // The backup fits; the replacement does not.
  EXPECT_THROW(hosts::RemoveAds(RecordMessage), vcl::EWriteError);
  Report("after remove-ads on a full disk");
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), original);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), original);
  EXPECT_FALSE(Exists(hosts::StagedName(SystemHostsGuard::Hosts())));

  // Space is freed and the user tries again, then restores.
  ASSERT_TRUE(DeleteFileA(Filler().c_str()));
  hosts::RemoveAds(RecordMessage);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), replacement);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), original);
  hosts::RestoreHosts(RecordMessage);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), original);
  EXPECT_EQ(shown, (std::vector<std::string>{"修改成功", "还原成功"}));
}

TEST_F(FullDisk, RestoreCutShortLeavesTheHostsFileAsItWas) {
  const std::string installed = PatternBytes(40000, 10);
  const std::string backup = PatternBytes(150000, 11);
  WriteBytes(SystemHostsGuard::Hosts(), installed);
  WriteBytes(SystemHostsGuard::Backup(), backup);

  // The backup's copy beside the hosts file does not fit.
  EXPECT_THROW(hosts::RestoreHosts(RecordMessage), vcl::EWriteError);
  Report("after restore on a full disk");
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), installed);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), backup);
  EXPECT_FALSE(Exists(hosts::StagedName(SystemHostsGuard::Hosts())));

  // With room again, the restore goes through.
  WriteBytes(SystemHostsGuard::Hosts(), "");
  hosts::RestoreHosts(RecordMessage);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), backup);
  EXPECT_EQ(shown, std::vector<std::string>{"还原成功"});
}

} // namespace
