// Two lists are read side by side, and a line one holds in the same place as
// the other, byte for byte, is not looked up: whatever else the two hold, and
// however far they fall out of step, the answer is the one line by line.

#include "lists/EveryLineIsIn.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Some 32,000 lines: many blocks, and more lines than the comparison lets
// wait while the two lists are out of step.
const std::string kList = AdLines(1 << 20);
const std::string kPrinter = "10.0.0.99 a-printer-with-a-long-name.local\r\n";
const std::string kIntranet = "10.0.0.8 intranet\r\n";
const std::string kListLineAgain = "0.0.0.0 ad5.example.com\r\n";
const std::string kNewLine = "0.0.0.0 new.example.com\r\n";
const std::string kLongLine = "# " + std::string(100000, 'x');

std::string Changed(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

std::string Reversed(const std::string& lines) {
  std::vector<std::string> each;
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find('\n', at) + 1;
    each.push_back(lines.substr(at, end - at));
    at = end;
  }
  std::reverse(each.begin(), each.end());
  std::string reversed;
  for (const std::string& line : each) {
    reversed += line;
  }
  return reversed;
}

std::string WithTrailingBlanks(const std::string& lines) {
  std::string blanked;
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find("\r\n", at);
    blanked += lines.substr(at, end - at) + (end % 2 == 0 ? " \t" : " ") + "\r\n";
    at = end + 2;
  }
  return blanked;
}

struct OutOfStepCase {
  const char* label;
  std::string file;
  std::string other;
  bool every; // EveryLineIsIn(file, other)
  friend void PrintTo(const OutOfStepCase& c, std::ostream* out) { *out << c.label; }
};

class OutOfStep : public ::testing::TestWithParam<OutOfStepCase> {};

TEST_P(OutOfStep, EveryLineIsInAnswersLineByLine) {
  const ScratchFolder folder;
  WriteBytes(folder.File("file"), GetParam().file);
  WriteBytes(folder.File("other"), GetParam().other);

  EXPECT_EQ(hosts::EveryLineIsIn(folder.File("file"), folder.File("other")), GetParam().every);
}

// The smaller list is held: rows come in pairs, with the other list longer and
// shorter than the file.
INSTANTIATE_TEST_SUITE_P(
    Lists, OutOfStep,
    ::testing::Values(
        // A line the list holds above, added again below it: in the other
        // list only where both hold it alike.
        OutOfStepCase{"AListLineAgainBelowTheListInALongerOne", ListOfOurs(kList) + kListLineAgain,
                      ListOfOurs(kList) + kPrinter, true},
        OutOfStepCase{"AListLineAgainBelowTheListInAShorterOne", ListOfOurs(kList) + kListLineAgain,
                      ListOfOurs(kList), true},
        OutOfStepCase{"TwoListLinesJoinedByAByteOrderMarkInALongerOne",
                      ListOfOurs(kList) + "0.0.0.0 ad7.example.com\xEF\xBB\xBF" + kListLineAgain,
                      ListOfOurs(kList) + kPrinter + kPrinter, true},
        OutOfStepCase{"AUsersLineBelowTheListInALongerOne", ListOfOurs(kList) + kIntranet,
                      ListOfOurs(kList) + kPrinter, false},
        OutOfStepCase{"AUsersLineBelowTheListInAShorterOne", ListOfOurs(kList) + kIntranet,
                      ListOfOurs(kList), false},
        // A line more near the start: out of step to the end.
        OutOfStepCase{"ALineAddedNearTheStartOfALongerOne", ListOfOurs(kList),
                      ListOfOurs(kNewLine + kList), true},
        OutOfStepCase{"ALineNearTheStartThatAShorterOneLacks", ListOfOurs(kNewLine + kList),
                      ListOfOurs(kList), false},
        OutOfStepCase{"ALineChangedInTheMiddleOfALongerOne", ListOfOurs(kList),
                      ListOfOurs(Changed(kList, "ad15000.example.com", "ad15000.example.org")) +
                          kPrinter,
                      false},
        OutOfStepCase{
            "ALineLengthenedInTheMiddleOfALongerOne", ListOfOurs(kList),
            ListOfOurs(Changed(kList, "ad15000.example.com\r", "ad15000.example.com.cn\r")), false},
        OutOfStepCase{"ALineChangedInTheMiddleOfAShorterOne",
                      ListOfOurs(Changed(kList, "ad15000.example.com", "ad15000.example.org")) +
                          kPrinter,
                      ListOfOurs(kList), false},
        OutOfStepCase{"TheListInReverseInALongerOne", ListOfOurs(kList),
                      ListOfOurs(Reversed(kList)) + kPrinter, true},
        OutOfStepCase{"TheListInReverseInAShorterOne", ListOfOurs(Reversed(kList)) + kListLineAgain,
                      ListOfOurs(kList), true},
        // Alike as text, unlike in bytes.
        OutOfStepCase{"LfLineEndsInALongerOneWithCrLf", WithLfLineEnds(ListOfOurs(kList)),
                      ListOfOurs(kList), true},
        OutOfStepCase{"CrLfLineEndsInAShorterOneWithLf", ListOfOurs(kList),
                      WithLfLineEnds(ListOfOurs(kList)), true},
        OutOfStepCase{"BlankLinesAboveTheListInALongerOne", ListOfOurs(kList),
                      ListOfOurs("\r\n \t\r\n\n" + kList), true},
        OutOfStepCase{"TrailingBlanksOnEveryLineOfALongerOne", ListOfOurs(kList),
                      ListOfOurs(WithTrailingBlanks(kList)), true},
        OutOfStepCase{"TrailingBlanksOnEveryLineOfAShorterOne",
                      ListOfOurs(WithTrailingBlanks(kList)), ListOfOurs(kList), true},
        // A line longer than a read, on both sides.
        OutOfStepCase{"ALongLineInALongerOne", ListOfOurs(kList) + kLongLine + "\r\n",
                      ListOfOurs(kList) + kLongLine + "\r\n" + kPrinter, true},
        OutOfStepCase{"ALongLineDifferingInItsLastByteInALongerOne",
                      ListOfOurs(kList) + kLongLine + "\r\n",
                      ListOfOurs(kList) + kLongLine + "y\r\n" + kPrinter, false}),
    [](const auto& param) { return std::string(param.param.label); });

} // namespace
