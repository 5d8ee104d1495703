#pragma once

#include <string>

namespace hosts {

// How the bytes of one file stand to those of another.
enum class ContentMatch {
  Differs,
  LeadingPart, // all of them are the other's first bytes, and the other is longer
  Same,
};

// Compares the bytes of part with the first bytes of whole. Both files are read
// while others may still read them, so two names for one file compare Same.
// Raises EFOpenError, EReadError or EOSError when a file cannot be opened or read:
// a comparison that cannot be made never passes for "different".
ContentMatch CompareContent(const std::string& part, const std::string& whole);

// Whether the file's first bytes are these, read as CompareContent reads (and
// raising as it does).
bool BeginsWith(const std::string& fileName, const std::string& bytes);

} // namespace hosts
