// A click looks at every name its act will create, replace, rename or remove
// before its first change: one refused for any of them ends in a box naming
// that file, with every name and byte of the etc folder as it was. The table
// is every name of ours a command's act touches, times what can stand in its
// way, for both commands, from one arrangement that makes each act touch
// them all: a leftover set-aside file to keep beside each file, and three
// earlier copies of each, so every keeping drops a copy and moves the others.

#include "commands/Commands.h"

#include "files/EarlierCopies.h"
#include "files/ReplaceWholeFile.h"
#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"
#include "vcl/Handles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace testing_support;

namespace {

enum class Command { RemoveAds, Restore };
enum class Obstacle { HeldSharingNothing, HeldSharingRead, ReadOnly, AFolder, AHardLink };

const char* const kObstacleNames[] = {"HeldSharingNothing", "HeldSharingRead", "ReadOnly",
                                      "AFolder", "AHardLink"};

std::string Etc(const std::string& name) {
  return SystemHostsGuard::EtcFolder() + "\\" + name;
}

// Every name of ours beside the two files.
const std::vector<std::string>& OurNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const char* file : {hosts::SystemHostsPath, hosts::HostsBackupPath}) {
      all.push_back(hosts::StagedName(file));
      all.push_back(hosts::SetAsideName(file));
      for (int generation = 1; generation <= hosts::EarlierCopiesKept; ++generation) {
        all.push_back(hosts::EarlierCopyName(file, generation));
      }
    }
    return all;
  }();
  return names;
}

// The name as the case's label shows it: hostsbak.vexmora-new as
// HostsbakVexmoraNew.
std::string Label(const std::string& path) {
  std::string label;
  bool upper = true;
  for (char c : path.substr(path.find_last_of('\\') + 1)) {
    if (c == '.' || c == '-') {
      upper = true;
      continue;
    }
    label += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return label;
}

bool IsBackups(const std::string& path) {
  return path.rfind(SystemHostsGuard::Backup(), 0) == 0;
}

// The rule under test, as the user meets it. Remove-ads backs up the user's
// file (keeping both leftovers and the backup it replaces) and writes both
// files; restore keeps the hosts leftover and the hosts file it replaces, and
// writes hosts alone. Two keepings of one file drop its third copy, then the
// copy that was second. Whatever is not a regular file under one of our names
// is refused by either command, as before.
bool Touched(Command command, const std::string& path) {
  return command == Command::RemoveAds || !IsBackups(path);
}
bool KeptTwice(Command command, const std::string& path) {
  return (command == Command::RemoveAds) == IsBackups(path);
}
bool Dropped(Command command, const std::string& path) {
  const auto generation = path.substr(path.size() - 2);
  return generation == "-3" || (generation == "-2" && KeptTwice(command, path));
}
bool Refused(Command command, const std::string& path, Obstacle obstacle) {
  switch (obstacle) {
  case Obstacle::AFolder:
    return true;
  case Obstacle::HeldSharingNothing:
  case Obstacle::HeldSharingRead:
    return Touched(command, path);
  case Obstacle::ReadOnly: // a rename of a read-only file is allowed, its delete not
    return Touched(command, path) && Dropped(command, path);
  case Obstacle::AHardLink: // a second name of a file of the user's: the name alone goes
    return false;
  }
  return false;
}

const std::string kUsersNewer = "127.0.0.1 localhost\r\n10.0.0.9 the user's newer file\r\n";
const std::string kOriginal = "127.0.0.1 localhost\r\n10.0.0.8 the original\r\n";
const std::string kList = ListOfOurs("0.0.0.0 atm.youku.com\r\n");
const std::string kLinkedFile = Etc("hosts.linked-by-a-tool");

// Whether some file of the folder holds the content, under whatever name.
bool Holds(const std::map<std::string, std::string>& files, const std::string& content) {
  for (const auto& [name, held] : files) {
    if (held == content) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> shown;
void Record(const std::string& text) {
  shown.push_back(text);
}
void WINAPI NoWait(DWORD) {}

class LookFirst : public ::testing::TestWithParam<std::tuple<Command, std::size_t, Obstacle>> {
protected:
  LookFirst() {
    shown.clear();
    WriteBytes(folder.File("hosts"), kList);
    WriteBytes(SystemHostsGuard::Hosts(), kUsersNewer);
    WriteBytes(SystemHostsGuard::Backup(), kOriginal);
    for (const char* file : {hosts::SystemHostsPath, hosts::HostsBackupPath}) {
      WriteBytes(hosts::StagedName(file), std::string("an interrupted write of ") + file);
      WriteBytes(hosts::SetAsideName(file), std::string("left by a swap of ") + file + "\r\n");
      for (int generation = 1; generation <= hosts::EarlierCopiesKept; ++generation) {
        WriteBytes(hosts::EarlierCopyName(file, generation),
                   "copy " + std::to_string(generation) + " of " + file + "\r\n");
      }
    }
  }
  ~LookFirst() override {
    RemovePath(obstaclePath);
    RemovePath(kLinkedFile);
  }

  // Puts the obstacle under path.
  void Place(const std::string& path, Obstacle obstacle) {
    obstaclePath = path;
    switch (obstacle) {
    case Obstacle::HeldSharingNothing:
    case Obstacle::HeldSharingRead:
      break; // once the folder is noted: see Hold
    case Obstacle::ReadOnly:
      ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
      break;
    case Obstacle::AFolder:
      RemovePath(path);
      ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
      break;
    case Obstacle::AHardLink:
      WriteBytes(kLinkedFile, "a file of the user's that a tool linked here\r\n");
      RemovePath(path);
      ASSERT_TRUE(CreateHardLinkA(path.c_str(), kLinkedFile.c_str(), nullptr));
      break;
    }
  }

  // Another program holds the file from here to the click's end.
  void Hold(const std::string& path, Obstacle obstacle) {
    if (obstacle == Obstacle::HeldSharingNothing || obstacle == Obstacle::HeldSharingRead) {
      holder.Reset(CreateFileA(path.c_str(), GENERIC_READ,
                               obstacle == Obstacle::HeldSharingRead ? FILE_SHARE_READ : 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(holder.Valid());
    }
  }

  // What the command's click says: its box, or the error it raised.
  std::string Click(Command command) {
    shown.clear();
    const CurrentDirectoryScope in(folder.Path());
    try {
      (command == Command::RemoveAds ? hosts::RemoveAds : hosts::RestoreHosts)(Record);
      return shown.empty() ? "" : shown.front();
    } catch (const vcl::Exception& error) {
      return error.Message();
    }
  }

  SystemHostsGuard systemHosts;
  ScratchFolder folder;
  DnsFlushOverride noFlush{NoFlush};
  // A file held for the whole click is held past every pause: none is waited.
  FileCallsOverride noWaits{FileCallsWith([](vcl::FileCalls& calls) { calls.sleep = NoWait; })};
  vcl::FileHandle holder;
  std::string obstaclePath;
};

TEST_P(LookFirst, ARefusedClickChangesNothingAndNamesTheFile) {
  const auto [command, index, obstacle] = GetParam();
  const std::string path = OurNames()[index];
  Place(path, obstacle);
  if (HasFatalFailure()) {
    return;
  }
  const auto before = EtcFolderFiles();
  Hold(path, obstacle);
  if (HasFatalFailure()) {
    return;
  }
  const std::string said = Click(command);
  holder.Reset();
  const std::string done = command == Command::RemoveAds ? "修改成功" : "还原成功";

  if (Refused(command, path, obstacle)) {
    EXPECT_NE(said.find("\"" + path + "\""), std::string::npos) << said;
    EXPECT_EQ(EtcFolderFiles(), before);
    // Once the holder has let go, or the file may be removed, the next click
    // finishes and keeps both files of the user's. A folder is the user's and
    // stays, so it refuses the next click too.
    if (obstacle != Obstacle::AFolder) {
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      EXPECT_EQ(Click(command), done);
      EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()),
                command == Command::RemoveAds ? kList : kOriginal);
      const auto after = EtcFolderFiles();
      for (const std::string& users : {kUsersNewer, kOriginal}) {
        EXPECT_TRUE(Holds(after, users)) << "the user's file is gone: " << users;
      }
    }
  } else {
    EXPECT_EQ(said, done);
    // What stood under an earlier copy's or a set-aside name is still in the
    // folder, under some name; a staged file is ours to clear, but never what
    // a link there leads to.
    const auto after = EtcFolderFiles();
    const auto was = before.find(path);
    const bool staged = path.size() > 4 && path.substr(path.size() - 4) == "-new";
    if (!staged && was != before.end()) {
      EXPECT_TRUE(Holds(after, was->second)) << "what stood under " << path << " is gone";
    }
    if (obstacle == Obstacle::AHardLink) {
      EXPECT_EQ(after.at(kLinkedFile), before.at(kLinkedFile));
    }
  }
}

std::string
CaseName(const ::testing::TestParamInfo<std::tuple<Command, std::size_t, Obstacle>>& param) {
  const Command command = std::get<0>(param.param);
  const Obstacle obstacle = std::get<2>(param.param);
  return std::string(command == Command::RemoveAds ? "RemoveAds" : "Restore") + "_" +
         Label(OurNames()[std::get<1>(param.param)]) + "_" +
         kObstacleNames[static_cast<int>(obstacle)];
}

std::vector<std::size_t> Indices() {
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < OurNames().size(); ++i) {
    all.push_back(i);
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Names, LookFirst,
                         ::testing::Combine(::testing::Values(Command::RemoveAds, Command::Restore),
                                            ::testing::ValuesIn(Indices()),
                                            ::testing::Values(Obstacle::HeldSharingNothing,
                                                              Obstacle::HeldSharingRead,
                                                              Obstacle::ReadOnly, Obstacle::AFolder,
                                                              Obstacle::AHardLink)),
                         CaseName);

} // namespace
