// The default replacement hosts file that ships beside the program: its format,
// and that it blocks every listed ad server, for IPv4 and IPv6, and nothing the
// sites need.

#include "lists/ReplacementMarker.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using testing_support::ReadBytes;

namespace {

std::string DataFile(const char* name) {
  return std::string(VEXMORA_DATA_DIR) + "\\" + name;
}

// The lines of a text file, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// The first field of every line that is neither empty nor a comment.
std::set<std::string> ListedNames(const char* file) {
  std::set<std::string> names;
  for (const std::string& line : Lines(ReadBytes(DataFile(file)))) {
    if (!line.empty() && line[0] != '#') {
      names.insert(line.substr(0, line.find_first_of(" |")));
    }
  }
  return names;
}

bool IsIpv4(const std::string& text) {
  std::istringstream in(text);
  int parts = 0;
  for (std::string part; std::getline(in, part, '.'); ++parts) {
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(part) > 255) {
      return false;
    }
  }
  return parts == 4 && text.back() != '.';
}

bool IsIpv6(const std::string& text) {
  const auto gap = text.find("::");
  if (gap != std::string::npos && text.find("::", gap + 1) != std::string::npos) {
    return false;
  }
  int groups = 0;
  std::string group;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ':') {
      if (!group.empty()) {
        ++groups;
      }
      group.clear();
    } else if (std::isxdigit(static_cast<unsigned char>(text[i])) && group.size() < 4) {
      group += text[i];
    } else {
      return false;
    }
  }
  return gap != std::string::npos ? groups < 8 : groups == 8;
}

// Letters, digits and inner hyphens, labels of 1 to 63 characters, at most 253 in all.
bool IsHostName(const std::string& name) {
  if (name.empty() || name.size() > 253) {
    return false;
  }
  std::istringstream in(name);
  int labels = 0;
  for (std::string label; std::getline(in, label, '.'); ++labels) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
        !std::all_of(label.begin(), label.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
        })) {
      return false;
    }
  }
  return labels > 0 && name.back() != '.';
}

class DefaultHostsFile : public ::testing::Test {
protected:
  const std::string bytes = ReadBytes(DataFile("hosts"));
  const std::vector<std::string> lines = Lines(bytes);
};

TEST_F(DefaultHostsFile, IsAsciiWithCrLfLineEndsOnly) {
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
    } else if (bytes[i] == '\r') {
      ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at byte " << i;
    }
  }
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST_F(DefaultHostsFile, EveryLineIsACommentEmptyOrAnAddressAndAHostName) {
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const auto space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    const std::string address = line.substr(0, space);
    const std::string name = line.substr(space + 1);
    EXPECT_TRUE(IsIpv4(address) || IsIpv6(address)) << line;
    EXPECT_TRUE(IsHostName(name)) << line;
  }
}

// What remove-ads knows one of our lists by: it is never taken for the user's
// own while the checksum in its first line matches the lines after it.
TEST_F(DefaultHostsFile, BeginsWithTheLineThatMarksOurListsAndItsChecksum) {
  EXPECT_EQ(lines.front().substr(0, sizeof hosts::ReplacementMarker - 1), hosts::ReplacementMarker);
  EXPECT_EQ(lines.front().find(hosts::ChecksumTag), sizeof hosts::ReplacementMarker - 1);
  EXPECT_EQ(hosts::KindOfList(DataFile("hosts")), hosts::ListKind::AsShipped);
}

TEST_F(DefaultHostsFile, KeepsTheLocalhostLines) {
  EXPECT_NE(std::find(lines.begin(), lines.end(), "127.0.0.1 localhost"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "::1 localhost"), lines.end());
}

TEST_F(DefaultHostsFile, BlocksEveryListedNameOnceForIpv4AndOnceForIpv6) {
  std::map<std::string, int> counts;
  for (const std::string& line : lines) {
    ++counts[line];
  }
  const auto names = ListedNames("ad-hosts.names");
  ASSERT_GT(names.size(), 50u);
  for (const std::string& name : names) {
    EXPECT_EQ(counts["0.0.0.0 " + name], 1) << name;
    EXPECT_EQ(counts[":: " + name], 1) << name;
  }
}

TEST_F(DefaultHostsFile, BlocksNothingTheSitesNeed) {
  const auto needed = ListedNames("do-not-block.txt");
  ASSERT_GT(needed.size(), 10u);
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    EXPECT_EQ(needed.count(line.substr(line.find(' ') + 1)), 0u) << line;
  }
}

// Nor a name in a domain Windows and Defender rely on: Defender would take the
// file for a hijack and reset all of it, the user's lines too.
TEST_F(DefaultHostsFile, BlocksNoNameInTheDomainsWindowsReliesOn) {
  const auto domains = ListedNames("windows-domains.txt");
  ASSERT_TRUE(domains.count("microsoft.com") && domains.count("windowsupdate.com"));
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    // The name, then each domain it is in: a.b.c, b.c, c.
    for (std::string name = line.substr(line.find(' ') + 1); !name.empty();
         name = name.find('.') == std::string::npos ? "" : name.substr(name.find('.') + 1)) {
      EXPECT_EQ(domains.count(name), 0u) << line << " is in " << name;
    }
  }
}

// The lists the header of ad-hosts.names describes, by their keys: a line
// "#   XX  owner/repository ..." and the lines indented under it, which must say
// which version or commit was read.
std::map<std::string, std::string> DescribedLists(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> lists;
  std::string key;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] != '#') {
      break; // the header ends at the first name or blank line
    }
    if (line.size() > 6 && line.compare(0, 4, "#   ") == 0 &&
        std::isupper(static_cast<unsigned char>(line[4])) &&
        std::isalnum(static_cast<unsigned char>(line[5])) && line[6] == ' ') {
      key = line.substr(4, 2);
      lists[key] = line.substr(6);
    } else if (!key.empty() && line.compare(0, 8, "#       ") == 0) {
      lists[key] += line.substr(7);
    } else {
      key.clear();
    }
  }
  return lists;
}

// Each blocked name carries, behind "#" on its line, the public lists that carry
// it (keys explained at the top of the file) or says that none does, so that the
// check can be redone from the file alone. Every key names a list the header
// describes with the version that was read; "XX<parent" names a domain the
// name is under.
TEST(AdHostNames, EachNameCarriesItsEvidence) {
  const auto lines = Lines(ReadBytes(DataFile("ad-hosts.names")));
  ASSERT_GT(lines.size(), 50u);
  const auto lists = DescribedLists(lines);
  ASSERT_GE(lists.size(), 4u);
  for (const auto& [key, description] : lists) {
    EXPECT_TRUE(description.find(" version ") != std::string::npos ||
                description.find(" commit ") != std::string::npos)
        << key << " does not say which version was read: " << description;
  }
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::string name = line.substr(0, line.find(' '));
    const auto mark = line.find('#');
    ASSERT_NE(mark, std::string::npos) << line;
    // Keys, up to a note in parentheses.
    std::istringstream evidence(line.substr(mark + 1, line.find('(') - mark - 1));
    std::vector<std::string> keys{std::istream_iterator<std::string>(evidence), {}};
    ASSERT_FALSE(keys.empty()) << line;
    if (keys == std::vector<std::string>{"none"}) {
      continue;
    }
    for (const std::string& key : keys) {
      EXPECT_EQ(lists.count(key.substr(0, 2)), 1u)
          << line << ": " << key << " is no list described";
      if (key.size() > 2) {
        const std::string parent = key.substr(3);
        EXPECT_TRUE(
            key[2] == '<' && name.size() > parent.size() &&
            name.compare(name.size() - parent.size() - 1, std::string::npos, "." + parent) == 0)
            << line << ": " << key;
      }
    }
  }
}

// The checks above are only as good as their parsers.
TEST(HostsLineParts, AcceptValidAndRejectInvalidForms) {
  for (const char* good : {"0.0.0.0", "127.0.0.1", "255.255.255.255"}) {
    EXPECT_TRUE(IsIpv4(good)) << good;
  }
  for (const char* bad : {"0.0.0", "0.0.0.0.", "256.0.0.1", "1..2.3", "a.b.c.d", ""}) {
    EXPECT_FALSE(IsIpv4(bad)) << bad;
  }
  for (const char* good : {"::", "::1", "fe80::1", "2001:db8:0:0:0:0:0:1"}) {
    EXPECT_TRUE(IsIpv6(good)) << good;
  }
  for (const char* bad : {":::", "1::2::3", "12345::", "g::1", "1:2:3:4:5:6:7", ""}) {
    EXPECT_FALSE(IsIpv6(bad)) << bad;
  }
  for (const char* good : {"localhost", "atm.youku.com", "ad.api.3g.youku.com", "a-b.c0"}) {
    EXPECT_TRUE(IsHostName(good)) << good;
  }
  for (const char* bad : {"", "-a.com", "a-.com", "a..com", "a.com.", "a_b.com", "a b.com"}) {
    EXPECT_FALSE(IsHostName(bad)) << bad;
  }
}

} // namespace
