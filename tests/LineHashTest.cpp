// Lines of two lists are compared by their hashes under a key each comparison
// draws for itself: a line made to hash like one of the list's under a key
// known beforehand is taken for it under that key alone, and a real comparison
// never uses a key known beforehand.

#include "lists/EveryLineIsIn.h"
#include "lists/LineHash.h"

#include "tests/CraftedLine.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace testing_support;

namespace {

constexpr std::uint64_t kKnownKey = 0x0123456789ABCDEFu;
const std::string kListLine = "0.0.0.0 atm.youku.com";

std::uint64_t HashUnder(std::uint64_t key, const std::string& line) {
  return hosts::HashLine(hosts::KeyOf(key), line.data(), line.size(), hosts::LineDomain::Text);
}

TEST(CraftedLine, HashesLikeTheListsLineUnderTheKeyItWasMadeForAlone) {
  const std::string crafted = CraftedToHashLike(kListLine, kKnownKey);

  EXPECT_NE(crafted, kListLine);
  EXPECT_EQ(HashUnder(kKnownKey, crafted), HashUnder(kKnownKey, kListLine));
  EXPECT_NE(HashUnder(kKnownKey + 1, crafted), HashUnder(kKnownKey + 1, kListLine));
}

// The user's line, made to hash like a line of the new list under a known key,
// is in no other list: a comparison takes it for the list's line under that
// key, and so under a key of its own, drawn for it alone, refuses it.
class CraftedLineInAnEditedList : public ::testing::Test {
protected:
  void SetUp() override {
    WriteBytes(folder.File("edited"), ListOfOurs(kListLine + "\r\n" + crafted + "\r\n"));
    WriteBytes(folder.File("new"), ListOfOurs("0.0.0.0 cupid.qiyi.com\r\n" + kListLine + "\r\n"));
  }
  bool EveryLineOfTheEditedListIsInTheNewOne() const {
    return hosts::EveryLineIsIn(folder.File("edited"), folder.File("new"));
  }

  const std::string crafted = CraftedToHashLike(kListLine, kKnownKey);
  const ScratchFolder folder;
};

TEST_F(CraftedLineInAnEditedList, IsRefusedUnderTheKeyTheComparisonDraws) {
  EXPECT_FALSE(EveryLineOfTheEditedListIsInTheNewOne());
}

TEST_F(CraftedLineInAnEditedList, IsTakenUnderTheKeyItWasMadeForAndEachComparisonDrawsItsOwn) {
  const FixedLineKey known(kKnownKey);
  EXPECT_TRUE(EveryLineOfTheEditedListIsInTheNewOne());
  EXPECT_TRUE(EveryLineOfTheEditedListIsInTheNewOne());
  EXPECT_EQ(known.Draws(), 2);
}

// Lines fed in any number of parts hash alike; different ones, of every length
// around a piece's and a pair's, do not.
TEST(LineHasher, HashesALineFedInPartsAsAWhole) {
  const hosts::LineKey key = hosts::KeyOf(kKnownKey);
  std::string text;
  for (int length = 0; length <= 40; ++length) {
    text += static_cast<char>('a' + length % 26);
    const std::uint64_t whole =
        hosts::HashLine(key, text.data(), text.size(), hosts::LineDomain::Text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      hosts::LineHasher hasher(key);
      hasher.Feed(text.data(), cut);
      hasher.Feed(text.data() + cut, text.size() - cut);
      EXPECT_EQ(hasher.Value(hosts::LineDomain::Text), whole) << text << " cut at " << cut;
    }
    const std::string other = text.substr(0, text.size() - 1) + 'Z';
    EXPECT_NE(hosts::HashLine(key, other.data(), other.size(), hosts::LineDomain::Text), whole);
    EXPECT_NE(hosts::HashLine(key, text.data(), text.size(), hosts::LineDomain::Bytes), whole);
    const std::string padded = text + '\0';
    EXPECT_NE(hosts::HashLine(key, padded.data(), padded.size(), hosts::LineDomain::Text), whole);
  }
}

} // namespace
