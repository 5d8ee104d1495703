// Earlier backups, and a file of the user's a restore replaces, are kept under
// names of the program's own beside them, three at most, the newest first.

#include "hosts/Commands.h"

#include "hosts/DnsCache.h"
#include "hosts/EarlierCopies.h"
#include "hosts/ReplaceWholeFile.h"
#include "tests/Raised.h"
#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace testing_support;

namespace {

std::vector<std::string> shown;
void RecordMessage(const std::string& text) {
  shown.push_back(text);
}
bool NoFlush() noexcept {
  return true;
}

const std::string kList = ListOfOurs("0.0.0.0 atm.youku.com\r\n");

std::string Kept(const std::string& file, int generation) {
  return hosts::EarlierCopyName(file, generation);
}
std::optional<std::string> Content(const std::string& path) {
  return Exists(path) ? std::optional(ReadBytes(path)) : std::nullopt;
}
// What the earlier copies of a file hold, the newest first: three are kept,
// so the fourth place is always looked at too.
std::vector<std::optional<std::string>> KeptCopies(const std::string& file) {
  std::vector<std::optional<std::string>> copies;
  for (int generation = 1; generation <= 4; ++generation) {
    copies.push_back(Content(Kept(file, generation)));
  }
  return copies;
}

class EarlierCopies : public ::testing::Test {
protected:
  EarlierCopies() {
    shown.clear();
    WriteBytes(folder.File("hosts"), kList);
  }
  // The user's own hosts file, then remove-ads.
  void RemoveAdsOver(const std::string& usersFile) {
    WriteBytes(SystemHostsGuard::Hosts(), usersFile);
    const CurrentDirectoryScope in(folder.Path());
    hosts::RemoveAds(RecordMessage);
  }

  SystemHostsGuard systemHosts;
  ScratchFolder folder;
  DnsFlushOverride noFlush{NoFlush};
};

// Each click backs up another file of the user's: the backup it replaces is
// kept, the older ones move down, and the oldest goes past three.
struct GenerationsCase {
  const char* label;
  std::vector<std::string> usersFiles; // one remove-ads over each
  std::vector<std::optional<std::string>> kept;
  friend void PrintTo(const GenerationsCase& c, std::ostream* out) { *out << c.label; }
};

class KeptBackups : public EarlierCopies, public ::testing::WithParamInterface<GenerationsCase> {};

TEST_P(KeptBackups, AreMadeShiftedAndBounded) {
  for (const std::string& usersFile : GetParam().usersFiles) {
    RemoveAdsOver(usersFile);
  }

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), GetParam().usersFiles.back());
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kList);
  EXPECT_EQ(KeptCopies(SystemHostsGuard::Backup()), GetParam().kept);
  EXPECT_EQ(KeptCopies(SystemHostsGuard::Hosts()),
            std::vector<std::optional<std::string>>(4, std::nullopt));
  EXPECT_FALSE(Exists(hosts::SetAsideName(SystemHostsGuard::Backup())));
  EXPECT_EQ(shown, std::vector<std::string>(GetParam().usersFiles.size(), "修改成功"));
}

const std::nullopt_t kNone = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Clicks, KeptBackups,
    ::testing::Values(
        GenerationsCase{"TheFirstBackupKeepsNothing", {"A"}, {kNone, kNone, kNone, kNone}},
        GenerationsCase{"TheSecondKeepsTheFirst", {"A", "B"}, {"A", kNone, kNone, kNone}},
        GenerationsCase{"FourKeepThree", {"A", "B", "C", "D"}, {"C", "B", "A", kNone}},
        GenerationsCase{"FiveDropTheOldest", {"A", "B", "C", "D", "E"}, {"D", "C", "B", kNone}},
        // The same file of the user's backed up again is another backup.
        GenerationsCase{"AFileBackedUpAgain", {"A", "B", "A"}, {"B", "A", kNone, kNone}}),
    [](const auto& param) { return std::string(param.param.label); });

// The documented way back: an earlier copy copied over hostsbak. The backup it
// then replaces holds the newest copy's bytes, and is not kept twice.
TEST_F(EarlierCopies, ABackupHoldingTheNewestCopyIsNotKeptTwice) {
  RemoveAdsOver("A");
  RemoveAdsOver("B");
  WriteBytes(SystemHostsGuard::Backup(), ReadBytes(Kept(SystemHostsGuard::Backup(), 1)));

  RemoveAdsOver("C");

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "C");
  EXPECT_EQ(KeptCopies(SystemHostsGuard::Backup()),
            (std::vector<std::optional<std::string>>{"A", kNone, kNone, kNone}));
  EXPECT_FALSE(Exists(hosts::SetAsideName(SystemHostsGuard::Backup())));
}

// A restore replaces the hosts file: what it held is kept unless it holds
// nothing of the user's (a list of ours as shipped, a blank file, the backup).
struct RestoreCase {
  const char* label;
  std::string hostsBefore;
  bool kept;
  friend void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.label; }
};

class RestoreOver : public EarlierCopies, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreOver, KeepsWhatHoldsAnythingOfTheUsers) {
  WriteBytes(SystemHostsGuard::Backup(), "the original\r\n");
  WriteBytes(Kept(SystemHostsGuard::Hosts(), 1), "kept before\r\n");
  WriteBytes(SystemHostsGuard::Hosts(), GetParam().hostsBefore);

  hosts::RestoreHosts(RecordMessage);

  EXPECT_EQ(shown, std::vector<std::string>{"还原成功"});
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), "the original\r\n");
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "the original\r\n");
  const auto kept = KeptCopies(SystemHostsGuard::Hosts());
  if (GetParam().kept) {
    EXPECT_EQ(kept, (std::vector<std::optional<std::string>>{GetParam().hostsBefore,
                                                             "kept before\r\n", kNone, kNone}));
  } else {
    EXPECT_EQ(kept,
              (std::vector<std::optional<std::string>>{"kept before\r\n", kNone, kNone, kNone}));
  }
  EXPECT_EQ(KeptCopies(SystemHostsGuard::Backup()),
            std::vector<std::optional<std::string>>(4, std::nullopt));
  EXPECT_FALSE(Exists(hosts::SetAsideName(SystemHostsGuard::Hosts())));
}

INSTANTIATE_TEST_SUITE_P(
    Files, RestoreOver,
    ::testing::Values(RestoreCase{"TheUsersNewerFile", "127.0.0.1 localhost\r\n10.0.0.9 nas\r\n",
                                  true},
                      RestoreCase{"AnEditedListOfOurs", kList + "10.0.0.9 nas\r\n", true},
                      RestoreCase{"AListOfOursAsShipped", kList, false},
                      RestoreCase{"ABlankFile", "\xEF\xBB\xBF\r\n", false},
                      RestoreCase{"TheNewestKeptCopy", "kept before\r\n", false}),
    [](const auto& param) { return std::string(param.param.label); });

// The power goes between the swap and the keeping, at each of its renames:
// the backup it replaced waits under its set-aside name, whole, and the next
// click keeps it, filling the place left free without dropping an older copy.
struct PowerCut {};
int renamesBeforeTheCut = 0;
BOOL WINAPI MoveCutShort(LPCSTR from, LPCSTR to, DWORD flags) {
  if (std::string(to).find(".vexmora-") != std::string::npos &&
      std::string(to).find(".vexmora-old") == std::string::npos && renamesBeforeTheCut-- == 0) {
    throw PowerCut{};
  }
  return MoveFileExA(from, to, flags);
}

class CutBetweenTheSwapAndTheKeeping : public EarlierCopies,
                                       public ::testing::WithParamInterface<int> {};

TEST_P(CutBetweenTheSwapAndTheKeeping, LosesNeitherFile) {
  const std::string backup = SystemHostsGuard::Backup();
  WriteBytes(backup, "the original");
  WriteBytes(Kept(backup, 1), "G1");
  WriteBytes(Kept(backup, 2), "G2");
  WriteBytes(SystemHostsGuard::Hosts(), "the user's newer file");
  renamesBeforeTheCut = GetParam();
  {
    const FileCallsOverride calls(
        FileCallsWith([](vcl::FileCalls& c) { c.moveFileEx = MoveCutShort; }));
    const CurrentDirectoryScope in(folder.Path());
    EXPECT_THROW(hosts::RemoveAds(RecordMessage), PowerCut);
  }
  EXPECT_EQ(ReadBytes(backup), "the user's newer file");
  const std::string setAside = hosts::SetAsideName(backup);
  const bool stillAside = Exists(setAside);
  EXPECT_TRUE(stillAside || Content(Kept(backup, 1)) == "the original");

  const CurrentDirectoryScope in(folder.Path());
  hosts::RemoveAds(RecordMessage);

  EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kList);
  EXPECT_EQ(ReadBytes(backup), "the user's newer file");
  EXPECT_EQ(KeptCopies(backup),
            (std::vector<std::optional<std::string>>{"the original", "G1", "G2", kNone}));
  EXPECT_FALSE(Exists(setAside));
}

INSTANTIATE_TEST_SUITE_P(Renames, CutBetweenTheSwapAndTheKeeping, ::testing::Values(0, 1, 2),
                         [](const auto& param) {
                           return "AtRename" + std::to_string(param.param);
                         });

// A user's files under names like ours are never read nor touched.
TEST_F(EarlierCopies, UsersFilesUnderNamesLikeOursAreNeverTouched) {
  const std::vector<std::string> names = {"hosts.old", "hostsbak.1", "hostsbak.vexmora-4",
                                          "hosts.vexmora-0"};
  for (const std::string& name : names) {
    WriteBytes(SystemHostsGuard::EtcFolder() + "\\" + name, "the user's " + name);
  }
  for (const char* usersFile : {"A", "B", "C", "D", "E"}) {
    RemoveAdsOver(usersFile);
  }
  WriteBytes(SystemHostsGuard::Hosts(), "F");
  hosts::RestoreHosts(RecordMessage);

  for (const std::string& name : names) {
    const std::string path = SystemHostsGuard::EtcFolder() + "\\" + name;
    EXPECT_EQ(Content(path), "the user's " + name);
    RemovePath(path);
  }
}

} // namespace
