#pragma once
// Editors and tools save a hosts file in forms of their own: with a UTF-8
// byte-order mark (Notepad's "UTF-8" on Windows 7, Notepad++'s "UTF-8-BOM"),
// as UTF-16 or UTF-32 with or without a byte-order mark (PowerShell's
// Out-File and -Encoding), with other line ends, or joined to a line of
// another tool's ("echo … > new" then "type hosts >> new" leaves a byte-order
// mark in mid-file). What the program asks of a file's text, whether a line
// begins with our marker, what its lines are and whether it holds anything at
// all, is asked of the characters, whatever form they were saved in.

#include <cstddef>
#include <string>
#include <vector>

namespace hosts {

enum class Encoding { Bytes, Utf16LittleEndian, Utf16BigEndian, Utf32LittleEndian, Utf32BigEndian };

// An encoding and where its first unit starts: text of one form may follow a
// line of another, at any alignment.
struct TextForm {
  Encoding encoding;
  unsigned offset;
};

unsigned UnitSize(Encoding encoding);

// Whether a wide unit's first byte is its lowest.
bool LittleEndian(Encoding encoding);

inline constexpr char32_t ByteOrderMark = 0xFEFF;

// A line ends at CR or LF, and a byte-order mark starts one.
inline bool EndsALine(char32_t character) {
  return character == '\r' || character == '\n' || character == ByteOrderMark;
}

// The form the leading byte-order mark of a file's first bytes names, or
// single bytes.
TextForm FormByByteOrderMark(const unsigned char* first, std::size_t count);

using Characters = std::vector<char32_t>;

// Turns the bytes of one form into its characters, block by block. A byte-order
// mark comes out as U+FEFF in every form, the UTF-8 one too; other bytes stand
// for themselves, and wide units come out as they are (a UTF-16 surrogate as
// itself). Part of a unit left at the end comes out as U+FFFD, which is neither
// whitespace nor part of any line we look for, or as NUL where its bytes are.
class TextDecoder {
public:
  explicit TextDecoder(TextForm form);

  // Appends the characters the bytes complete.
  void Feed(const unsigned char* bytes, std::size_t count, Characters& characters);
  // Appends what is left of an incomplete unit.
  void Finish(Characters& characters);

private:
  void FeedSingleByte(unsigned char value, Characters& characters);

  Encoding encoding_;
  unsigned unitSize_;
  unsigned skip_;
  unsigned held_ = 0;
  char32_t unit_ = 0;
};

// Whether the file holds nothing written: no more than byte-order marks, NUL
// bytes and whitespace (spaces, tabs, CR, LF), what an editor leaves of an
// emptied file or an interrupted write leaves on NTFS. Reads no further than
// its first other character. Raises EFOpenError or EReadError as the
// comparisons do (CompareFiles.h).
bool IsBlank(const std::string& fileName);

} // namespace hosts
