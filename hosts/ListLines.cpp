#include "hosts/ListLines.h"

#include "hosts/ReplacementMarker.h"
#include "hosts/TextForm.h"
#include "vcl/Streams.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace hosts {

namespace {

// The marker line's checksum differs for every list: the marker alone stands
// for the line.
std::u32string WithoutChecksum(std::u32string line) {
  const std::string marker = std::string(ReplacementMarker) + ChecksumTag;
  if (line.size() >= marker.size() && std::equal(marker.begin(), marker.end(), line.begin())) {
    line.resize(marker.size() - (sizeof ChecksumTag - 1));
  }
  return line;
}

std::vector<std::u32string> ListLines(const std::string& fileName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  const std::optional<TextForm> form = FormWithALineBeginning(file, ReplacementMarker);
  std::vector<std::u32string> lines = LinesOf(file, form ? *form : FormByByteOrderMark(file));
  for (std::u32string& line : lines) {
    line = WithoutChecksum(std::move(line));
  }
  return lines;
}

} // namespace

bool EveryLineIsIn(const std::string& fileName, const std::string& otherName) {
  const std::vector<std::u32string> lines = ListLines(fileName);
  const std::vector<std::u32string> otherLines = ListLines(otherName);
  const std::set<std::u32string> others(otherLines.begin(), otherLines.end());
  for (const std::u32string& line : lines) {
    if (others.count(line) == 0) {
      return false;
    }
  }
  return true;
}

} // namespace hosts
