// How remove-ads tells a list of ours, as shipped, from one the user has edited
// since: the CRC-32 of everything after the first line, written in that line;
// and a list of ours in whatever form a tool saved it from the user's own file.

#include "lists/Crc32.h"
#include "lists/ReplacementMarker.h"
#include "text/TextForm.h"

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
        // Made before the checksum: only the lists we shipped so count as shipped.
        KindCase{"FromBeforeTheChecksumNeverShipped", std::string(kMarkerLine) + "\r\n" + kLines,
                 ListKind::Edited},
        KindCase{"FromBeforeTheChecksumWithALineAdded",
                 ShippedWithoutChecksum("0599b31") + "10.0.0.8 x\r\n", ListKind::Edited},
        KindCase{"FromBeforeTheChecksumWithLfLineEnds",
                 WithLfLineEnds(ShippedWithoutChecksum("2fe8317")), ListKind::Edited},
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
        // However a tool saved it, unchanged or not, it stays a list of ours.
        KindCase{"WithAUtf8ByteOrderMark", WithUtf8Bom(ListOfOurs(kLines)), ListKind::Edited},
        KindCase{"AsUtf16LittleEndian", AsUtf16(ListOfOurs(kLines), false), ListKind::Edited},
        KindCase{"AsUtf16BigEndian", AsUtf16(ListOfOurs(kLines), true), ListKind::Edited},
        KindCase{"LongAsUtf16WithALineAdded",
                 AsUtf16(ListOfOurs(kLongLines) + "10.0.0.8 intranet\r\n", false),
                 ListKind::Edited},
        KindCase{"WithLfLineEnds", WithLfLineEnds(ListOfOurs(kLines)), ListKind::Edited},
        KindCase{"WithCrLineEnds", "127.0.0.1 localhost\r" + ListOfOurs(kLines), ListKind::Edited},
        KindCase{"ALineAboveOurs", "10.0.0.8 vpn.example\r\n" + ListOfOurs(kLines),
                 ListKind::Edited},
        KindCase{"ABlankLineAboveOurs", "\r\n" + ListOfOurs(kLines), ListKind::Edited},
        KindCase{"ALineAboveOursAsUtf16",
                 AsUtf16("10.0.0.8 vpn.example\r\n" + ListOfOurs(kLines), false), ListKind::Edited},
        // Forms just beside those: a tool's line above a list saved with a
        // byte-order mark ("echo … > new" then "type hosts >> new"), UTF-16
        // without its mark, UTF-32 with or without it, at any alignment.
        KindCase{"AToolsLineAboveAListWithAUtf8ByteOrderMark",
                 "10.0.0.8 vpn.example\r\n" + WithUtf8Bom(ListOfOurs(kLines)), ListKind::Edited},
        KindCase{"AsUtf16LittleEndianWithoutAByteOrderMark",
                 InUnits(ListOfOurs(kLines), 2, false, false), ListKind::Edited},
        KindCase{"AsUtf16BigEndianWithoutAByteOrderMark",
                 InUnits(ListOfOurs(kLines), 2, true, false), ListKind::Edited},
        KindCase{"AsUtf32LittleEndian", InUnits(ListOfOurs(kLines), 4, false, true),
                 ListKind::Edited},
        KindCase{"AsUtf32BigEndian", InUnits(ListOfOurs(kLines), 4, true, true), ListKind::Edited},
        KindCase{"AsUtf32WithoutAByteOrderMark", InUnits(ListOfOurs(kLines), 4, false, false),
                 ListKind::Edited},
        KindCase{"AsUtf16BelowAnOddLengthAsciiLine",
                 "10.0.0.8 vpn\r\n" + AsUtf16(ListOfOurs(kLines), false), ListKind::Edited},
        KindCase{"AsUtf32BelowAnAsciiLine",
                 "10.0.0.8 vpn.x\r\n" + InUnits(ListOfOurs(kLines), 4, true, true),
                 ListKind::Edited},
        // Below a tool's line of each length a unit can be out by, with the
        // byte-order mark "type" copies along: every alignment.
        KindCase{"AsUtf16BelowAnOddLengthLine",
                 "10.0.0.8 vp\r\n" + InUnits(ListOfOurs(kLines), 2, false, true), ListKind::Edited},
        KindCase{"AsUtf16BigEndianBelowAnOddLengthLine",
                 "10.0.0.8 vp\r\n" + InUnits(ListOfOurs(kLines), 2, true, true), ListKind::Edited},
        KindCase{"AsUtf32BelowALineOfLengthOneMoreThanFours",
                 "10.0.0.8 vp\r\n" + InUnits(ListOfOurs(kLines), 4, false, true), ListKind::Edited},
        KindCase{"AsUtf32BelowALineOfLengthTwoMoreThanFours",
                 "10.0.0.8 vpn\r\n" + InUnits(ListOfOurs(kLines), 4, true, true), ListKind::Edited},
        KindCase{"AsUtf32BelowALineOfLengthThreeMoreThanFours",
                 "10.0.0.8 vpn.\r\n" + InUnits(ListOfOurs(kLines), 4, false, true),
                 ListKind::Edited},
        // A line above ours in each form it can take: one beginning with "#"
        // (a partial match of the marker must not outlast its line), ending
        // in LF or CR alone.
        KindCase{"ACommentLineAboveOurs", "# added by a VPN tool\r\n" + ListOfOurs(kLines),
                 ListKind::Edited},
        KindCase{"ACommentLineAboveOursEndingInLf", "# Replacement\n" + ListOfOurs(kLines),
                 ListKind::Edited},
        KindCase{"ALineAboveOursEndingInLf", "10.0.0.8 vpn.example\n" + ListOfOurs(kLines),
                 ListKind::Edited},
        KindCase{"ACommentLineAboveOursEndingInCr", "# tool\r" + ListOfOurs(kLines),
                 ListKind::Edited},
        KindCase{"ACommentLineAboveOursAsUtf16",
                 AsUtf16("# added by a VPN tool\n" + ListOfOurs(kLines), true), ListKind::Edited},
        // Changed in place, its length kept: no longer as shipped.
        KindCase{"FromBeforeTheChecksumOneByteChangedInPlace",
                 WithLastCharacter(ShippedWithoutChecksum("2fe8317"), ' '), ListKind::Edited},
        KindCase{"TheUsersOwn", "127.0.0.1 localhost\r\n", ListKind::NotOurs},
        KindCase{"TheUsersOwnAsUtf32", InUnits("127.0.0.1 localhost\r\n", 4, false, true),
                 ListKind::NotOurs},
        KindCase{"NulBytes", std::string(4096, '\0'), ListKind::NotOurs},
        KindCase{"TheUsersOwnAsUtf16", AsUtf16("127.0.0.1 localhost\r\n", false),
                 ListKind::NotOurs},
        KindCase{"Empty", "", ListKind::NotOurs},
        // The marker counts only where a line begins with it.
        KindCase{"TheMarkerInsideALine", "127.0.0.1 x " + ListOfOurs(kLines), ListKind::NotOurs},
        KindCase{"TheMarkerIndented", " " + ListOfOurs(kLines), ListKind::NotOurs},
        KindCase{"TheMarkerCutShortAtTheEnd",
                 "127.0.0.1 localhost\r\n" +
                     std::string(kMarkerLine).substr(0, sizeof kMarkerLine - 2),
                 ListKind::NotOurs}),
    [](const auto& param) { return std::string(param.param.label); });

class ShippedWithoutChecksumList : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedWithoutChecksumList, CountsAsShippedAsItIs) {
  const ScratchFolder folder;
  WriteBytes(folder.File("hosts"), ShippedWithoutChecksum(GetParam()));

  EXPECT_EQ(hosts::KindOfList(folder.File("hosts")), ListKind::AsShipped);
}

INSTANTIATE_TEST_SUITE_P(Commits, ShippedWithoutChecksumList,
                         ::testing::ValuesIn(kShippedWithoutChecksum));

// What an editor leaves of an emptied file holds nothing of the user's.
struct BlankCase {
  const char* label;
  std::string content;
  bool blank;
  friend void PrintTo(const BlankCase& c, std::ostream* out) { *out << c.label; }
};

class IsBlank : public ::testing::TestWithParam<BlankCase> {
protected:
  ScratchFolder folder;
};

TEST_P(IsBlank, HoldsOnlyAByteOrderMarkAndWhitespace) {
  WriteBytes(folder.File("hosts"), GetParam().content);

  EXPECT_EQ(hosts::IsBlank(folder.File("hosts")), GetParam().blank);
}

INSTANTIATE_TEST_SUITE_P(
    Files, IsBlank,
    ::testing::Values(
        BlankCase{"Empty", "", true}, BlankCase{"Utf8ByteOrderMark", WithUtf8Bom(""), true},
        BlankCase{"Utf8ByteOrderMarkAndCrLf", WithUtf8Bom("\r\n"), true},
        BlankCase{"Utf16LittleEndianByteOrderMark", AsUtf16("", false), true},
        BlankCase{"Utf16LittleEndianLineEnds", AsUtf16("\r\n\r\n", false), true},
        BlankCase{"Utf16BigEndianSpacesAndTabs", AsUtf16(" \t\r\n", true), true},
        BlankCase{"LineEnds", "\r\n\n\r", true}, BlankCase{"SpacesAndTabs", " \t \t", true},
        BlankCase{"ACharacter", "\r\nx\r\n", false},
        BlankCase{"ACharacterAfterAUtf8ByteOrderMark", WithUtf8Bom("#"), false},
        BlankCase{"ACharacterInUtf16", AsUtf16("\r\n#", false), false},
        BlankCase{"ANulByte", std::string(1, '\0'), true},
        BlankCase{"HalfAUtf8ByteOrderMark", "\xEF\xBB", false},
        BlankCase{"AGbkSpace", "\xA1\xA1", false},
        BlankCase{"AnOddByteAfterAUtf16ByteOrderMark", "\xFF\xFE\r", false},
        // What an interrupted write leaves on NTFS: its length, in zeros.
        BlankCase{"NulBytes", std::string(5000, '\0'), true},
        BlankCase{"NulBytesAfterAUtf8ByteOrderMark", WithUtf8Bom(std::string(100, '\0') + "\r\n"),
                  true},
        BlankCase{"Utf32ByteOrderMarkAndLineEnds", InUnits("\r\n \t", 4, true, true), true},
        BlankCase{"Utf16WithoutAByteOrderMarkSpaces", InUnits("  \r\n", 2, false, false), true},
        BlankCase{"NulBytesThenACharacter", std::string(100, '\0') + "x", false},
        // 张 is U+5F20: its low byte alone would read as a space.
        BlankCase{"AChineseCharacterInUtf16", "\xFF\xFE\x20\x5F", false},
        BlankCase{"AChineseCharacterInUtf16BigEndian", "\xFE\xFF\x5F\x20", false},
        BlankCase{"ACharacterInUtf32", InUnits("\r\nx", 4, false, true), false}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(KindOfListErrors, AMissingFileIsAnOpenError) {
  const ScratchFolder folder;
  Raised<vcl::EFOpenError>([&] { hosts::KindOfList(folder.File("missing")); });
}

} // namespace
