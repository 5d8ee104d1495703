#pragma once
// Editors and tools save a hosts file in forms of their own: with a UTF-8
// byte-order mark (Notepad's "UTF-8" on Windows 7, Notepad++'s "UTF-8-BOM"),
// as UTF-16 (Windows PowerShell's Out-File and ">"), with other line ends.
// What the program asks of a file's text, whether a line begins with our
// marker and whether it holds anything at all, is asked of the characters,
// whatever form they were saved in.

#include "vcl/Streams.h"

#include <cstdint>
#include <string>

namespace hosts {

// Reads a stream a character at a time from its start: bytes (ANSI or UTF-8,
// a UTF-8 byte-order mark skipped), or UTF-16 little- or big-endian after its
// byte-order mark. A character beyond ASCII reads as '?', so it is neither
// whitespace nor any character of the marker. Raises EReadError as the
// stream does.
class TextReader {
public:
  explicit TextReader(vcl::TStream& stream);
  bool Next(char& character);

private:
  enum class Form { Bytes, Utf16LittleEndian, Utf16BigEndian };
  bool NextByte(unsigned char& byte);

  vcl::TStream& stream_;
  std::int64_t left_;
  unsigned char buffer_[8192];
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  Form form_ = Form::Bytes;
};

// Whether a line of the text begins with line (a line ends at CR or LF).
bool HasLineBeginningWith(TextReader& text, const std::string& line);

// Whether the file holds no more than a byte-order mark and whitespace
// (spaces, tabs, CR, LF): what an editor leaves of an emptied file. Raises
// EFOpenError or EReadError as the comparisons do (ContentMatch.h).
bool IsBlank(const std::string& fileName);

} // namespace hosts
