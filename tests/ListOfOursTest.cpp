// How remove-ads tells a list of ours, as shipped, from one the user has edited
// since: the CRC-32 of everything after the first line, written in that line.

#include "hosts/Crc32.h"
#include "hosts/ReplacementMarker.h"

#include "tests/Raised.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

using namespace testing_support;
using hosts::ListKind;

namespace {

// The check values every CRC-32 of this kind is known by.
TEST(Crc32, GivesTheStandardCheckValuesAlsoWhenContinuedInParts) {
  EXPECT_EQ(hosts::Crc32("", 0), 0u);
  EXPECT_EQ(hosts::Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(hosts::Crc32("6789", 4, hosts::Crc32("12345", 5)), 0xCBF43926u);
}

struct KindCase {
  const char* label;
  std::string content;
  ListKind kind;
  friend void PrintTo(const KindCase& c, std::ostream* out) { *out << c.label; }
};

const std::string kLines = "127.0.0.1 localhost\r\n0.0.0.0 atm.youku.com\r\n";
const std::string kLastLine = "0.0.0.0 cupid.qiyi.com\r\n";
// Long enough that its sum is taken over several reads.
const std::string kLongLines = [] {
  std::string lines;
  for (int i = 0; i < 2000; ++i) {
    lines += "0.0.0.0 ad" + std::to_string(i) + ".example.com\r\n";
  }
  return lines;
}();

std::string WithLastCharacter(std::string text, char last) {
  text.back() = last;
  return text;
}

class KindOfList : public ::testing::TestWithParam<KindCase> {
protected:
  ScratchFolder folder;
};

TEST_P(KindOfList, TellsOursAsShippedFromEditedAndFromTheUsersOwn) {
  WriteBytes(folder.File("hosts"), GetParam().content);

  EXPECT_EQ(hosts::KindOfList(folder.File("hosts")), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KindOfList,
    ::testing::Values(
        KindCase{"AsShipped", ListOfOurs(kLines), ListKind::AsShipped},
        KindCase{"LongAsShipped", ListOfOurs(kLongLines), ListKind::AsShipped},
        KindCase{"NothingAfterTheFirstLine", ListOfOurs(""), ListKind::AsShipped},
        // Made before the checksum: counted as shipped, whatever follows.
        KindCase{"FromBeforeTheChecksum",
                 std::string(kMarkerLine) + "\r\n" + kLines + "10.0.0.8 x\r\n",
                 ListKind::AsShipped},
        KindCase{"ALineAdded", ListOfOurs(kLines) + "10.0.0.8 intranet\r\n", ListKind::Edited},
        KindCase{"ALineRemoved",
                 ListOfOurs(kLines + kLastLine).substr(0, ListOfOurs(kLines).size()),
                 ListKind::Edited},
        KindCase{"OneByteChangedFarOn", WithLastCharacter(ListOfOurs(kLongLines), '\t'),
                 ListKind::Edited},
        KindCase{"TheChecksumChanged", std::string(kMarkerLine) + " CRC-32 00000000\r\n" + kLines,
                 ListKind::Edited},
        KindCase{"TheFirstLineCutShort", std::string(kMarkerLine) + " CRC-32 12", ListKind::Edited},
        KindCase{"TheMarkerAlone", kMarkerLine, ListKind::Edited},
        KindCase{"TheUsersOwn", "127.0.0.1 localhost\r\n", ListKind::NotOurs},
        KindCase{"Empty", "", ListKind::NotOurs},
        KindCase{"TheMarkerNotFirst", "\r\n" + ListOfOurs(kLines), ListKind::NotOurs}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(KindOfListErrors, AMissingFileIsAnOpenError) {
  const ScratchFolder folder;
  Raised<vcl::EFOpenError>([&] { hosts::KindOfList(folder.File("missing")); });
}

} // namespace
