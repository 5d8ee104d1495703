// The two commands on the real fixed paths inside the test's Wine prefix.

#include "commands/Commands.h"

#include "commands/DnsCache.h"
#include "files/ReplaceWholeFile.h"
#include "tests/Raised.h"
#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"
#include "vcl/Handles.h"
#include "vcl/SharingRetry.h"
#include "vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

using namespace testing_support;

namespace {

std::vector<std::string> shown;
// Messages and DNS cache flushes, in the order they came. The flush runs on a
// thread of its own.
std::mutex eventsLock;
std::vector<std::string> events;
constexpr char kFlush[] = "(DNS cache flushed)";
bool flushSucceeds = true;
std::chrono::steady_clock::time_point shownAt;

void RecordMessage(const std::string& text) {
  shownAt = std::chrono::steady_clock::now();
  shown.push_back(text);
  const std::lock_guard<std::mutex> lock(eventsLock);
  events.push_back(text);
}

bool RecordFlush() noexcept {
  const std::lock_guard<std::mutex> lock(eventsLock);
  events.push_back(kFlush);
  return flushSucceeds;
}

// Bytes a user's own hosts file may hold: CRLF lines, a GBK comment, no final newline.
const std::string kOriginal = "# \xD3\xC3\xBB\xA7\xD7\xD4\xBC\xBA\xB5\xC4 hosts\r\n"
                              "127.0.0.1 localhost\r\n10.0.0.8 intranet\r\n\r\n# end";
const std::string kReplacement = "127.0.0.1 localhost\r\n0.0.0.0 atm.youku.com\r\n"
                                 "0.0.0.0 cupid.qiyi.com\r\n";

// The program's own files beside the two it writes.
const std::string kHostsSetAside = SystemHostsGuard::Hosts() + ".vexmora-old";
const std::string kHostsStaged = SystemHostsGuard::Hosts() + ".vexmora-new";
const std::string kBackupSetAside = SystemHostsGuard::Backup() + ".vexmora-old";
const std::string kBackupStaged = SystemHostsGuard::Backup() + ".vexmora-new";

class CommandsTest : public ::testing::Test {
protected:
  CommandsTest() {
    shown.clear();
    events.clear();
    flushSucceeds = true;
    WriteBytes(SystemHostsGuard::Hosts(), kOriginal);
  }

  template <class E> static E Raised(void (*command)(hosts::ShowMessageFunction)) {
    return testing_support::Raised<E>([command] { command(RecordMessage); });
  }

  SystemHostsGuard systemHosts;
  ScratchFolder folder;
  DnsFlushOverride dnsFlush{RecordFlush}; // recorded, not made
};

using RemoveAdsTest = CommandsTest;

TEST_F(RemoveAdsTest, BacksUpTheHostsFileAndInstallsTheReplacement) {
  WriteBytes(folder.File("hosts"), kReplacement);
  const CurrentDirectoryScope in(folder.Path());

  hosts::RemoveAds(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kReplacement);
  EXPECT_EQ(ReadBytes(folder.File("hosts")), kReplacement);
  EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
}

// With a backup from before, and without one: nothing is touched either way.
class MissingReplacement : public RemoveAdsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MissingReplacement, IsAnOpenErrorAndChangesNothing) {
  const bool olderBackup = GetParam();
  if (olderBackup) {
    WriteBytes(SystemHostsGuard::Backup(), "older backup");
  }
  const CurrentDirectoryScope in(folder.Path());

  const auto error = Raised<vcl::EFOpenError>(hosts::RemoveAds);

  EXPECT_EQ(error.Message(), "Cannot open file \"" + folder.Path() + "\\hosts\". " +
                                 vcl::SysErrorMessage(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  if (olderBackup) {
    EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "older backup");
  } else {
    EXPECT_FALSE(Exists(SystemHostsGuard::Backup()));
  }
  EXPECT_TRUE(shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Backups, MissingReplacement, ::testing::Bool(), [](const auto& param) {
  return std::string(param.param ? "WithAnOlderBackup" : "WithoutABackup");
});

TEST_F(RemoveAdsTest, EmptyReplacementEmptiesTheHostsFile) {
  WriteBytes(folder.File("hosts"), "");
  const CurrentDirectoryScope in(folder.Path());

  hosts::RemoveAds(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), "");
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
  EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
}

// A second remove-ads over the first one's result, with the same, a longer or
// a different replacement.
struct SecondRunCase {
  const char* label;
  std::string replacement;
  std::string backupAfter;
  friend void PrintTo(const SecondRunCase& c, std::ostream* out) { *out << c.label; }
};

class SecondRun : public RemoveAdsTest, public ::testing::WithParamInterface<SecondRunCase> {};

TEST_P(SecondRun, InstallsTheNewReplacementAndKeepsTheExpectedBackup) {
  WriteBytes(folder.File("hosts"), kReplacement);
  const CurrentDirectoryScope in(folder.Path());
  hosts::RemoveAds(RecordMessage);
  WriteBytes(folder.File("hosts"), GetParam().replacement);

  hosts::RemoveAds(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), GetParam().backupAfter);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), GetParam().replacement);
  EXPECT_EQ(shown, (std::vector<std::string>{"修改成功", "修改成功"}));
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, SecondRun,
    ::testing::Values(SecondRunCase{"SameKeepsTheOriginal", kReplacement, kOriginal},
                      // The limit that remains, and why users are told to restore before
                      // installing another hand-made replacement: an installed file without
                      // our first line that is neither the new replacement nor the backup is
                      // taken for the user's own, even when the new one merely adds to it.
                      SecondRunCase{"LongerBacksUpTheEarlierOne",
                                    kReplacement + "0.0.0.0 afp.qiyi.com\r\n", kReplacement},
                      SecondRunCase{"DifferentBacksUpTheEarlierOne",
                                    "0.0.0.0 afp.qiyi.com\r\n" + kReplacement, kReplacement}),
    [](const auto& param) { return std::string(param.param.label); });

// Lists we ship begin with one fixed line, which carries the checksum of the
// rest: whichever of them the system file holds as shipped, it is ours, never
// the user's, and is never backed up.
const std::string kOlderList = ListOfOurs("0.0.0.0 atm.youku.com\r\n");
const std::string kNewerList = ListOfOurs("0.0.0.0 cupid.qiyi.com\r\n0.0.0.0 atm.youku.com\r\n");

TEST_F(RemoveAdsTest, ANewerListOverAnOlderOneKeepsTheOriginal) {
  WriteBytes(folder.File("hosts"), kOlderList);
  const CurrentDirectoryScope in(folder.Path());
  hosts::RemoveAds(RecordMessage);
  WriteBytes(folder.File("hosts"), kNewerList);

  hosts::RemoveAds(RecordMessage);
  hosts::RestoreHosts(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_EQ(shown, (std::vector<std::string>{"修改成功", "修改成功", "还原成功"}));
}

TEST_F(RemoveAdsTest, AListOfOursWithoutABackupIsNotBackedUp) {
  WriteBytes(SystemHostsGuard::Hosts(), kOlderList);
  WriteBytes(folder.File("hosts"), kNewerList);
  const CurrentDirectoryScope in(folder.Path());

  hosts::RemoveAds(RecordMessage);
  hosts::RestoreHosts(RecordMessage);

  EXPECT_FALSE(Exists(SystemHostsGuard::Backup()));
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kNewerList);
  EXPECT_EQ(shown, (std::vector<std::string>{"修改成功", "备份文件不存在！"}));
}

// Remove-ads over a system file and a backup (or none): what each holds after,
// and what was flushed and shown.
struct SystemFileCase {
  const char* label;
  std::string system;
  std::optional<std::string> backup;
  std::string hostsAfter;
  std::optional<std::string> backupAfter;
  std::vector<std::string> events;
  std::string replacement = kNewerList; // beside the program
  friend void PrintTo(const SystemFileCase& c, std::ostream* out) { *out << c.label; }
};

class RemoveAdsOverASystemFile : public RemoveAdsTest,
                                 public ::testing::WithParamInterface<SystemFileCase> {
protected:
  void Check();
};

void RemoveAdsOverASystemFile::Check() {
  const SystemFileCase& c = GetParam();
  WriteBytes(SystemHostsGuard::Hosts(), c.system);
  if (c.backup) {
    WriteBytes(SystemHostsGuard::Backup(), *c.backup);
  }
  WriteBytes(folder.File("hosts"), c.replacement);
  const CurrentDirectoryScope in(folder.Path());

  hosts::RemoveAds(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), c.hostsAfter);
  ASSERT_EQ(Exists(SystemHostsGuard::Backup()), c.backupAfter.has_value());
  if (c.backupAfter) {
    EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), *c.backupAfter);
  }
  EXPECT_EQ(events, c.events);
}

// A list of ours with lines the user has changed since: those lines are theirs.
using EditedList = RemoveAdsOverASystemFile;
TEST_P(EditedList, IsTheUsersAndNeverLost) {
  Check();
}

const std::string kEditedList = kOlderList + "192.168.1.20 nas.local\r\n";
const std::string kEditedListFromBeforeTheChecksum =
    ShippedWithoutChecksum("0599b31") + "192.168.1.20 nas.local\r\n";
const std::vector<std::string> kInstalled{kFlush, "修改成功"};
const std::vector<std::string> kKept{kEditedListMessage};
// A comment line of the user's, "家里的 NAS", in UTF-8; and a character beyond
// U+FFFF (a surrogate pair in UTF-16).
const std::string kUtf8Comment = "# \xE5\xAE\xB6\xE9\x87\x8C\xE7\x9A\x84 NAS\r\n";
const std::string kUtf8Emoji = "# \xF0\x9F\x98\x80\r\n";
const std::string kNewerExtendedWithBlanks =
    ListOfOurs("0.0.0.0 cupid.qiyi.com\r\n0.0.0.0 atm.youku.com\r\n192.168.1.20 nas.local  \r\n");
// The user's line added to the list beside the program, which is then newer.
const std::string kNewerExtended =
    ListOfOurs("0.0.0.0 cupid.qiyi.com\r\n0.0.0.0 atm.youku.com\r\n192.168.1.20 nas.local\r\n");

// The list with a note of the user's written after the checksum on its first
// line.
std::string WithANoteAfterTheChecksum(const std::string& list, const std::string& note) {
  return list.substr(0, list.find("\r\n")) + note + list.substr(list.find("\r\n"));
}
const std::string kUtf8Note = " # \xE5\xAE\xB6\xE9\x87\x8C\xE7\x9A\x84 NAS"; // 家里的, UTF-8
const std::string kGbkNote = " # 家里的 NAS";

INSTANTIATE_TEST_SUITE_P(
    Lists, EditedList,
    ::testing::Values(
        SystemFileCase{"WithoutABackupIsBackedUp", kEditedList, std::nullopt, kNewerList,
                       kEditedList, kInstalled},
        // The backup holds the user's original: neither may go, so nothing is
        // done, and the box says what the user can do.
        SystemFileCase{"OverTheOriginalChangesNothingAndSaysWhy", kEditedList, kOriginal,
                       kEditedList, kOriginal, kKept},
        SystemFileCase{"AlreadyTheBackupIsReplaced", kEditedList, kEditedList, kNewerList,
                       kEditedList, kInstalled},
        SystemFileCase{"AsShippedOverTheOriginalIsReplaced", kOlderList, kOriginal, kNewerList,
                       kOriginal, kInstalled},
        SystemFileCase{"FromBeforeTheChecksumAsShippedIsReplaced",
                       ShippedWithoutChecksum("2fe8317"), kOriginal, kNewerList, kOriginal,
                       kInstalled},
        SystemFileCase{"FromBeforeTheChecksumWithALineAddedChangesNothing",
                       kEditedListFromBeforeTheChecksum, kOriginal,
                       kEditedListFromBeforeTheChecksum, kOriginal, kKept},
        // However a tool saved it, it stays a list of ours with the user's changes.
        SystemFileCase{"SavedWithAUtf8ByteOrderMarkChangesNothing", WithUtf8Bom(kEditedList),
                       kOriginal, WithUtf8Bom(kEditedList), kOriginal, kKept},
        SystemFileCase{"SavedAsUtf16ChangesNothing", AsUtf16(kEditedList, false), kOriginal,
                       AsUtf16(kEditedList, false), kOriginal, kKept},
        SystemFileCase{"SavedAsUtf16BigEndianChangesNothing", AsUtf16(kEditedList, true), kOriginal,
                       AsUtf16(kEditedList, true), kOriginal, kKept},
        SystemFileCase{"SavedWithLfLineEndsChangesNothing", WithLfLineEnds(kEditedList), kOriginal,
                       WithLfLineEnds(kEditedList), kOriginal, kKept},
        SystemFileCase{"WithALineAboveOursChangesNothing", "10.0.0.8 vpn\r\n" + kOlderList,
                       kOriginal, "10.0.0.8 vpn\r\n" + kOlderList, kOriginal, kKept},
        SystemFileCase{"SavedAsUtf16WithoutABackupIsBackedUp", AsUtf16(kEditedList, false),
                       std::nullopt, kNewerList, AsUtf16(kEditedList, false), kInstalled},
        // Forms just beside those.
        SystemFileCase{"AToolsLineAboveAUtf8ByteOrderMarkChangesNothing",
                       "10.0.0.8 vpn\r\n" + WithUtf8Bom(kEditedList), kOriginal,
                       "10.0.0.8 vpn\r\n" + WithUtf8Bom(kEditedList), kOriginal, kKept},
        SystemFileCase{"AsUtf16WithoutAByteOrderMarkChangesNothing",
                       InUnits(kEditedList, 2, false, false), kOriginal,
                       InUnits(kEditedList, 2, false, false), kOriginal, kKept},
        SystemFileCase{"AsUtf32ChangesNothing", InUnits(kEditedList, 4, false, true), kOriginal,
                       InUnits(kEditedList, 4, false, true), kOriginal, kKept},
        SystemFileCase{"ACommentLineAboveOursChangesNothing",
                       "# added by a VPN tool\n" + kEditedList, kOriginal,
                       "# added by a VPN tool\n" + kEditedList, kOriginal, kKept},
        // The user extended the list beside the program and installed it, then
        // extended it again: every line of the installed list is in the new
        // one, so installing it loses nothing, and the original stays.
        SystemFileCase{"ExtendedBesideTheProgramIsInstalled", kEditedList, kOriginal,
                       kNewerExtended, kOriginal, kInstalled, kNewerExtended},
        SystemFileCase{"ExtendedBesideTheProgramInOtherFormsIsInstalled",
                       AsUtf16(kEditedList, false), kOriginal,
                       WithUtf8Bom(WithLfLineEnds(kNewerExtended)), kOriginal, kInstalled,
                       WithUtf8Bom(WithLfLineEnds(kNewerExtended))},
        SystemFileCase{"ExtendedButALineMissingChangesNothing",
                       kEditedList + "10.1.1.1 printer\r\n", kOriginal,
                       kEditedList + "10.1.1.1 printer\r\n", kOriginal, kKept, kNewerExtended},
        // The same text in any encoding is the same line: single bytes read
        // as UTF-8 where the file is valid UTF-8, else in code page 936.
        SystemFileCase{"ExtendedInUtf16WithAChineseCommentIsInstalled", kEditedList + kUtf8Comment,
                       kOriginal, Utf8InUnits(kNewerExtended + kUtf8Comment, 2, false, true),
                       kOriginal, kInstalled,
                       Utf8InUnits(kNewerExtended + kUtf8Comment, 2, false, true)},
        SystemFileCase{"ExtendedInUtf8WithTheCommentSavedInGbkIsInstalled",
                       kEditedList + "# 家里的 NAS\r\n", kOriginal, kNewerExtended + kUtf8Comment,
                       kOriginal, kInstalled, kNewerExtended + kUtf8Comment},
        SystemFileCase{"ExtendedInUtf32WithACharacterBeyondUtf16sUnitsIsInstalled",
                       Utf8InUnits(kEditedList + kUtf8Emoji, 2, false, true), kOriginal,
                       Utf8InUnits(kNewerExtended + kUtf8Emoji, 4, false, true), kOriginal,
                       kInstalled, Utf8InUnits(kNewerExtended + kUtf8Emoji, 4, false, true)},
        // Trailing blanks are no part of a line, on either side.
        SystemFileCase{"ExtendedWithTrailingBlanksInTheInstalledListIsInstalled",
                       kOlderList + "192.168.1.20 nas.local \t\r\n", kOriginal, kNewerExtended,
                       kOriginal, kInstalled, kNewerExtended},
        SystemFileCase{"ExtendedWithTrailingBlanksBesideTheProgramIsInstalled", kEditedList,
                       kOriginal, kNewerExtendedWithBlanks, kOriginal, kInstalled,
                       kNewerExtendedWithBlanks},
        // Lines read in the form the marker line shows, with or without a
        // byte-order mark.
        SystemFileCase{"ExtendedInUtf16WithoutAByteOrderMarkIsInstalled",
                       InUnits(kEditedList, 2, false, false), kOriginal, kNewerExtended, kOriginal,
                       kInstalled, kNewerExtended},
        SystemFileCase{"ExtendedInUtf32BigEndianWithoutAByteOrderMarkIsInstalled",
                       InUnits(kEditedList, 4, true, false), kOriginal, kNewerExtended, kOriginal,
                       kInstalled, kNewerExtended},
        // Below a tool's line of a length a unit is out by (the list with its
        // byte-order mark), the list is still ours, and the tool's line read
        // in its form is in no new list.
        SystemFileCase{"InUtf16BelowAnOddLengthLineChangesNothing",
                       "10.0.0.8 vp\r\n" + InUnits(kEditedList, 2, false, true), kOriginal,
                       "10.0.0.8 vp\r\n" + InUnits(kEditedList, 2, false, true), kOriginal, kKept,
                       kNewerExtended},
        SystemFileCase{"InUtf32BelowALineOfLengthThreeMoreThanFoursChangesNothing",
                       "10.0.0.8 vpn.\r\n" + InUnits(kEditedList, 4, false, true), kOriginal,
                       "10.0.0.8 vpn.\r\n" + InUnits(kEditedList, 4, false, true), kOriginal, kKept,
                       kNewerExtended},
        // ASCII in UTF-16LE also reads as UTF-16BE a byte on: the file's
        // own alignment is the one its units end with.
        SystemFileCase{"ExtendedInUtf16WithoutAByteOrderMarkBelowAToolsLineIsInstalled",
                       InUnits("10.0.0.8 vpn\r\n" + kEditedList, 2, false, false), kOriginal,
                       kNewerExtended + "10.0.0.8 vpn\r\n", kOriginal, kInstalled,
                       kNewerExtended + "10.0.0.8 vpn\r\n"},
        SystemFileCase{"ExtendedInUtf32WithoutAByteOrderMarkBelowAToolsLineIsInstalled",
                       InUnits("10.0.0.8 vpn\r\n" + kEditedList, 4, false, false), kOriginal,
                       kNewerExtended + "10.0.0.8 vpn\r\n", kOriginal, kInstalled,
                       kNewerExtended + "10.0.0.8 vpn\r\n"},
        SystemFileCase{
            "ExtendedWithTheChineseCommentChangedChangesNothing",
            kEditedList + kUtf8Comment, kOriginal, kEditedList + kUtf8Comment, kOriginal, kKept,
            Utf8InUnits(kNewerExtended + "# \xE5\x85\xAC\xE5\x8F\xB8\xE7\x9A\x84 NAS\r\n", 2, false,
                        true)},
        // Lines of one length that differ only past their last eight bytes,
        // in the order of those bytes or in which of their bits are set, are
        // different lines.
        SystemFileCase{"ExtendedWithALineDifferingInTheOrderOfItsLastBytesChangesNothing",
                       kOlderList + "192.168.1.20 nas-ab\r\n", kOriginal,
                       kOlderList + "192.168.1.20 nas-ab\r\n", kOriginal, kKept,
                       ListOfOurs("0.0.0.0 cupid.qiyi.com\r\n0.0.0.0 atm.youku.com\r\n"
                                  "192.168.1.20 nas-ba\r\n")},
        SystemFileCase{"ExtendedWithALineDifferingInTheBitsOfItsLastByteChangesNothing",
                       kOlderList + "192.168.1.20 nas-ab\r\n", kOriginal,
                       kOlderList + "192.168.1.20 nas-ab\r\n", kOriginal, kKept,
                       ListOfOurs("0.0.0.0 cupid.qiyi.com\r\n0.0.0.0 atm.youku.com\r\n"
                                  "192.168.1.20 nas-ac\r\n")},
        // Single bytes are UTF-8 only when the whole file is: a GBK list
        // whose later line (GBK "茅", C3 A9) also happens to be valid UTF-8
        // is read in the code page, and matches the same list in UTF-8.
        SystemFileCase{"ExtendedInGbkWithALaterLineThatIsAlsoValidUtf8IsInstalled",
                       kEditedList + "# 家里的 NAS\r\n# \xC3\xA9\r\n", kOriginal,
                       kNewerExtended + kUtf8Comment + "# \xE8\x8C\x85\r\n", kOriginal, kInstalled,
                       kNewerExtended + kUtf8Comment + "# \xE8\x8C\x85\r\n"},
        // The same with the line that is also valid UTF-8 before the GBK one:
        // it was read as UTF-8 until the GBK line showed otherwise, so the file
        // is read again in the code page, on either side.
        SystemFileCase{"ExtendedInGbkWithAnEarlierLineThatIsAlsoValidUtf8IsInstalled",
                       kEditedList + "# \xC3\xA9\r\n# 家里的 NAS\r\n", kOriginal,
                       kNewerExtended + "# \xE8\x8C\x85\r\n" + kUtf8Comment, kOriginal, kInstalled,
                       kNewerExtended + "# \xE8\x8C\x85\r\n" + kUtf8Comment},
        SystemFileCase{"ExtendedBesideTheProgramInGbkWithAnEarlierLineAlsoValidUtf8IsInstalled",
                       kEditedList + "# \xE8\x8C\x85\r\n", kOriginal,
                       kNewerExtended + "# \xC3\xA9\r\n# 家里的 NAS\r\n", kOriginal, kInstalled,
                       kNewerExtended + "# \xC3\xA9\r\n# 家里的 NAS\r\n"},
        // On our first line only the checksum is ours: a note after it is the
        // user's, in any form.
        SystemFileCase{"WithANoteAfterTheChecksumChangesNothing",
                       WithANoteAfterTheChecksum(kOlderList, kUtf8Note), kOriginal,
                       WithANoteAfterTheChecksum(kOlderList, kUtf8Note), kOriginal, kKept},
        SystemFileCase{
            "WithANoteAfterTheChecksumInUtf16ChangesNothing",
            Utf8InUnits(WithANoteAfterTheChecksum(kOlderList, kUtf8Note), 2, false, true),
            kOriginal,
            Utf8InUnits(WithANoteAfterTheChecksum(kOlderList, kUtf8Note), 2, false, true),
            kOriginal, kKept},
        SystemFileCase{"WithANoteAfterTheChecksumInGbkChangesNothing",
                       WithANoteAfterTheChecksum(kOlderList, kGbkNote), kOriginal,
                       WithANoteAfterTheChecksum(kOlderList, kGbkNote), kOriginal, kKept},
        SystemFileCase{"WithANoteAfterTheChecksumThatTheNewListHasToo",
                       WithANoteAfterTheChecksum(kOlderList, kGbkNote), kOriginal,
                       WithANoteAfterTheChecksum(kNewerList, kUtf8Note), kOriginal, kInstalled,
                       WithANoteAfterTheChecksum(kNewerList, kUtf8Note)},
        // Not ours: backed up as always, whatever its lines.
        SystemFileCase{"NotOursWithEveryLineInTheReplacementIsBackedUp",
                       "0.0.0.0 atm.youku.com\r\n", kOriginal, kNewerList,
                       "0.0.0.0 atm.youku.com\r\n", kInstalled}),
    [](const auto& param) { return std::string(param.param.label); });

// What an editor leaves of an emptied file (a byte-order mark, line ends) holds
// nothing of the user's: beside a backup it is not backed up over it; without
// one it is kept, as an empty file is.
using BlankHostsFile = RemoveAdsOverASystemFile;
TEST_P(BlankHostsFile, IsNeverBackedUpOverABackup) {
  Check();
}

INSTANTIATE_TEST_SUITE_P(
    Files, BlankHostsFile,
    ::testing::Values(SystemFileCase{"Utf8ByteOrderMarkAndLineEnd", WithUtf8Bom("\r\n"), kOriginal,
                                     kNewerList, kOriginal, kInstalled},
                      SystemFileCase{"Utf16ByteOrderMark", AsUtf16("", false), kOriginal,
                                     kNewerList, kOriginal, kInstalled},
                      SystemFileCase{"LineEndsAndSpaces", "\r\n \r\n\t", kOriginal, kNewerList,
                                     kOriginal, kInstalled},
                      SystemFileCase{"Utf8ByteOrderMarkWithoutABackup", WithUtf8Bom("\r\n"),
                                     std::nullopt, kNewerList, WithUtf8Bom("\r\n"), kInstalled},
                      // What an interrupted write leaves on NTFS.
                      SystemFileCase{"NulBytes", std::string(3000, '\0'), kOriginal, kNewerList,
                                     kOriginal, kInstalled},
                      SystemFileCase{"NulBytesWhereAListWasInUtf16",
                                     AsUtf16(std::string(700, '\0'), false), kOriginal, kNewerList,
                                     kOriginal, kInstalled}),
    [](const auto& param) { return std::string(param.param.label); });

// The new backup is written under another name and put in place: whatever
// goes wrong on the way, the backup there before stays whole.
BOOL WINAPI RefusedReplace(LPCSTR, LPCSTR, LPCSTR, DWORD, void*, void*) {
  SetLastError(ERROR_ACCESS_DENIED); // security software refusing the change
  return FALSE;
}
BOOL WINAPI RefusedDelete(LPCSTR) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}
BOOL WINAPI HalfAChunkThenDiskFull(HANDLE file, const void* buffer, DWORD count, DWORD* done,
                                   OVERLAPPED*) {
  WriteFile(file, buffer, count / 2, done, nullptr);
  *done = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

struct BackupWayCase {
  const char* label;
  vcl::FileCalls calls;
  std::string error;  // the message raised
  bool newBackupLeft; // a failed clean-up leaves it, never read
  friend void PrintTo(const BackupWayCase& c, std::ostream* out) { *out << c.label; }
};

class BackupOnItsWay : public RemoveAdsTest, public ::testing::WithParamInterface<BackupWayCase> {};

TEST_P(BackupOnItsWay, FailingLeavesTheOlderBackupWholeAndTheHostsFileUntouched) {
  WriteBytes(SystemHostsGuard::Backup(), "older backup\r\n");
  WriteBytes(SystemHostsGuard::Hosts(), kOriginal + "\r\n10.0.0.9 edited\r\n");
  WriteBytes(folder.File("hosts"), kReplacement);
  const CurrentDirectoryScope in(folder.Path());
  std::string message;
  {
    const FileCallsOverride failing(GetParam().calls);
    try {
      hosts::RemoveAds(RecordMessage);
      ADD_FAILURE() << "nothing was raised";
    } catch (const vcl::Exception& error) {
      message = error.Message();
    }
  }

  EXPECT_EQ(message, GetParam().error);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "older backup\r\n");
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal + "\r\n10.0.0.9 edited\r\n");
  EXPECT_EQ(Exists(hosts::StagedName(SystemHostsGuard::Backup())), GetParam().newBackupLeft);
  EXPECT_TRUE(shown.empty());

  // Whatever was left behind, the next click goes through and keeps the
  // user's file, which the restore then gives back.
  hosts::RemoveAds(RecordMessage);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal + "\r\n10.0.0.9 edited\r\n");
  hosts::RestoreHosts(RecordMessage);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal + "\r\n10.0.0.9 edited\r\n");
  EXPECT_EQ(shown, (std::vector<std::string>{"修改成功", "还原成功"}));
  EXPECT_FALSE(Exists(hosts::StagedName(SystemHostsGuard::Backup())));
}

std::string ReplaceRefusedText() {
  return "Cannot create file \"C:\\Windows\\System32\\drivers\\etc\\hostsbak\". " +
         vcl::SysErrorMessage(ERROR_ACCESS_DENIED);
}

INSTANTIATE_TEST_SUITE_P(Failures, BackupOnItsWay,
                         ::testing::Values(BackupWayCase{"ReplaceRefused",
                                                         FileCallsWith([](vcl::FileCalls& c) {
                                                           c.replaceFile = RefusedReplace;
                                                         }),
                                                         ReplaceRefusedText(), false},
                                           BackupWayCase{"ReplaceAndCleanUpRefused",
                                                         FileCallsWith([](vcl::FileCalls& c) {
                                                           c.replaceFile = RefusedReplace;
                                                           c.deleteFile = RefusedDelete;
                                                         }),
                                                         ReplaceRefusedText(), true},
                                           BackupWayCase{"DiskFullAndCleanUpRefused",
                                                         FileCallsWith([](vcl::FileCalls& c) {
                                                           c.writeFile = HalfAChunkThenDiskFull;
                                                           c.deleteFile = RefusedDelete;
                                                         }),
                                                         "Stream write error", true}),
                         [](const auto& param) { return std::string(param.param.label); });

// There, "hosts" is the system file itself: the box says so at once and what
// to do, and nothing changes.
// The etc folder is told by the file itself, however the folder was reached:
// by its own name, by drive Z: (Wine's view of the whole Unix tree), or with
// "hosts" a second name for the system file in another folder.
struct EtcFolderCase {
  const char* label;
  std::string (*enter)(const ScratchFolder& folder);
  friend void PrintTo(const EtcFolderCase& c, std::ostream* out) { *out << c.label; }
};

int pausesTaken = 0;
void WINAPI Pause(DWORD) {
  ++pausesTaken;
}

class StartedInTheEtcFolder : public CommandsTest,
                              public ::testing::WithParamInterface<EtcFolderCase> {};

TEST_P(StartedInTheEtcFolder, SaysSoAndChangesNothing) {
  WriteBytes(SystemHostsGuard::Backup(), "the user's original");
  const std::string where = GetParam().enter(folder);
  if (where.empty()) {
    GTEST_SKIP() << "this way to the folder cannot be made here";
  }
  const CurrentDirectoryScope in(where);
  pausesTaken = 0;
  {
    const FileCallsOverride counted(FileCallsWith([](vcl::FileCalls& c) { c.sleep = Pause; }));
    hosts::RemoveAds(RecordMessage);
  }

  EXPECT_EQ(events, std::vector<std::string>{kReplacementIsTheSystemFileMessage});
  // At once: not after the pauses a refused write's retries would take.
  // Counted rather than timed, which a loaded machine would stretch.
  EXPECT_EQ(pausesTaken, 0) << "not at once";
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "the user's original");
  EXPECT_FALSE(Exists(kHostsStaged));
}

std::string ByItsOwnName(const ScratchFolder&) {
  return SystemHostsGuard::EtcFolder();
}
// Wine passes the Unix environment on, WINEPREFIX with it.
std::string ByDriveZ(const ScratchFolder&) {
  char prefix[MAX_PATH] = {};
  if (GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH) == 0) {
    return {};
  }
  std::string path = std::string("Z:") + prefix + "/drive_c/windows/system32/drivers/etc";
  std::replace(path.begin(), path.end(), '/', '\\');
  return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : path;
}
std::string ByAHardLinkToTheSystemFile(const ScratchFolder& folder) {
  return CreateHardLinkA(folder.File("hosts").c_str(), SystemHostsGuard::Hosts().c_str(), nullptr)
             ? folder.Path()
             : std::string();
}

INSTANTIATE_TEST_SUITE_P(Ways, StartedInTheEtcFolder,
                         ::testing::Values(EtcFolderCase{"ByItsOwnName", ByItsOwnName},
                                           EtcFolderCase{"ByDriveZ", ByDriveZ},
                                           EtcFolderCase{"ByAHardLinkToTheSystemFile",
                                                         ByAHardLinkToTheSystemFile}),
                         [](const auto& param) { return std::string(param.param.label); });

TEST_F(RemoveAdsTest, MissingSystemHostsIsAnOpenErrorAndWritesNoBackup) {
  WriteBytes(folder.File("hosts"), kReplacement);
  RemovePath(SystemHostsGuard::Hosts());
  const CurrentDirectoryScope in(folder.Path());

  const auto error = Raised<vcl::EFOpenError>(hosts::RemoveAds);

  EXPECT_EQ(error.Message(), "Cannot open file \"" + SystemHostsGuard::Hosts() + "\". " +
                                 vcl::SysErrorMessage(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(Exists(SystemHostsGuard::Backup()));
  EXPECT_FALSE(Exists(SystemHostsGuard::Hosts()));
}

// The user's story of a full disk, through the file-call seam: the install is
// cut short inside a chunk, space is freed, the user tries again, then restores.
int writesBeforeFullDisk = -1;
BOOL WINAPI WriteUntilTheDiskIsFull(HANDLE file, const void* buffer, DWORD count, DWORD* done,
                                    OVERLAPPED* overlapped) {
  if (writesBeforeFullDisk-- == 0) {
    WriteFile(file, buffer, count / 3, done, overlapped);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return WriteFile(file, buffer, count, done, overlapped);
}

TEST_F(RemoveAdsTest, AnInstallCutShortByAFullDiskLeavesTheHostsFileAsItWas) {
  const std::string replacement = PatternBytes(240000, 3);
  WriteBytes(folder.File("hosts"), replacement);
  const CurrentDirectoryScope in(folder.Path());
  {
    vcl::FileCalls calls;
    calls.writeFile = WriteUntilTheDiskIsFull;
    const FileCallsOverride fullDisk(calls);
    writesBeforeFullDisk = 2; // the backup's one chunk, then one of the replacement's
    Raised<vcl::EWriteError>(hosts::RemoveAds);
  }
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal)
      << "the install was not whole or nothing";
  EXPECT_FALSE(Exists(hosts::StagedName(SystemHostsGuard::Hosts())));
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);

  hosts::RemoveAds(RecordMessage);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), replacement);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
  hosts::RestoreHosts(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_EQ(shown, (std::vector<std::string>{"修改成功", "还原成功"}));
}

// Every file the commands write is written whole under another name, flushed,
// and only then put in place in one step; nothing is ever rewritten in place.
// So the backup is on the disk before the hosts file is touched, and a power
// cut or a full disk at any moment leaves each file whole.
std::vector<std::string> fileSteps;
std::map<HANDLE, std::string> openedNames;
std::string Short(const std::string& path) {
  return path.substr(path.find_last_of('\\') + 1);
}
HANDLE WINAPI RecordingCreate(LPCSTR name, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE model) {
  if (disposition == CREATE_ALWAYS) {
    fileSteps.push_back("create " + Short(name));
  } else if (access & GENERIC_WRITE) {
    fileSteps.push_back("check " + Short(name) + " opens for writing");
  }
  const HANDLE handle = CreateFileA(name, access, share, security, disposition, flags, model);
  openedNames[handle] = Short(name);
  return handle;
}
BOOL WINAPI RecordingWrite(HANDLE file, const void* buffer, DWORD count, DWORD* done,
                           OVERLAPPED* overlapped) {
  fileSteps.push_back("write " + openedNames[file]);
  return WriteFile(file, buffer, count, done, overlapped);
}
BOOL WINAPI RecordingFlush(HANDLE file) {
  fileSteps.push_back("flush " + openedNames[file]);
  return FlushFileBuffers(file);
}
BOOL WINAPI RecordingMove(LPCSTR from, LPCSTR to, DWORD flags) {
  fileSteps.push_back("move " + Short(from) + " to " + Short(to) +
                      (flags == (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                           ? ", replacing, written through"
                       : flags == MOVEFILE_WRITE_THROUGH ? ", written through, never replacing"
                                                         : ", flags " + std::to_string(flags)));
  return MoveFileExA(from, to, flags);
}
BOOL WINAPI RecordingReplace(LPCSTR replaced, LPCSTR replacement, LPCSTR setAside, DWORD flags,
                             void*, void*) {
  fileSteps.push_back("replace " + Short(replaced) + " with " + Short(replacement) +
                      ", setting it aside as " + Short(setAside));
  return ReplaceFileA(replaced, replacement, setAside, flags, nullptr, nullptr);
}
BOOL WINAPI RecordingDelete(LPCSTR name) {
  fileSteps.push_back("delete " + Short(name));
  return DeleteFileA(name);
}

struct StepsCase {
  const char* label;
  void (*arrange)();
  void (*command)(hosts::ShowMessageFunction);
  std::vector<std::string> steps;
  friend void PrintTo(const StepsCase& c, std::ostream* out) { *out << c.label; }
};

// The writing of one file, whole or not at all, over an existing one.
std::vector<std::string> Replacing(const std::string& name) {
  return {"check " + name + " opens for writing",
          "create " + name + ".vexmora-new",
          "write " + name + ".vexmora-new",
          "flush " + name + ".vexmora-new",
          "replace " + name + " with " + name + ".vexmora-new, setting it aside as " + name +
              ".vexmora-old",
          "delete " + name + ".vexmora-old"};
}
// ... keeping the replaced file as the newest earlier copy.
std::vector<std::string> Keeping(const std::string& name) {
  std::vector<std::string> steps = Replacing(name);
  steps.back() =
      "move " + name + ".vexmora-old to " + name + ".vexmora-1, written through, never replacing";
  return steps;
}
// What a command looks at before its first change: each file it will write
// must open for writing.
std::vector<std::string> Checking(std::initializer_list<const char*> names) {
  std::vector<std::string> steps;
  for (const char* name : names) {
    steps.push_back(std::string("check ") + name + " opens for writing");
  }
  return steps;
}
// ... and where there is none yet.
std::vector<std::string> Creating(const std::string& name) {
  return {"create " + name + ".vexmora-new", "write " + name + ".vexmora-new",
          "flush " + name + ".vexmora-new",
          "move " + name + ".vexmora-new to " + name + ", replacing, written through"};
}
std::vector<std::string> operator+(std::vector<std::string> first,
                                   const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class RecordedFileSteps : public CommandsTest, public ::testing::WithParamInterface<StepsCase> {};

TEST_P(RecordedFileSteps, WriteEachFileWholeBesideItThenPutItInPlace) {
  WriteBytes(folder.File("hosts"), kReplacement);
  GetParam().arrange();
  const CurrentDirectoryScope in(folder.Path());
  vcl::FileCalls calls;
  calls.createFile = RecordingCreate;
  calls.writeFile = RecordingWrite;
  calls.flushFileBuffers = RecordingFlush;
  calls.moveFileEx = RecordingMove;
  calls.replaceFile = RecordingReplace;
  calls.deleteFile = RecordingDelete;
  fileSteps.clear();
  {
    const FileCallsOverride recorded(calls);
    GetParam().command(RecordMessage);
  }

  EXPECT_EQ(fileSteps, GetParam().steps);
  EXPECT_EQ(shown.size(), 1u);
  for (const char* left : {"hosts.vexmora-new", "hosts.vexmora-old", "hostsbak.vexmora-new",
                           "hostsbak.vexmora-old", "hostsbak.vexmora-2", "hosts.vexmora-2"}) {
    EXPECT_FALSE(Exists(SystemHostsGuard::EtcFolder() + "\\" + left)) << left;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RecordedFileSteps,
    ::testing::Values(
        StepsCase{"RemoveAdsFirstBackup", [] {}, hosts::RemoveAds,
                  Checking({"hostsbak", "hosts"}) +
                      std::vector<std::string>{"check hostsbak opens for writing"} +
                      Creating("hostsbak") + Replacing("hosts")},
        StepsCase{"RemoveAdsOverAnOlderBackup",
                  [] { WriteBytes(SystemHostsGuard::Backup(), "older backup"); }, hosts::RemoveAds,
                  Checking({"hostsbak", "hosts"}) + Keeping("hostsbak") + Replacing("hosts")},
        // Already in place: nothing is written, backup or none.
        StepsCase{"RemoveAdsOverTheReplacementWithoutABackup",
                  [] { WriteBytes(SystemHostsGuard::Hosts(), kReplacement); },
                  hosts::RemoveAds,
                  {}},
        StepsCase{"RestoreOverTheBackup",
                  [] { WriteBytes(SystemHostsGuard::Backup(), kOriginal); },
                  hosts::RestoreHosts,
                  {}},
        // The user's file the restore replaces is kept.
        StepsCase{"Restore", [] { WriteBytes(SystemHostsGuard::Backup(), "backup"); },
                  hosts::RestoreHosts, Checking({"hosts"}) + Keeping("hosts")},
        StepsCase{"RestoreWithoutAHostsFile",
                  [] {
                    WriteBytes(SystemHostsGuard::Backup(), "backup");
                    RemovePath(SystemHostsGuard::Hosts());
                  },
                  hosts::RestoreHosts, Checking({"hosts", "hosts"}) + Creating("hosts")},
        // A write cut between ReplaceFileA's two renames: the old file is
        // put back under its name first, written through, as the swap's
        // own renames are.
        StepsCase{
            "RemoveAdsAfterAnInterruptedSwap",
            [] {
              RemovePath(SystemHostsGuard::Hosts());
              WriteBytes(kHostsSetAside, kOriginal);
            },
            hosts::RemoveAds,
            std::vector<std::string>{"move hosts.vexmora-old to hosts, written through, never "
                                     "replacing"} +
                Checking({"hostsbak", "hosts", "hostsbak"}) + Creating("hostsbak") +
                Replacing("hosts")},
        StepsCase{
            "RestoreAfterAnInterruptedBackup",
            [] {
              WriteBytes(kBackupSetAside, "backup");
              RemovePath(SystemHostsGuard::Backup());
            },
            hosts::RestoreHosts,
            std::vector<std::string>{"move hostsbak.vexmora-old to hostsbak, written through, "
                                     "never replacing"} +
                Checking({"hosts"}) + Keeping("hosts")}),
    [](const auto& param) { return std::string(param.param.label); });

// The system hosts file refusing its new content (security software, say):
// the box names it, and it keeps what it held.
struct RefusedInstallCase {
  const char* label;
  void (*command)(hosts::ShowMessageFunction);
  friend void PrintTo(const RefusedInstallCase& c, std::ostream* out) { *out << c.label; }
};

BOOL WINAPI HostsRefusesItsReplacement(LPCSTR replaced, LPCSTR replacement, LPCSTR setAside,
                                       DWORD flags, void*, void*) {
  if (lstrcmpiA(replaced, hosts::SystemHostsPath) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return ReplaceFileA(replaced, replacement, setAside, flags, nullptr, nullptr);
}

class RefusedInstall : public CommandsTest,
                       public ::testing::WithParamInterface<RefusedInstallCase> {};

TEST_P(RefusedInstall, NamesTheHostsFileAndLeavesItAsItWas) {
  WriteBytes(folder.File("hosts"), kReplacement);
  WriteBytes(SystemHostsGuard::Backup(), "backup");
  const CurrentDirectoryScope in(folder.Path());
  vcl::FileCalls calls;
  calls.replaceFile = HostsRefusesItsReplacement;
  std::string message;
  {
    const FileCallsOverride refusing(calls);
    message = Raised<vcl::EFCreateError>(GetParam().command).Message();
  }

  EXPECT_EQ(message, "Cannot create file \"" + SystemHostsGuard::Hosts() + "\". " +
                         vcl::SysErrorMessage(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_FALSE(Exists(hosts::StagedName(SystemHostsGuard::Hosts())));
  EXPECT_TRUE(events.empty()) << "no flush, no box of ours";
}

INSTANTIATE_TEST_SUITE_P(Commands, RefusedInstall,
                         ::testing::Values(RefusedInstallCase{"RemoveAds", hosts::RemoveAds},
                                           RefusedInstallCase{"Restore", hosts::RestoreHosts}),
                         [](const auto& param) { return std::string(param.param.label); });

// A click over a hosts file that already holds what it would write writes
// nothing: security software that asks at every write is not asked for nothing,
// and the DNS client never sees the file change. The click still flushes the
// cache and says it is done.
struct UnchangedCase {
  const char* label;
  void (*arrange)();
  void (*command)(hosts::ShowMessageFunction);
  const char* message;
  friend void PrintTo(const UnchangedCase& c, std::ostream* out) { *out << c.label; }
};

FILETIME LastWrite(const std::string& path) {
  FILETIME written{};
  const vcl::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  GetFileTime(file.Get(), nullptr, nullptr, &written);
  return written;
}

class NothingToChange : public CommandsTest, public ::testing::WithParamInterface<UnchangedCase> {};

TEST_P(NothingToChange, WritesNothingAndSaysItIsDone) {
  WriteBytes(folder.File("hosts"), kReplacement);
  GetParam().arrange();
  const std::string hostsBefore = ReadBytes(SystemHostsGuard::Hosts());
  const bool backupBefore = Exists(SystemHostsGuard::Backup());
  const std::string backupBytes = backupBefore ? ReadBytes(SystemHostsGuard::Backup()) : "";
  // Long ago, so that no rewrite could land on the same time.
  const FILETIME longAgo{0x12345678u, 0x01D00000u};
  {
    const vcl::FileHandle file(CreateFileA(SystemHostsGuard::Hosts().c_str(), FILE_WRITE_ATTRIBUTES,
                                           0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &longAgo));
  }
  const CurrentDirectoryScope in(folder.Path());

  GetParam().command(RecordMessage);

  const FILETIME after = LastWrite(SystemHostsGuard::Hosts());
  EXPECT_EQ(after.dwLowDateTime, longAgo.dwLowDateTime);
  EXPECT_EQ(after.dwHighDateTime, longAgo.dwHighDateTime);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), hostsBefore);
  ASSERT_EQ(Exists(SystemHostsGuard::Backup()), backupBefore);
  if (backupBefore) {
    EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), backupBytes);
  }
  EXPECT_EQ(events, (std::vector<std::string>{kFlush, GetParam().message}));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NothingToChange,
    ::testing::Values(UnchangedCase{"RemoveAdsOverTheReplacement",
                                    [] { WriteBytes(SystemHostsGuard::Hosts(), kReplacement); },
                                    hosts::RemoveAds, "修改成功"},
                      UnchangedCase{"RemoveAdsOverTheReplacementWithABackup",
                                    [] {
                                      WriteBytes(SystemHostsGuard::Hosts(), kReplacement);
                                      WriteBytes(SystemHostsGuard::Backup(), kOriginal);
                                    },
                                    hosts::RemoveAds, "修改成功"},
                      UnchangedCase{"RestoreOverTheBackup",
                                    [] { WriteBytes(SystemHostsGuard::Backup(), kOriginal); },
                                    hosts::RestoreHosts, "还原成功"}),
    [](const auto& param) { return std::string(param.param.label); });

// Two files of one size, alike but for one byte well past the first block
// a comparison reads.
const std::string kLong = PatternBytes(5 * 8192 + 300, 7);
const std::string kLongChangedFarIn = [] {
  std::string changed = kLong;
  changed[4 * 8192 + 17] ^= 0x20;
  return changed;
}();

// A hosts file that differs from the replacement only far in does not hold it:
// the replacement is installed, and the user's file backed up.
TEST_F(RemoveAdsTest, AHostsFileChangedFarInFromTheReplacementIsReplaced) {
  WriteBytes(SystemHostsGuard::Hosts(), kLongChangedFarIn);
  WriteBytes(folder.File("hosts"), kLong);
  const CurrentDirectoryScope in(folder.Path());

  hosts::RemoveAds(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kLong);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kLongChangedFarIn);
}

// What users do with their own file between clicks, and what 还原文件 must give
// back afterwards: whatever they made last, never an older file.
struct UserStory {
  const char* label;
  std::optional<std::string> backup; // from an earlier remove-ads
  std::string system;                // what the user's hosts file holds now
  std::string replacement;           // then 去除广告 with this, then 还原文件
  std::string restored;
  friend void PrintTo(const UserStory& c, std::ostream* out) { *out << c.label; }
};

class UserStories : public RemoveAdsTest, public ::testing::WithParamInterface<UserStory> {};

TEST_P(UserStories, RestoreGivesBackTheUsersNewestFile) {
  const UserStory& story = GetParam();
  if (story.backup) {
    WriteBytes(SystemHostsGuard::Backup(), *story.backup);
  }
  WriteBytes(SystemHostsGuard::Hosts(), story.system);
  WriteBytes(folder.File("hosts"), story.replacement);
  const CurrentDirectoryScope in(folder.Path());

  hosts::RemoveAds(RecordMessage);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), story.replacement);
  hosts::RestoreHosts(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), story.restored);
  EXPECT_EQ(shown, (std::vector<std::string>{"修改成功", "还原成功"}));
}

const std::string kOlder = "127.0.0.1 localhost\r\n";
const std::string kEdited = kOlder + "10.0.0.8 intranet\r\n";

INSTANTIATE_TEST_SUITE_P(
    Edits, UserStories,
    ::testing::Values(
        // Restored, then a line added, then a replacement made of that file.
        UserStory{"AReplacementBuiltOnTheEditedFile", kOlder, kEdited,
                  kEdited + "0.0.0.0 cupid.qiyi.com\r\n", kEdited},
        // Restored, then the last line removed.
        UserStory{"ALineRemovedAfterARestore", kEdited, kOlder, kReplacement, kOlder},
        UserStory{"ExactlyTheBackupKeepsIt", kEdited, kEdited, kReplacement, kEdited},
        UserStory{"ChangedFarInFromTheBackupIsBackedUp", kLong, kLongChangedFarIn, kReplacement,
                  kLongChangedFarIn},
        // An empty file holds nothing of the user's: the backup stays.
        UserStory{"AnEmptyFileBesideABackupKeepsTheBackup", kEdited, "", kReplacement, kEdited},
        // Without a backup, an empty file is what the user has: it comes back.
        UserStory{"AnEmptyFileWithoutABackupIsBackedUp", std::nullopt, "", kReplacement, ""}),
    [](const auto& param) { return std::string(param.param.label); });

// A comparison that cannot be made is never taken for "different": the command
// reports why and changes nothing. Only the one read fails, so a backup made
// all the same would be seen.
int readsBeforeFailure = -1;
BOOL WINAPI OneReadFails(HANDLE file, void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov) {
  if (readsBeforeFailure-- == 0) {
    *done = 0;
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  return ReadFile(file, buffer, count, done, ov);
}

class UnreadableWhileComparing : public RemoveAdsTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnreadableWhileComparing, IsAReadErrorAndChangesNothing) {
  // All three the same length, so every comparison reads both files.
  std::string replacement = kOriginal;
  replacement.back() = 'R';
  std::string backup = kOriginal;
  backup.back() = 'B';
  WriteBytes(folder.File("hosts"), replacement);
  WriteBytes(SystemHostsGuard::Backup(), backup);
  const CurrentDirectoryScope in(folder.Path());
  vcl::FileCalls calls;
  calls.readFile = OneReadFails;
  readsBeforeFailure = GetParam();
  {
    const FileCallsOverride unreadable(calls);
    const auto error = Raised<vcl::EReadError>(hosts::RemoveAds);
    EXPECT_EQ(error.Message(), "Stream read error");
  }
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), backup);
  EXPECT_TRUE(events.empty());
}

// The hosts file, then the replacement; the marker line; the hosts file, then
// the backup.
std::string WhichRead(const ::testing::TestParamInfo<int>& info) {
  const char* const names[] = {"HostsAgainstReplacement", "ReplacementAgainstHosts", "MarkerLine",
                               "HostsAgainstBackup", "BackupAgainstHosts"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Reads, UnreadableWhileComparing, ::testing::Values(0, 1, 2, 3, 4),
                         WhichRead);

TEST_F(RemoveAdsTest, ABackupHeldOpenElsewhereIsAnOpenErrorAndChangesNothing) {
  WriteBytes(folder.File("hosts"), kReplacement);
  WriteBytes(SystemHostsGuard::Backup(), "older backup");
  const CurrentDirectoryScope in(folder.Path());
  {
    const vcl::FileHandle held(CreateFileA(SystemHostsGuard::Backup().c_str(), GENERIC_READ, 0,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.Valid());
    const auto error = Raised<vcl::EFOpenError>(hosts::RemoveAds);
    EXPECT_EQ(error.Message(), "Cannot open file \"" + SystemHostsGuard::Backup() + "\". " +
                                   vcl::SysErrorMessage(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "older backup");
  EXPECT_TRUE(events.empty());
}

using RestoreTest = CommandsTest;

TEST_F(RestoreTest, NoBackupSaysSoAndTouchesNothing) {
  hosts::RestoreHosts(RecordMessage);

  EXPECT_EQ(shown, std::vector<std::string>{"备份文件不存在！"});
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
}

TEST_F(RestoreTest, AFolderNamedLikeTheBackupCountsAsNoBackup) {
  ASSERT_TRUE(CreateDirectoryA(SystemHostsGuard::Backup().c_str(), nullptr));

  hosts::RestoreHosts(RecordMessage);
  RemovePath(SystemHostsGuard::Backup());

  EXPECT_EQ(shown, std::vector<std::string>{"备份文件不存在！"});
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
}

class RestoreWithAttributes : public RestoreTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(RestoreWithAttributes, ProtectedBackupStillCountsAndIsOnlyRead) {
  WriteBytes(SystemHostsGuard::Backup(), "backed up\r\n");
  SetFileAttributesA(SystemHostsGuard::Backup().c_str(), GetParam());

  const DWORD protection = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD before = GetFileAttributesA(SystemHostsGuard::Backup().c_str()) & protection;
  // Wine keeps hidden and system in an extended attribute of the file, which
  // an ordinary user cannot write once the file is read-only: there the
  // backup reads back as read-only alone. Windows keeps all three.
  EXPECT_EQ(before & FILE_ATTRIBUTE_READONLY, GetParam() & FILE_ATTRIBUTE_READONLY);
  if (!RunningUnderWine()) {
    EXPECT_EQ(before, GetParam());
  }

  hosts::RestoreHosts(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), "backed up\r\n");
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "backed up\r\n");
  EXPECT_EQ(GetFileAttributesA(SystemHostsGuard::Backup().c_str()) & protection, before);
  EXPECT_EQ(shown, std::vector<std::string>{"还原成功"});
}

INSTANTIATE_TEST_SUITE_P(Attributes, RestoreWithAttributes,
                         ::testing::Values(FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN,
                                           FILE_ATTRIBUTE_SYSTEM,
                                           FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                               FILE_ATTRIBUTE_SYSTEM));

TEST_F(RestoreTest, MissingSystemHostsIsCreated) {
  WriteBytes(SystemHostsGuard::Backup(), kOriginal);
  RemovePath(SystemHostsGuard::Hosts());

  hosts::RestoreHosts(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_EQ(shown, std::vector<std::string>{"还原成功"});
}

TEST_F(RestoreTest, EmptyBackupEmptiesTheHostsFile) {
  WriteBytes(SystemHostsGuard::Backup(), "");

  hosts::RestoreHosts(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), "");
  EXPECT_EQ(shown, std::vector<std::string>{"还原成功"});
}

TEST_F(RestoreTest, TwoRestoresGiveTheSameResultAndKeepTheBackup) {
  WriteBytes(SystemHostsGuard::Backup(), kOriginal);
  WriteBytes(SystemHostsGuard::Hosts(), kReplacement);

  hosts::RestoreHosts(RecordMessage);
  const std::string afterFirst = ReadBytes(SystemHostsGuard::Hosts());
  hosts::RestoreHosts(RecordMessage);

  EXPECT_EQ(afterFirst, kOriginal);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
  EXPECT_EQ(shown, (std::vector<std::string>{"还原成功", "还原成功"}));
}

TEST_F(RestoreTest, ResultDoesNotDependOnTheCurrentDirectory) {
  WriteBytes(SystemHostsGuard::Backup(), kOriginal);
  for (const std::string& directory :
       {folder.Path(), SystemHostsGuard::EtcFolder(), std::string("C:\\")}) {
    WriteBytes(SystemHostsGuard::Hosts(), kReplacement);
    const CurrentDirectoryScope in(directory);

    hosts::RestoreHosts(RecordMessage);

    EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal) << directory;
  }
}

TEST_F(RestoreTest, HostsFileHeldOpenIsACreateErrorAndTheBackupIsUntouched) {
  WriteBytes(SystemHostsGuard::Backup(), "backup");
  {
    const HANDLE held = CreateFileA(SystemHostsGuard::Hosts().c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto error = Raised<vcl::EFCreateError>(hosts::RestoreHosts);
    CloseHandle(held);
    EXPECT_EQ(error.Message(), "Cannot create file \"" + SystemHostsGuard::Hosts() + "\". " +
                                   vcl::SysErrorMessage(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "backup");
  EXPECT_TRUE(shown.empty());
}

// A changed hosts file works at once only when Windows drops its cached lookups:
// once after each change, before the box that reports it; never when nothing
// changed or a command failed.
struct FlushCase {
  const char* name;
  void (*arrange)(const ScratchFolder& folder);
  void (*command)(hosts::ShowMessageFunction);
  std::vector<std::string> events;
};

class DnsFlushAfterCommands : public CommandsTest,
                              public ::testing::WithParamInterface<FlushCase> {};

TEST_P(DnsFlushAfterCommands, ComesOnceAfterEachChangeAndBeforeItsBox) {
  GetParam().arrange(folder);
  const CurrentDirectoryScope in(folder.Path());

  try {
    GetParam().command(RecordMessage);
  } catch (const vcl::Exception&) {
    // the failing cases: the box is the error's, shown by the caller
  }

  EXPECT_EQ(events, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DnsFlushAfterCommands,
    ::testing::Values(
        FlushCase{"RemoveAds",
                  [](const ScratchFolder& f) { WriteBytes(f.File("hosts"), kReplacement); },
                  hosts::RemoveAds,
                  {kFlush, "修改成功"}},
        FlushCase{"RemoveAdsAgain",
                  [](const ScratchFolder& f) {
                    WriteBytes(f.File("hosts"), kReplacement);
                    WriteBytes(SystemHostsGuard::Hosts(), kReplacement);
                  },
                  hosts::RemoveAds,
                  {kFlush, "修改成功"}},
        FlushCase{"Restore",
                  [](const ScratchFolder&) { WriteBytes(SystemHostsGuard::Backup(), kOriginal); },
                  hosts::RestoreHosts,
                  {kFlush, "还原成功"}},
        FlushCase{"RestoreWithoutBackup",
                  [](const ScratchFolder&) {},
                  hosts::RestoreHosts,
                  {"备份文件不存在！"}},
        FlushCase{"RemoveAdsWithoutReplacement", [](const ScratchFolder&) {}, hosts::RemoveAds, {}},
        FlushCase{"RemoveAdsWithoutSystemHosts",
                  [](const ScratchFolder& f) {
                    WriteBytes(f.File("hosts"), kReplacement);
                    RemovePath(SystemHostsGuard::Hosts());
                  },
                  hosts::RemoveAds,
                  {}},
        FlushCase{"RestoreOverAFolder",
                  [](const ScratchFolder&) {
                    WriteBytes(SystemHostsGuard::Backup(), kOriginal);
                    RemovePath(SystemHostsGuard::Hosts());
                    CreateDirectoryA(SystemHostsGuard::Hosts().c_str(), nullptr);
                  },
                  hosts::RestoreHosts,
                  {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The DNS service can be busy for minutes after a change to a large hosts file.
constexpr DWORD kBusyFlushMs = 10000;
bool BusyFlush() noexcept {
  Sleep(kBusyFlushMs);
  return true;
}

TEST_F(RemoveAdsTest, ABusyDnsServiceDelaysTheBoxByTheBoundAtMost) {
  WriteBytes(folder.File("hosts"), kReplacement);
  const CurrentDirectoryScope in(folder.Path());
  hosts::CurrentDnsCacheFlush() = BusyFlush;
  std::string hostsWhenShown;
  static std::string* seen = nullptr;
  seen = &hostsWhenShown;

  const auto start = std::chrono::steady_clock::now();
  hosts::RemoveAds([](const std::string& text) {
    RecordMessage(text);
    *seen = ReadBytes(SystemHostsGuard::Hosts());
  });

  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(shownAt - start).count();
  // The command's own work takes about a quarter of a second under the
  // emulated 32-bit loader and has taken over twice that on a loaded machine;
  // what matters is that the box comes long before the busy flush ends.
  EXPECT_LT(waited, hosts::DnsFlushPatienceMs + 3000)
      << "the box came " << waited << " ms after the click, with the flush busy for "
      << kBusyFlushMs << " ms";
  EXPECT_GE(waited, hosts::DnsFlushPatienceMs - 50) << "the flush was not waited for at all";
  EXPECT_EQ(hostsWhenShown, kReplacement) << "the box came before the change";
  EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
}

TEST_F(RemoveAdsTest, AFailedFlushStillReportsTheChange) {
  flushSucceeds = false;
  WriteBytes(folder.File("hosts"), kReplacement);
  const CurrentDirectoryScope in(folder.Path());

  hosts::RemoveAds(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kReplacement);
  EXPECT_EQ(events, (std::vector<std::string>{kFlush, "修改成功"}));
}

// Files of the user's beside the hosts file, under names other programs and
// Windows' own reset steps use, are never read, written, moved or deleted:
// not by clicks that succeed, nor by one whose swap is refused.
class UsersFileBesideHosts : public CommandsTest,
                             public ::testing::WithParamInterface<const char*> {
protected:
  std::string Path() const { return SystemHostsGuard::EtcFolder() + "\\" + GetParam(); }
  ~UsersFileBesideHosts() override { RemovePath(Path()); }
};

TEST_P(UsersFileBesideHosts, IsNeverTouched) {
  const std::string mine = std::string("# kept by hand as ") + GetParam() + "\r\n" + kOriginal;
  WriteBytes(Path(), mine);
  WriteBytes(folder.File("hosts"), kReplacement);
  const CurrentDirectoryScope in(folder.Path());

  hosts::RemoveAds(RecordMessage);
  hosts::RestoreHosts(RecordMessage);
  hosts::RemoveAds(RecordMessage);
  WriteBytes(folder.File("hosts"), kNewerList);
  {
    const FileCallsOverride refused(
        FileCallsWith([](vcl::FileCalls& c) { c.replaceFile = RefusedReplace; }));
    Raised<vcl::EFCreateError>(hosts::RemoveAds);
  }

  EXPECT_EQ(ReadBytes(Path()), mine);
  EXPECT_EQ(shown, (std::vector<std::string>{"修改成功", "还原成功", "修改成功"}));
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kReplacement);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
}

INSTANTIATE_TEST_SUITE_P(Names, UsersFileBesideHosts,
                         ::testing::Values("hosts.old", "hosts.new", "hostsbak.old", "hostsbak.new",
                                           "hosts.bak", "hosts.tmp"),
                         [](const auto& param) {
                           std::string name = param.param;
                           name[name.find('.')] = '_';
                           return name;
                         });

// A write interrupted between ReplaceFileA's two renames (a power cut, or an
// old file that could not be put back) leaves a file's old content under its
// set-aside name, and the file itself missing. The next click of either
// command puts it back and goes on as usual.

struct InterruptedCase {
  const char* label;
  void (*arrange)();
  void (*command)(hosts::ShowMessageFunction);
  std::string hostsAfter;
  std::optional<std::string> backupAfter;
  const char* message;
  // Where putting the old file back is refused (security software, say): the
  // box names that set-aside file, where the old content then is, and both
  // names stay as they were for a later click.
  std::string putBackRefused = {};
  friend void PrintTo(const InterruptedCase& c, std::ostream* out) { *out << c.label; }
};

std::string refusedPutBack;
BOOL WINAPI PutBackRefusingMove(LPCSTR from, LPCSTR to, DWORD flags) {
  if (lstrcmpiA(from, refusedPutBack.c_str()) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return MoveFileExA(from, to, flags);
}

// Remove-ads was putting the replacement in place; there was no backup yet.
void InstallInterruptedWithoutABackup() {
  RemovePath(SystemHostsGuard::Hosts());
  WriteBytes(kHostsSetAside, kOriginal);
  WriteBytes(kHostsStaged, kReplacement);
}
// A restore was putting the backup back over a list of ours.
void RestoreInterrupted() {
  WriteBytes(SystemHostsGuard::Backup(), kOriginal);
  RemovePath(SystemHostsGuard::Hosts());
  WriteBytes(kHostsSetAside, kOlderList);
  WriteBytes(kHostsStaged, kOriginal);
}
// Remove-ads was replacing an older backup with the user's file.
void BackupInterrupted() {
  WriteBytes(kBackupSetAside, "older backup\r\n");
  WriteBytes(kBackupStaged, kOriginal);
}
// Where the file is there, its set-aside is a leftover and is never moved over it.
void LeftoverBesideTheHostsFile() {
  WriteBytes(kHostsSetAside, "left by an earlier swap");
}

class InterruptedWrite : public CommandsTest,
                         public ::testing::WithParamInterface<InterruptedCase> {};

TEST_P(InterruptedWrite, IsRecoveredByTheNextClick) {
  const InterruptedCase& c = GetParam();
  WriteBytes(folder.File("hosts"), kReplacement);
  c.arrange();
  const CurrentDirectoryScope in(folder.Path());
  if (!c.putBackRefused.empty()) {
    const std::string setAsideBefore = ReadBytes(c.putBackRefused);
    refusedPutBack = c.putBackRefused;
    const FileCallsOverride refusing(
        FileCallsWith([](vcl::FileCalls& calls) { calls.moveFileEx = PutBackRefusingMove; }));

    const auto error = Raised<vcl::EFCreateError>(c.command);

    EXPECT_EQ(error.Message(), CreateErrorText(c.putBackRefused, ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadBytes(c.putBackRefused), setAsideBefore);
    EXPECT_FALSE(Exists(c.putBackRefused.substr(0, c.putBackRefused.rfind(".vexmora-old"))));
    EXPECT_TRUE(events.empty());
    return;
  }

  c.command(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), c.hostsAfter);
  ASSERT_EQ(Exists(SystemHostsGuard::Backup()), c.backupAfter.has_value());
  if (c.backupAfter) {
    EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), *c.backupAfter);
  }
  EXPECT_EQ(shown, std::vector<std::string>{c.message});
  if (c.command == hosts::RemoveAds) {
    for (const std::string& left : {kHostsSetAside, kHostsStaged, kBackupSetAside, kBackupStaged}) {
      EXPECT_FALSE(Exists(left)) << left;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, InterruptedWrite,
    ::testing::Values(
        InterruptedCase{"HostsWithoutABackupThenRemoveAds", InstallInterruptedWithoutABackup,
                        hosts::RemoveAds, kReplacement, kOriginal, "修改成功"},
        InterruptedCase{"HostsWithoutABackupThenRestore", InstallInterruptedWithoutABackup,
                        hosts::RestoreHosts, kOriginal, std::nullopt, "备份文件不存在！"},
        InterruptedCase{"HostsWithABackupThenRemoveAds", RestoreInterrupted, hosts::RemoveAds,
                        kReplacement, kOriginal, "修改成功"},
        InterruptedCase{"HostsWithABackupThenRestore", RestoreInterrupted, hosts::RestoreHosts,
                        kOriginal, kOriginal, "还原成功"},
        InterruptedCase{"BackupThenRemoveAds", BackupInterrupted, hosts::RemoveAds, kReplacement,
                        kOriginal, "修改成功"},
        InterruptedCase{"BackupThenRestore", BackupInterrupted, hosts::RestoreHosts,
                        "older backup\r\n", "older backup\r\n", "还原成功"},
        InterruptedCase{"LeftoverBesideTheHostsFile", LeftoverBesideTheHostsFile, hosts::RemoveAds,
                        kReplacement, kOriginal, "修改成功"},
        InterruptedCase{"HostsPutBackRefusedThenRemoveAds", InstallInterruptedWithoutABackup,
                        hosts::RemoveAds, "", std::nullopt, "", kHostsSetAside},
        InterruptedCase{"HostsPutBackRefusedThenRestore", RestoreInterrupted, hosts::RestoreHosts,
                        "", kOriginal, "", kHostsSetAside},
        InterruptedCase{"BackupPutBackRefusedThenRestore", BackupInterrupted, hosts::RestoreHosts,
                        "", std::nullopt, "", kBackupSetAside}),
    [](const auto& param) { return std::string(param.param.label); });

// A missing hosts file with nothing of ours beside it is what it always was.
TEST_F(RestoreTest, MissingHostsFileWithoutASetAsideIsCreatedFromTheBackup) {
  WriteBytes(SystemHostsGuard::Backup(), kOriginal);
  RemovePath(SystemHostsGuard::Hosts());

  hosts::RestoreHosts(RecordMessage);

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_FALSE(Exists(kHostsSetAside));
}

// A set-aside file left by an earlier swap, held by a scanner: nothing is
// changed, and the box names the file in the way. Its content decides whether
// it is kept, so one that cannot be read is refused as unread; once it is free,
// the next click goes through.
TEST_F(RemoveAdsTest, ASetAsideFileHeldElsewhereStopsBeforeAnythingChanges) {
  WriteBytes(SystemHostsGuard::Backup(), "older backup");
  WriteBytes(kHostsSetAside, "left by an earlier swap");
  WriteBytes(folder.File("hosts"), kReplacement);
  const CurrentDirectoryScope in(folder.Path());
  {
    const vcl::FileHandle scanner(CreateFileA(kHostsSetAside.c_str(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(scanner.Valid());
    const auto error = Raised<vcl::EFOpenError>(hosts::RemoveAds);
    EXPECT_EQ(error.Message(), "Cannot open file \"" + kHostsSetAside + "\". " +
                                   vcl::SysErrorMessage(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "older backup");
  EXPECT_EQ(ReadBytes(kHostsSetAside), "left by an earlier swap");
  EXPECT_FALSE(Exists(kBackupStaged));
  EXPECT_FALSE(Exists(SystemHostsGuard::Backup() + ".vexmora-1"));
  EXPECT_TRUE(events.empty());

  hosts::RemoveAds(RecordMessage);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kReplacement);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
  EXPECT_FALSE(Exists(kHostsSetAside));
  // Nothing says it holds nothing of the user's: it is kept.
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts() + ".vexmora-1"), "left by an earlier swap");
}

// A scanner that allows deleting (indexers and most scanners do) would turn a
// delete into a mark: the name stays, refusing every open, until it lets go.
// So a leftover to remove must be free of every other program before anything
// changes: the box names it, and nothing is marked, moved or written.
struct PendingDeleteCase {
  const char* label;
  std::string setAside;
  void (*command)(hosts::ShowMessageFunction);
  const char* then;
  friend void PrintTo(const PendingDeleteCase& c, std::ostream* out) { *out << c.label; }
};

class PendingDelete : public CommandsTest,
                      public ::testing::WithParamInterface<PendingDeleteCase> {};

TEST_P(PendingDelete, OfALeftoverStopsBeforeAnythingIsWritten) {
  const PendingDeleteCase& c = GetParam();
  WriteBytes(SystemHostsGuard::Hosts(), kOlderList);
  WriteBytes(SystemHostsGuard::Backup(), kOriginal);
  // What nothing keeps: for hosts, the backup's bytes; for hostsbak, the
  // newest earlier copy's.
  WriteBytes(c.setAside, kOriginal);
  WriteBytes(SystemHostsGuard::Backup() + ".vexmora-1", kOriginal);
  WriteBytes(folder.File("hosts"), kNewerList);
  const CurrentDirectoryScope in(folder.Path());
  {
    const vcl::FileHandle scanner(CreateFileA(
        c.setAside.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(scanner.Valid());
    const auto error = Raised<vcl::EFCreateError>(c.command);
    EXPECT_EQ(error.Message(), CreateErrorText(c.setAside, ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOlderList);
    EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
    EXPECT_EQ(ReadBytes(c.setAside), kOriginal) << "marked for deletion";
    EXPECT_FALSE(Exists(kHostsStaged));
    EXPECT_FALSE(Exists(kBackupStaged));
    EXPECT_TRUE(events.empty());
  }

  c.command(RecordMessage);
  EXPECT_EQ(shown, std::vector<std::string>{c.then});
  EXPECT_FALSE(Exists(c.setAside));
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, PendingDelete,
    ::testing::Values(PendingDeleteCase{"BesideTheHostsFileThenRemoveAds", kHostsSetAside,
                                        hosts::RemoveAds, "修改成功"},
                      PendingDeleteCase{"BesideTheBackupThenRemoveAds", kBackupSetAside,
                                        hosts::RemoveAds, "修改成功"},
                      PendingDeleteCase{"BesideTheHostsFileThenRestore", kHostsSetAside,
                                        hosts::RestoreHosts, "还原成功"}),
    [](const auto& param) { return std::string(param.param.label); });

// The name of a leftover whose delete was only marked goes when the scanner
// lets go, which may be during the last pause: looked at once more after it,
// the name is gone and the click goes on.
std::string markedLeftover;
int pauses = 0;
BOOL WINAPI MarkOnly(LPCSTR name) {
  if (lstrcmpiA(name, markedLeftover.c_str()) == 0) {
    return TRUE; // marked: the name stays until the scanner lets go
  }
  return DeleteFileA(name);
}
void WINAPI LetGoInTheLastPause(DWORD) {
  if (++pauses == static_cast<int>(std::size(vcl::SharingRetryWaitsMs))) {
    DeleteFileA(markedLeftover.c_str());
    markedLeftover.clear(); // let go: later deletes are real
  }
}

// A list of ours over the original, and beside it a leftover holding the
// backup's bytes (nothing to keep), whose deletion the seam only marks.
void ArrangeALeftoverToRemove(const ScratchFolder& folder) {
  WriteBytes(SystemHostsGuard::Hosts(), kOlderList);
  WriteBytes(SystemHostsGuard::Backup(), kOriginal);
  WriteBytes(kHostsSetAside, kOriginal);
  WriteBytes(folder.File("hosts"), kNewerList);
  markedLeftover = kHostsSetAside;
  pauses = 0;
}

TEST_F(RemoveAdsTest, ALeftoverGoneDuringTheLastPauseLetsTheClickGoOn) {
  ArrangeALeftoverToRemove(folder);
  const CurrentDirectoryScope in(folder.Path());
  {
    const FileCallsOverride calls(FileCallsWith([](vcl::FileCalls& c) {
      c.deleteFile = MarkOnly;
      c.sleep = LetGoInTheLastPause;
    }));
    hosts::RemoveAds(RecordMessage);
  }

  EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
  EXPECT_EQ(pauses, static_cast<int>(std::size(vcl::SharingRetryWaitsMs)));
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kNewerList);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
}

// A scanner may take hold of a leftover, sharing its deletion, between the
// click's look and its removal: the delete only marks it, and while its name
// stays the swap could not set the file aside. The click stops there, naming
// it, before anything is written.
void WINAPI NeverLetsGo(DWORD) {
  ++pauses;
}

TEST_F(RemoveAdsTest, ALeftoverMarkedAndNeverGoneStopsTheClickNamingIt) {
  ArrangeALeftoverToRemove(folder);
  const CurrentDirectoryScope in(folder.Path());
  std::string message;
  {
    const FileCallsOverride calls(FileCallsWith([](vcl::FileCalls& c) {
      c.deleteFile = MarkOnly;
      c.sleep = NeverLetsGo;
    }));
    message = Raised<vcl::EFCreateError>(hosts::RemoveAds).Message();
  }
  markedLeftover.clear();

  EXPECT_EQ(message, CreateErrorText(kHostsSetAside, ERROR_DELETE_PENDING));
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOlderList);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
  EXPECT_FALSE(Exists(kHostsStaged));
  EXPECT_FALSE(Exists(kBackupStaged));
  EXPECT_TRUE(events.empty());
}

// Two running copies of the program: a command started while another runs
// waits for it, then runs on what it left. Played by two threads through the
// file-call seam: the first stops half way (its backup about to be written)
// until the second has started, and records whether the second reached any
// file meanwhile. Each command works on a thread of its own: the first's is
// the first to reach a file.
namespace overlap {
DWORD firstThread = 0;
vcl::KernelHandle firstHalfWay;
vcl::KernelHandle secondStarted;
vcl::KernelHandle secondReachedAFile;
bool interleaved = false;
std::mutex shownLock;
std::vector<std::string> said;

void Record(const std::string& text) {
  const std::lock_guard<std::mutex> lock(shownLock);
  said.push_back(text);
}

HANDLE WINAPI CreateFileWatched(LPCSTR name, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE model) {
  if (firstThread == 0) {
    firstThread = GetCurrentThreadId();
  }
  if (GetCurrentThreadId() != firstThread) {
    SetEvent(secondReachedAFile.Get());
  } else if (disposition == CREATE_ALWAYS && !interleaved &&
             WaitForSingleObject(firstHalfWay.Get(), 0) == WAIT_TIMEOUT) {
    SetEvent(firstHalfWay.Get());
    WaitForSingleObject(secondStarted.Get(), 60000);
    // The second command reaches a file within microseconds unless it waits.
    interleaved = WaitForSingleObject(secondReachedAFile.Get(), 2000) == WAIT_OBJECT_0;
  }
  return CreateFileA(name, access, share, security, disposition, flags, model);
}

DWORD WINAPI First(void*) {
  hosts::RemoveAds(Record);
  return 0;
}
DWORD WINAPI Second(void*) {
  SetEvent(secondStarted.Get());
  hosts::RemoveAds(Record);
  return 0;
}
} // namespace overlap

TEST_F(RemoveAdsTest, CommandsOfTwoRunningCopiesNeverInterleave) {
  using namespace overlap;
  WriteBytes(folder.File("hosts"), kNewerList);
  const CurrentDirectoryScope in(folder.Path());
  firstHalfWay.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  secondStarted.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  secondReachedAFile.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  interleaved = false;
  firstThread = 0;
  said.clear();
  const FileCallsOverride calls(
      FileCallsWith([](vcl::FileCalls& c) { c.createFile = CreateFileWatched; }));

  const vcl::KernelHandle first(CreateThread(nullptr, 0, First, nullptr, 0, nullptr));
  ASSERT_EQ(WaitForSingleObject(firstHalfWay.Get(), 60000), WAIT_OBJECT_0);
  const vcl::KernelHandle second(CreateThread(nullptr, 0, Second, nullptr, 0, nullptr));
  ASSERT_EQ(WaitForSingleObject(first.Get(), 60000), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(second.Get(), 60000), WAIT_OBJECT_0);

  EXPECT_FALSE(interleaved) << "the second command reached a file while the first was half way";
  EXPECT_EQ(said, (std::vector<std::string>{"修改成功", "修改成功"}));
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kNewerList);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
}

} // namespace
