// Two lists are read side by side, and a line one holds in the same place as
// the other, byte for byte, is not looked up: whatever else the two hold, and
// however far they fall out of step, the answer is the one line by line.

#include "lists/EveryLineIsIn.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_set>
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

// Lists made at random from a few kinds of line, and an edit of each: the
// answer must be what the sets of their lines say. Only ASCII, so that the
// lines are simply the text between line ends without trailing blanks.
std::uint32_t Below(std::mt19937& random, std::uint32_t bound) {
  return static_cast<std::uint32_t>(random() % bound);
}

std::string RandomLine(std::mt19937& random, std::uint32_t kinds) {
  const std::uint32_t kind = Below(random, 20);
  const std::string n = std::to_string(Below(random, kinds));
  if (kind == 0) {
    return "# section " + n;
  }
  if (kind == 1 && Below(random, 100) == 0) {
    return "# " + std::string(70000 + Below(random, 5), 'x'); // longer than a read
  }
  return "0.0.0.0 ad" + n + ".example.com";
}

std::string Ending(std::mt19937& random) {
  static const char* const kEndings[] = {"\r\n", "\r\n",    "\r\n",     "\n",
                                         "\r",   " \t\r\n", "\r\n\r\n", "  \n \n"};
  return kEndings[Below(random, 8)];
}

std::vector<std::string> TheLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text + "\n") {
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    if (!line.empty()) {
      lines.push_back(line);
    }
    line.clear();
  }
  return lines;
}

bool AllIn(const std::vector<std::string>& lines, const std::vector<std::string>& in) {
  const std::unordered_set<std::string> held(in.begin(), in.end());
  return std::all_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return held.count(line) > 0; });
}

TEST(ListsAtRandom, EveryLineIsInAnswersAsTheirLinesSay) {
  const ScratchFolder folder;
  int every = 0;
  constexpr int kLists = 40;
  for (std::uint32_t seed = 1; seed <= kLists; ++seed) {
    std::mt19937 random(seed);
    // One list in three is edited only in place, of lines often repeated:
    // the two stay in step, and a line may be in step in one place and not
    // in another.
    const bool inPlace = seed % 3 == 0;
    const std::uint32_t kinds = inPlace ? 300 : 3000;
    std::vector<std::string> lines(100 + Below(random, seed % 8 == 0 ? 20000 : 2000));
    for (std::string& line : lines) {
      line = RandomLine(random, kinds);
    }
    std::string file;
    for (const std::string& line : lines) {
      file += line + Ending(random);
    }
    // The other: the same lines in runs, some of them dropped, changed,
    // doubled, moved up or with lines between, each with line ends of its own.
    std::string top; // lines moved to the top
    std::string other;
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t run = std::min<std::size_t>(lines.size() - at, 1 + Below(random, 400));
      const std::uint32_t edit = Below(random, inPlace ? 16 : 12);
      for (std::size_t k = at; k < at + run; ++k) {
        if (edit == 0 || (edit == 1 && k == at)) {
          other += lines[k] + "x" + Ending(random); // changed in its place
        } else if (inPlace) {
          other += lines[k] + Ending(random);
        } else if (edit == 2) {
          other += lines[k] + Ending(random) + RandomLine(random, kinds) + Ending(random);
        } else if (edit == 3 && k == at) {
          top += lines[k] + Ending(random);
        } else {
          other += lines[k] + Ending(random);
        }
      }
      if (!inPlace && edit == 4) {
        for (std::size_t k = at; k < at + run; ++k) {
          other += lines[k] + Ending(random);
        }
      }
      if (!inPlace && edit == 5) {
        other.resize(other.rfind(lines[at + run - 1])); // the run's last line dropped
        other += Ending(random);
      }
      at += run;
    }
    const std::string fileText = ListOfOurs(file);
    const std::string otherText = ListOfOurs(top + other);
    // Our marker line, the same text in both but for the checksum, aside.
    const std::vector<std::string> fileLines = TheLines(fileText.substr(fileText.find('\n')));
    const std::vector<std::string> otherLines = TheLines(otherText.substr(otherText.find('\n')));
    WriteBytes(folder.File("file"), fileText);
    WriteBytes(folder.File("other"), otherText);

    const bool fileInOther = AllIn(fileLines, otherLines);
    EXPECT_EQ(hosts::EveryLineIsIn(folder.File("file"), folder.File("other")), fileInOther)
        << "seed " << seed;
    EXPECT_EQ(hosts::EveryLineIsIn(folder.File("other"), folder.File("file")),
              AllIn(otherLines, fileLines))
        << "seed " << seed;
    every += fileInOther ? 1 : 0;
  }
  // Both answers are met.
  EXPECT_GT(every, 0);
  EXPECT_LT(every, kLists);
}

} // namespace
