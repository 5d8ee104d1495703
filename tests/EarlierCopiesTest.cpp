// Earlier backups, and a file of the user's a restore replaces, are kept under
// names of the program's own beside them, three at most, the newest first.

#include "commands/Commands.h"

#include "commands/DnsCache.h"
#include "files/EarlierCopies.h"
#include "files/ReplaceWholeFile.h"
#include "tests/Raised.h"
#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"
#include "vcl/Handles.h"
#include "vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

using namespace testing_support;

namespace {

std::vector<std::string> shown;
void RecordMessage(const std::string& text) {
  shown.push_back(text);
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

// A leftover of the hosts file holding what the click is to install goes only
// once the hosts file holds it: kept first, as any other, it outlasts a click
// cut short before the install.
HANDLE WINAPI InstallCutShort(LPCSTR name, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE from) {
  if (lstrcmpiA(name, hosts::StagedName(SystemHostsGuard::Hosts()).c_str()) == 0) {
    throw PowerCut{};
  }
  return CreateFileA(name, access, share, security, disposition, flags, from);
}

TEST_F(EarlierCopies, ALeftoverHoldingTheListToInstallOutlastsAClickCutShortBeforeTheInstall) {
  const std::string made = "0.0.0.0 ads.example # the user's own list\r\n";
  WriteBytes(folder.File("hosts"), made);
  WriteBytes(SystemHostsGuard::Backup(), "the original\r\n");
  WriteBytes(hosts::SetAsideName(SystemHostsGuard::Hosts()), made);
  WriteBytes(SystemHostsGuard::Hosts(), "the user's newer file\r\n");
  {
    const FileCallsOverride calls(
        FileCallsWith([](vcl::FileCalls& c) { c.createFile = InstallCutShort; }));
    const CurrentDirectoryScope in(folder.Path());
    EXPECT_THROW(hosts::RemoveAds(RecordMessage), PowerCut);
  }
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), "the user's newer file\r\n");
  const std::string setAside = hosts::SetAsideName(SystemHostsGuard::Hosts());
  EXPECT_TRUE(Content(setAside) == made || Content(Kept(SystemHostsGuard::Hosts(), 1)) == made)
      << "the leftover went before the list was in";

  const CurrentDirectoryScope in(folder.Path());
  hosts::RemoveAds(RecordMessage);

  EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), made);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "the user's newer file\r\n");
}

// Two files of the user's backed up in turn: each copy holds bytes of its own,
// the one holding the same bytes moving to the front instead of a second, so
// the original goes only after three later different files were kept.
TEST_F(EarlierCopies, TwoFilesInTurnNeverPushTheOriginalOut) {
  for (const char* usersFile : {"the original\r\n", "A\r\n", "B\r\n", "A\r\n", "B\r\n"}) {
    RemoveAdsOver(usersFile);
  }

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "B\r\n");
  EXPECT_EQ(KeptCopies(SystemHostsGuard::Backup()),
            (std::vector<std::optional<std::string>>{"A\r\n", "B\r\n", "the original\r\n", kNone}));
  EXPECT_EQ(shown, std::vector<std::string>(5, "修改成功"));
}

// A backup replaced by a file holding every line of it (the user added a line
// to their own file) holds nothing to lose, and is not kept.
TEST_F(EarlierCopies, ABackupWhoseLinesTheNewOneHoldsIsNotKept) {
  RemoveAdsOver("the original\r\n");
  RemoveAdsOver("the original\r\n10.0.0.9 nas\r\n");

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "the original\r\n10.0.0.9 nas\r\n");
  EXPECT_EQ(KeptCopies(SystemHostsGuard::Backup()),
            std::vector<std::optional<std::string>>(4, std::nullopt));
}

// The user's file, kept by a restore; then the list installed, extended beside
// the program and installed again and again. Each list replaced holds nothing
// the next lacks, so none is kept, and the user's file stays.
TEST_F(EarlierCopies, AListExtendedAgainAndAgainPushesNothingOut) {
  WriteBytes(SystemHostsGuard::Backup(), "the original\r\n");
  WriteBytes(SystemHostsGuard::Hosts(), "the user's newer file\r\n");
  hosts::RestoreHosts(RecordMessage);
  const CurrentDirectoryScope in(folder.Path());
  hosts::RemoveAds(RecordMessage);
  std::string list = kList;
  for (int line = 1; line <= 4; ++line) {
    list += "192.168.1." + std::to_string(line) + " nas\r\n";
    WriteBytes(folder.File("hosts"), list);
    hosts::RemoveAds(RecordMessage);
  }

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), list);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "the original\r\n");
  EXPECT_EQ(
      KeptCopies(SystemHostsGuard::Hosts()),
      (std::vector<std::optional<std::string>>{"the user's newer file\r\n", kNone, kNone, kNone}));
  EXPECT_EQ(KeptCopies(SystemHostsGuard::Backup()),
            std::vector<std::optional<std::string>>(4, std::nullopt));
  std::vector<std::string> said{"还原成功"};
  said.insert(said.end(), 5, "修改成功");
  EXPECT_EQ(shown, said);
}

std::string Etc(const std::string& name) {
  return SystemHostsGuard::EtcFolder() + "\\" + name;
}

// A click refused on the way changes nothing at all: no byte, no name, the
// earlier copies included. Three copies are there, so any keeping would shift
// them and drop the oldest.
enum class Scanner { None, SharingReadOnly, SharingNothing };
struct RefusedCase {
  const char* label;
  std::string hosts;
  std::string leftoverName; // in the etc folder
  std::string leftover;
  Scanner scanner;
  void (*command)(hosts::ShowMessageFunction);
  std::string said; // the box, or the error's text
  friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.label; }
};

class RefusedClick : public EarlierCopies, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedClick, ChangesNothing) {
  const RefusedCase& c = GetParam();
  const std::string backup = SystemHostsGuard::Backup();
  WriteBytes(backup, "the original\r\n");
  for (int generation = 1; generation <= 3; ++generation) {
    WriteBytes(Kept(backup, generation), "backup " + std::to_string(generation) + "\r\n");
    WriteBytes(Kept(SystemHostsGuard::Hosts(), generation),
               "hosts " + std::to_string(generation) + "\r\n");
  }
  WriteBytes(SystemHostsGuard::Hosts(), c.hosts);
  const std::string leftover = Etc(c.leftoverName);
  WriteBytes(leftover, c.leftover);
  const auto before = EtcFolderFiles();
  std::string said;
  {
    const DWORD share = c.scanner == Scanner::SharingReadOnly ? FILE_SHARE_READ : 0;
    const vcl::FileHandle scanner(c.scanner == Scanner::None
                                      ? INVALID_HANDLE_VALUE
                                      : CreateFileA(leftover.c_str(), GENERIC_READ, share, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_EQ(scanner.Valid(), c.scanner != Scanner::None);
    const CurrentDirectoryScope in(folder.Path());
    try {
      c.command(RecordMessage);
      said = shown.empty() ? "" : shown.front();
    } catch (const vcl::Exception& error) {
      said = error.Message();
    }
  }

  EXPECT_EQ(said, c.said);
  EXPECT_EQ(EtcFolderFiles(), before);
  RemovePath(leftover);
}

const std::string kHostsLeftover = "hosts.vexmora-old";
const std::string kBackupLeftover = "hostsbak.vexmora-old";

INSTANTIATE_TEST_SUITE_P(
    Clicks, RefusedClick,
    ::testing::Values(
        // Of the user's: to be kept, but held without its deletion shared,
        // so it cannot be moved.
        RefusedCase{"AHeldLeftoverToKeep", "the user's file\r\n", kHostsLeftover,
                    "left by a swap\r\n", Scanner::SharingReadOnly, hosts::RemoveAds,
                    CreateErrorText(Etc(kHostsLeftover), ERROR_SHARING_VIOLATION)},
        RefusedCase{"AHeldLeftoverToKeepThenRestore", "the user's file\r\n", kHostsLeftover,
                    "left by a swap\r\n", Scanner::SharingReadOnly, hosts::RestoreHosts,
                    CreateErrorText(Etc(kHostsLeftover), ERROR_SHARING_VIOLATION)},
        RefusedCase{"AHeldLeftoverOfTheBackup", "the user's file\r\n", kBackupLeftover,
                    "an older backup\r\n", Scanner::SharingReadOnly, hosts::RemoveAds,
                    CreateErrorText(Etc(kBackupLeftover), ERROR_SHARING_VIOLATION)},
        // Whether it is kept depends on what it holds, which cannot be read.
        RefusedCase{"AnUnreadableLeftover", "the user's file\r\n", kHostsLeftover,
                    "left by a swap\r\n", Scanner::SharingNothing, hosts::RemoveAds,
                    "Cannot open file \"" + Etc(kHostsLeftover) + "\". " +
                        vcl::SysErrorMessage(ERROR_SHARING_VIOLATION)},
        // An edited list of ours over the backup is refused whatever is left
        // beside it.
        RefusedCase{"AnEditedListBesideALeftover", kList + "10.0.0.9 nas\r\n", kBackupLeftover,
                    "an older backup\r\n", Scanner::None, hosts::RemoveAds, kEditedListMessage}),
    [](const auto& param) { return std::string(param.param.label); });

// Two keepings of one file in one click: a leftover of the backup's to keep,
// then the backup the click replaces, which an earlier copy already holds.
// The plan follows the copies as the first keeping moves them: the copy of
// the same bytes has moved down a place by the second, and goes from there.
TEST_F(EarlierCopies, TwoKeepingsOfOneFileInOneClickFollowTheCopiesAsTheyMove) {
  const std::string backup = SystemHostsGuard::Backup();
  WriteBytes(backup, "the original\r\n");
  WriteBytes(Kept(backup, 1), "the original\r\n");
  WriteBytes(hosts::SetAsideName(backup), "an older backup, left by a swap\r\n");

  RemoveAdsOver("the user's newer file\r\n");

  EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
  EXPECT_EQ(Content(backup), "the user's newer file\r\n");
  EXPECT_EQ(KeptCopies(backup), (std::vector<std::optional<std::string>>{
                                    "the original\r\n", "an older backup, left by a swap\r\n",
                                    std::nullopt, std::nullopt}));
  EXPECT_FALSE(Exists(hosts::SetAsideName(backup)));
}

// A keeping that fails once the swap is done (an earlier copy held for a
// moment by another program, after the click looked) needs no box: the file
// the swap set aside waits under its set-aside name, and the next click that
// writes keeps it.
BOOL WINAPI FirstCopyHeld(LPCSTR from, LPCSTR to, DWORD flags) {
  if (lstrcmpiA(from, Kept(SystemHostsGuard::Backup(), 1).c_str()) == 0) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  return MoveFileExA(from, to, flags);
}

TEST_F(EarlierCopies, AKeepingThatFailsAfterTheSwapLeavesTheFileForTheNextClick) {
  const std::string backup = SystemHostsGuard::Backup();
  WriteBytes(backup, "the original\r\n");
  WriteBytes(Kept(backup, 1), "an older backup\r\n");
  {
    const FileCallsOverride held(
        FileCallsWith([](vcl::FileCalls& calls) { calls.moveFileEx = FirstCopyHeld; }));
    RemoveAdsOver("the user's newer file\r\n");
  }
  EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
  EXPECT_EQ(Content(backup), "the user's newer file\r\n");
  EXPECT_EQ(Content(hosts::SetAsideName(backup)), "the original\r\n");
  EXPECT_EQ(Content(Kept(backup, 1)), "an older backup\r\n");

  shown.clear();
  RemoveAdsOver("the user's newest file\r\n");

  EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
  EXPECT_EQ(KeptCopies(backup), (std::vector<std::optional<std::string>>{
                                    "the user's newer file\r\n", "the original\r\n",
                                    "an older backup\r\n", std::nullopt}));
  EXPECT_FALSE(Exists(hosts::SetAsideName(backup)));
}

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
