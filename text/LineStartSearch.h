#pragma once
// Whether some line of a file begins with a given text, in whichever form
// (TextForm.h) the file was saved: the text's bytes in each encoding are
// searched for, and where they are found gives the alignment. A file is read
// once, a block at a time, at about the speed of reading it.

#include "text/TextForm.h"
#include "vcl/Streams.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hosts {

class LineStartSearch {
public:
  // line: ASCII, its first character not NUL; fileSize: the file's length.
  LineStartSearch(const std::string& line, std::int64_t fileSize);

  // Looks at the next bytes of the file; true once the form is known.
  bool Feed(const unsigned char* bytes, std::size_t count);
  // The form of the line found: the one whose text ends first in the file, and
  // of two ending at one byte, the first of Bytes, UTF-16LE, UTF-16BE,
  // UTF-32LE and UTF-32BE; but of two beginning at one character, the one
  // whose units end with the file.
  std::optional<TextForm> Found() const { return found_; }

private:
  struct Encoded {
    Encoding encoding;
    std::string bytes;
    std::size_t lead; // where the first character's one byte that is not NUL is
  };

  unsigned char Byte(std::int64_t at) const;
  bool Holds(std::int64_t start, const std::string& bytes) const;
  bool BeginsALine(Encoding encoding, std::int64_t start) const;
  void LookAt(std::int64_t lead);
  bool Done() const;

  std::int64_t fileSize_;
  std::vector<Encoded> encoded_;
  std::int64_t maxLead_ = 0;
  std::int64_t maxAfterLead_ = 0;
  std::int64_t minAfterLead_ = INT64_MAX;
  const unsigned char* block_ = nullptr; // the bytes being fed
  std::int64_t blockStart_ = 0;          // where they are in the file
  std::int64_t blockEnd_ = 0;            // and where they end
  std::vector<unsigned char> kept_;      // bytes before them still needed
  std::int64_t keptStart_ = 0;           // where kept_[0] is in the file
  std::int64_t nextLead_ = 0;            // the lead bytes before it were looked at
  std::int64_t bestEnd_ = -1;
  std::optional<TextForm> found_;
};

// The form in which some line of the stream begins with line, as
// LineStartSearch finds it; raises EReadError as the stream does.
std::optional<TextForm> FormWithALineBeginning(vcl::TStream& stream, const std::string& line);

} // namespace hosts
