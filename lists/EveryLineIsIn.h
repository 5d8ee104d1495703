#pragma once
// A list of ours the user extended where it came from, the hosts file beside
// the program, holds nothing that the new list lacks: installing it over the
// system file loses nothing, whatever form either was saved in.

#include <string>

namespace hosts {

// Whether every line of the file is also a line of other, compared as text:
// each read in the form its marker line (or else its byte-order mark) shows,
// whatever the line ends, trailing whitespace and blank lines aside, and the
// checksum after our marker left out. Raises EFOpenError or EReadError as the
// comparisons do (CompareFiles.h).
bool EveryLineIsIn(const std::string& fileName, const std::string& otherName);

} // namespace hosts
