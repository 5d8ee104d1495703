// One file under two names: a write through one name is a write to both. The
// backup may never be the hosts file under another name, and a name of ours
// that leads to another file is never written through nor moved.
//
// Wine makes hard links for real, so those are made. Wine 8's
// CreateSymbolicLinkA says it succeeded and makes nothing, and Wine shows no
// reparse point, so symbolic links and junctions are played through the
// file-call seam as Windows documents them: a name whose attributes carry
// FILE_ATTRIBUTE_REPARSE_POINT, opened as the file it leads to, removed by
// DeleteFileA (RemoveDirectoryA for a directory link) as a name alone.

#include "commands/Commands.h"

#include "commands/DnsCache.h"
#include "files/EarlierCopies.h"
#include "files/ReplaceWholeFile.h"
#include "tests/Raised.h"
#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"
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
int flushes = 0;
bool CountFlush() noexcept {
  ++flushes;
  return true;
}

const std::string kOriginal = "127.0.0.1 localhost\r\n10.0.0.8 intranet\r\n";
const std::string kList = ListOfOurs("0.0.0.0 atm.youku.com\r\n");

std::optional<std::string> Content(const std::string& path) {
  return Exists(path) ? std::optional(ReadBytes(path)) : std::nullopt;
}

bool SameName(const char* one, const std::string& other) {
  return lstrcmpiA(vcl::ExpandFileName(one).c_str(), other.c_str()) == 0;
}

// A symbolic link played in the seam: the name, where it leads, whether it is
// a directory link, and what was done to the name itself.
struct PlayedLink {
  std::string name;
  std::string target;
  bool directory = false;
  bool there = false;
  std::vector<std::string> calls; // moves and deletes of the name
};
PlayedLink link;

HANDLE WINAPI OpenThroughLink(LPCSTR name, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE model) {
  const bool through = link.there && SameName(name, link.name);
  return CreateFileA(through ? link.target.c_str() : name, access, share, security, disposition,
                     flags, model);
}
DWORD WINAPI LinkAttributes(LPCSTR name) {
  if (link.there && SameName(name, link.name)) {
    return FILE_ATTRIBUTE_REPARSE_POINT |
           (link.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
  }
  return GetFileAttributesA(name);
}
BOOL WINAPI DeleteLink(LPCSTR name) {
  if (link.there && SameName(name, link.name)) {
    link.calls.push_back("delete");
    if (link.directory) {
      SetLastError(ERROR_ACCESS_DENIED); // DeleteFileA refuses a directory link
      return FALSE;
    }
    link.there = false;
    return DeleteFileA(name); // and the file that stood for it, where there is one
  }
  return DeleteFileA(name);
}
BOOL WINAPI MoveLink(LPCSTR from, LPCSTR to, DWORD flags) {
  if (link.there && (SameName(from, link.name) || SameName(to, link.name))) {
    link.calls.push_back(std::string("move ") + from + " to " + to);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return MoveFileExA(from, to, flags);
}
BOOL WINAPI ReplaceThroughLink(LPCSTR replaced, LPCSTR replacement, LPCSTR setAside, DWORD flags,
                               void*, void*) {
  if (link.there && (SameName(setAside, link.name) || SameName(replaced, link.name))) {
    link.calls.push_back(std::string("replace with ") + setAside);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return ReplaceFileA(replaced, replacement, setAside, flags, nullptr, nullptr);
}

vcl::FileCalls PlayingTheLink() {
  return FileCallsWith([](vcl::FileCalls& c) {
    c.createFile = OpenThroughLink;
    c.getFileAttributes = LinkAttributes;
    c.deleteFile = DeleteLink;
    c.moveFileEx = MoveLink;
    c.replaceFile = ReplaceThroughLink;
  });
}

class Links : public ::testing::Test {
protected:
  Links() {
    shown.clear();
    flushes = 0;
    link = PlayedLink{};
    WriteBytes(SystemHostsGuard::Hosts(), kOriginal);
    WriteBytes(folder.File("hosts"), kList);
  }
  SystemHostsGuard systemHosts;
  ScratchFolder folder;
  DnsFlushOverride countFlushes{CountFlush};
};

// hostsbak as a second name for hosts: either command would say it worked
// while the original is in neither name. Both refuse, changing nothing.
struct SecondNameCase {
  const char* label;
  bool played; // a symbolic link (played) or a hard link (real)
  void (*command)(hosts::ShowMessageFunction);
  // Files an interrupted swap left under set-aside names beside both: the
  // second name is asked about before any of them is kept or removed.
  bool leftovers = false;
  friend void PrintTo(const SecondNameCase& c, std::ostream* out) { *out << c.label; }
};

class BackupAsASecondNameForHosts : public Links,
                                    public ::testing::WithParamInterface<SecondNameCase> {};

TEST_P(BackupAsASecondNameForHosts, IsRefusedAndNothingChanges) {
  const SecondNameCase& c = GetParam();
  std::optional<FileCallsOverride> calls;
  if (c.played) {
    link = {SystemHostsGuard::Backup(), SystemHostsGuard::Hosts(), false, true, {}};
    calls.emplace(PlayingTheLink());
  } else {
    ASSERT_TRUE(CreateHardLinkA(SystemHostsGuard::Backup().c_str(),
                                SystemHostsGuard::Hosts().c_str(), nullptr));
  }
  if (c.leftovers) {
    WriteBytes(hosts::SetAsideName(SystemHostsGuard::Hosts()), "an older hosts file\r\n");
    WriteBytes(hosts::SetAsideName(SystemHostsGuard::Backup()), "an older backup\r\n");
  }
  const std::map<std::string, std::string> before = EtcFolderFiles();
  const CurrentDirectoryScope in(folder.Path());

  c.command(RecordMessage);

  EXPECT_EQ(shown, std::vector<std::string>{kBackupIsTheSystemFileMessage});
  EXPECT_EQ(EtcFolderFiles(), before);
  EXPECT_EQ(flushes, 0);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_TRUE(link.calls.empty());
  for (const std::string& file : {SystemHostsGuard::Hosts(), SystemHostsGuard::Backup()}) {
    EXPECT_FALSE(Exists(hosts::StagedName(file)));
    EXPECT_FALSE(Exists(hosts::EarlierCopyName(file, 1)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, BackupAsASecondNameForHosts,
    ::testing::Values(
        SecondNameCase{"HardLinkThenRemoveAds", false, hosts::RemoveAds},
        SecondNameCase{"HardLinkThenRestore", false, hosts::RestoreHosts},
        SecondNameCase{"HardLinkWithLeftoversThenRemoveAds", false, hosts::RemoveAds, true},
        SecondNameCase{"HardLinkWithLeftoversThenRestore", false, hosts::RestoreHosts, true},
        SecondNameCase{"SymbolicLinkThenRemoveAds", true, hosts::RemoveAds},
        SecondNameCase{"SymbolicLinkThenRestore", true, hosts::RestoreHosts}),
    [](const auto& param) { return std::string(param.param.label); });

// A staged name that leads to another file: the new content would be written
// into that file. The name itself goes first, and the content is written into
// a file of its own.
struct StagedLinkCase {
  const char* label;
  bool played;
  std::string staged; // which staged name, leading to the backup
  std::string hostsBefore;
  std::string backupAfter;
  std::string keptAfter; // the backup's newest earlier copy, or "" for none
  friend void PrintTo(const StagedLinkCase& c, std::ostream* out) { *out << c.label; }
};

class StagedNameAsALink : public Links, public ::testing::WithParamInterface<StagedLinkCase> {};

TEST_P(StagedNameAsALink, IsRemovedAndNeverWrittenThrough) {
  const StagedLinkCase& c = GetParam();
  WriteBytes(SystemHostsGuard::Hosts(), c.hostsBefore);
  WriteBytes(SystemHostsGuard::Backup(), kOriginal);
  std::optional<FileCallsOverride> calls;
  if (c.played) {
    WriteBytes(c.staged, "stands for the link");
    link = {c.staged, SystemHostsGuard::Backup(), false, true, {}};
    calls.emplace(PlayingTheLink());
  } else {
    ASSERT_TRUE(CreateHardLinkA(c.staged.c_str(), SystemHostsGuard::Backup().c_str(), nullptr));
  }
  const CurrentDirectoryScope in(folder.Path());

  hosts::RemoveAds(RecordMessage);

  EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kList);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), c.backupAfter);
  const std::string kept = hosts::EarlierCopyName(SystemHostsGuard::Backup(), 1);
  EXPECT_EQ(Exists(kept) ? ReadBytes(kept) : "", c.keptAfter);
  if (c.played) {
    EXPECT_FALSE(link.there) << "the link was never removed";
  }
}

const std::string kBackupStaged = SystemHostsGuard::Backup() + ".vexmora-new";
const std::string kHostsStaged = SystemHostsGuard::Hosts() + ".vexmora-new";
const std::string kUsersNewer = "127.0.0.1 localhost\r\n10.0.0.9 printer\r\n";

INSTANTIATE_TEST_SUITE_P(
    Links, StagedNameAsALink,
    ::testing::Values(
        // The user's newer file is backed up; the original becomes an earlier copy.
        StagedLinkCase{"BackupsStagedNameHardLinked", false, kBackupStaged, kUsersNewer,
                       kUsersNewer, kOriginal},
        StagedLinkCase{"BackupsStagedNameSymbolicLink", true, kBackupStaged, kUsersNewer,
                       kUsersNewer, kOriginal},
        // A list of ours is installed over without a backup being made.
        StagedLinkCase{"HostsStagedNameHardLinkedToTheBackup", false, kHostsStaged,
                       ListOfOurs("0.0.0.0 older.example\r\n"), kOriginal, ""},
        StagedLinkCase{"HostsStagedNameSymbolicLinkToTheBackup", true, kHostsStaged,
                       ListOfOurs("0.0.0.0 older.example\r\n"), kOriginal, ""}),
    [](const auto& param) { return std::string(param.param.label); });

// A file is the same file only on the same volume: the hosts file beside the
// program on a USB stick may have the system file's index on its own volume.
// Two volumes played in the seam: the file beside the program answers with the
// system file's index, on its own volume or on the system file's.
struct VolumePlay {
  std::map<HANDLE, std::string> opened;
  std::string beside;
  bool sameVolume = false;
};
VolumePlay volumes;

HANDLE WINAPI OpenNoted(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                        DWORD disposition, DWORD flags, HANDLE model) {
  const HANDLE file = CreateFileA(name, access, share, security, disposition, flags, model);
  volumes.opened[file] = vcl::ExpandFileName(name);
  return file;
}
BOOL WINAPI IdentityOnTwoVolumes(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  if (!GetFileInformationByHandle(file, info)) {
    return FALSE;
  }
  const std::string& name = volumes.opened[file];
  if (lstrcmpiA(name.c_str(), volumes.beside.c_str()) == 0) {
    BY_HANDLE_FILE_INFORMATION system{};
    const vcl::FileHandle hosts(CreateFileA(SystemHostsGuard::Hosts().c_str(), 0,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    GetFileInformationByHandle(hosts.Get(), &system);
    info->nFileIndexHigh = system.nFileIndexHigh;
    info->nFileIndexLow = system.nFileIndexLow;
    info->dwVolumeSerialNumber = system.dwVolumeSerialNumber + (volumes.sameVolume ? 0 : 1);
  }
  return TRUE;
}

class TwoVolumes : public Links, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoVolumes, TellTheFileBesideTheProgramFromTheSystemFile) {
  const bool sameVolume = GetParam();
  WriteBytes(SystemHostsGuard::Hosts(), kOriginal);
  WriteBytes(folder.File("hosts"), kList);
  volumes = VolumePlay{{}, vcl::ExpandFileName(folder.File("hosts")), sameVolume};
  const CurrentDirectoryScope in(folder.Path());
  {
    const FileCallsOverride calls(FileCallsWith([](vcl::FileCalls& c) {
      c.createFile = OpenNoted;
      c.getFileInformationByHandle = IdentityOnTwoVolumes;
    }));
    hosts::RemoveAds(RecordMessage);
  }

  if (sameVolume) { // the same index on the same volume: the same file
    EXPECT_EQ(shown, std::vector<std::string>{kReplacementIsTheSystemFileMessage});
    EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  } else {
    EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
    EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kList);
  }
}

INSTANTIATE_TEST_SUITE_P(Links, TwoVolumes, ::testing::Bool(), [](const auto& param) {
  return std::string(param.param ? "SameIndexOnTheSameVolume" : "SameIndexOnAnotherVolume");
});

// A hard link under a staged name is a second name of the file it leads to,
// whose attributes it shares: removed as a name, it leaves hostsbak read-only
// and hidden as it was.
TEST_F(Links, AStagedNameLinkedToTheBackupLeavesTheBackupsAttributesAsTheyWere) {
  WriteBytes(SystemHostsGuard::Hosts(), ListOfOurs("0.0.0.0 older.example\r\n"));
  WriteBytes(SystemHostsGuard::Backup(), kOriginal);
  ASSERT_TRUE(CreateHardLinkA(kHostsStaged.c_str(), SystemHostsGuard::Backup().c_str(), nullptr));
  constexpr DWORD kProtected = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  ASSERT_TRUE(SetFileAttributesA(SystemHostsGuard::Backup().c_str(), kProtected));
  // Windows holds both. Wine keeps "hidden" in an extended attribute of the
  // file, which an ordinary user may not write once the same call has made the
  // file read-only: there the file is read-only alone, whoever sets the two
  // in one call, this test or the program putting them back.
  const DWORD before = GetFileAttributesA(SystemHostsGuard::Backup().c_str()) & kProtected;
  ASSERT_NE(before & FILE_ATTRIBUTE_READONLY, 0u);
  const CurrentDirectoryScope in(folder.Path());

  hosts::RemoveAds(RecordMessage);

  const DWORD after = GetFileAttributesA(SystemHostsGuard::Backup().c_str());
  SetFileAttributesA(SystemHostsGuard::Backup().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
  EXPECT_FALSE(Exists(kHostsStaged));
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);
  EXPECT_EQ(after & kProtected, before) << "hostsbak's attributes were cleared";
}

// Anything but a regular file under a name of ours, whatever it is, is the
// user's: never moved into the file's place (also where the file is missing
// and the name would otherwise be put back), never removed, named in the box,
// nothing changed.
enum class Thing { Folder, FileLink, DirectoryLink };
struct NotAFileCase {
  const char* label;
  Thing thing;
  std::string name;
  void (*command)(hosts::ShowMessageFunction);
  void (*arrange)() = [] {}; // after the files are written
  friend void PrintTo(const NotAFileCase& c, std::ostream* out) { *out << c.label; }
};

class NotAFileUnderOurName : public Links, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFileUnderOurName, IsNeverMovedAndTheBoxNamesIt) {
  const NotAFileCase& c = GetParam();
  WriteBytes(SystemHostsGuard::Hosts(), kUsersNewer);
  WriteBytes(SystemHostsGuard::Backup(), kOriginal);
  WriteBytes(folder.File("elsewhere"), "a file of the user's elsewhere");
  c.arrange();
  const std::optional<std::string> hostsBefore = Content(SystemHostsGuard::Hosts());
  const std::optional<std::string> backupBefore = Content(SystemHostsGuard::Backup());
  std::optional<FileCallsOverride> calls;
  if (c.thing == Thing::Folder) {
    ASSERT_TRUE(CreateDirectoryA(c.name.c_str(), nullptr));
  } else {
    link = {c.name,
            c.thing == Thing::FileLink ? folder.File("elsewhere") : folder.Path(),
            c.thing == Thing::DirectoryLink,
            true,
            {}};
    calls.emplace(PlayingTheLink());
  }
  const CurrentDirectoryScope in(folder.Path());

  const auto error = Raised<vcl::EFCreateError>([&] { c.command(RecordMessage); });

  EXPECT_EQ(error.Message(), CreateErrorText(c.name, ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(link.calls.empty()) << link.calls.front();
  if (c.thing == Thing::Folder) {
    const DWORD attributes = GetFileAttributesA(c.name.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    RemoveDirectoryA(c.name.c_str());
  }
  EXPECT_EQ(Content(SystemHostsGuard::Hosts()), hostsBefore);
  EXPECT_EQ(Content(SystemHostsGuard::Backup()), backupBefore);
  EXPECT_EQ(ReadBytes(folder.File("elsewhere")), "a file of the user's elsewhere");
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(flushes, 0);
}

void HostsMissing() {
  RemovePath(SystemHostsGuard::Hosts());
}
void BackupMissing() {
  RemovePath(SystemHostsGuard::Backup());
}

const std::string kHostsSetAside = SystemHostsGuard::Hosts() + ".vexmora-old";
const std::string kBackupSetAside = SystemHostsGuard::Backup() + ".vexmora-old";
const std::string kBackupKept1 = SystemHostsGuard::Backup() + ".vexmora-1";
const std::string kBackupKept3 = SystemHostsGuard::Backup() + ".vexmora-3";
const std::string kHostsKept2 = SystemHostsGuard::Hosts() + ".vexmora-2";

INSTANTIATE_TEST_SUITE_P(
    Names, NotAFileUnderOurName,
    ::testing::Values(
        NotAFileCase{"FolderAsHostsSetAside", Thing::Folder, kHostsSetAside, hosts::RemoveAds},
        NotAFileCase{"FileLinkAsHostsSetAside", Thing::FileLink, kHostsSetAside, hosts::RemoveAds},
        NotAFileCase{"DirectoryLinkAsHostsSetAside", Thing::DirectoryLink, kHostsSetAside,
                     hosts::RestoreHosts},
        NotAFileCase{"FileLinkAsBackupSetAside", Thing::FileLink, kBackupSetAside,
                     hosts::RemoveAds},
        NotAFileCase{"FolderAsTheNewestBackupCopy", Thing::Folder, kBackupKept1, hosts::RemoveAds},
        NotAFileCase{"FileLinkAsTheNewestBackupCopy", Thing::FileLink, kBackupKept1,
                     hosts::RemoveAds},
        NotAFileCase{"DirectoryLinkAsTheOldestBackupCopy", Thing::DirectoryLink, kBackupKept3,
                     hosts::RemoveAds},
        NotAFileCase{"FolderAsAHostsCopyThenRestore", Thing::Folder, kHostsKept2,
                     hosts::RestoreHosts},
        NotAFileCase{"FileLinkAsAHostsCopyThenRestore", Thing::FileLink, kHostsKept2,
                     hosts::RestoreHosts},
        // Where the file itself is missing, the set-aside name is where its old
        // content would wait to be put back.
        NotAFileCase{"FolderAsHostsSetAsideHostsMissingThenRemoveAds", Thing::Folder,
                     kHostsSetAside, hosts::RemoveAds, HostsMissing},
        NotAFileCase{"FolderAsHostsSetAsideHostsMissingThenRestore", Thing::Folder, kHostsSetAside,
                     hosts::RestoreHosts, HostsMissing},
        NotAFileCase{"FolderAsBackupSetAsideBackupMissingThenRestore", Thing::Folder,
                     kBackupSetAside, hosts::RestoreHosts, BackupMissing}),
    [](const auto& param) { return std::string(param.param.label); });

} // namespace
