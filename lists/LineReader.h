#pragma once
// The lines of a list as text, whatever form it was saved in (TextForm.h): each
// line without its trailing spaces and tabs, blank lines left out, and each
// line's text reduced to its hash under the comparison's key (LineHash.h), so
// that two large lists are compared holding neither. Single-byte text is read
// as UTF-8 where the whole file is valid UTF-8 and otherwise in the ANSI code
// page (936 on Chinese Windows): a line hashes alike in UTF-8, in GBK and in
// UTF-16 or UTF-32, whatever the form. On our marker line the checksum, the
// eight hex digits after the tag, is set aside with its tag, since it differs
// for every list; whatever else the line holds is the user's.

#include "lists/LineHash.h"
#include "text/TextForm.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hosts {

// The hashes of a block's lines, in order.
using LineHashes = std::vector<std::uint64_t>;

// A line as it stands in its block, without its trailing blanks: ASCII, and
// not our marker line with its checksum. Its hash is
// HashLine(key, bytes, size, LineDomain::Text) in every form and whatever was
// read before it, so two lists that hold it alike hold the same line.
struct PlainLine {
  const char* bytes;
  std::size_t size;
  const char* end; // its line end, after the blanks
};

// Single bytes are read as UTF-8 until a line shows the file is not: from that
// line on they are read in the ANSI code page, and if lines beyond ASCII were
// read as UTF-8 before it, the file is to be read again, in the ANSI code page
// from its start.
class LineReader {
public:
  LineReader(TextForm form, const LineKey& key, bool inAnsi = false);

  // Appends the lines the bytes complete.
  void Feed(const unsigned char* bytes, std::size_t count, LineHashes& lines);
  // Single bytes only: takes the next line from at, up to end, passing line
  // ends before it. True for a plain line whole in the block, given by its
  // bytes and not hashed; otherwise what of it the block holds is fed as Feed
  // takes it, and the hash of a line it completes appended (none for a blank
  // line, two where a byte-order mark starts another).
  bool Cut(const char*& at, const char* end, PlainLine& plain, LineHashes& lines);
  // Whether the next line from at, up to end, is the plain line given, byte
  // for byte to its line end; if so, at moves past it.
  bool CutAlike(const char*& at, const char* end, const PlainLine& line);
  // Appends the last line.
  void Finish(LineHashes& lines);
  // Whether the file, as far as read, is read as UTF-8 (always so in the wide
  // forms).
  bool Utf8() const { return !inAnsi_; }
  // Whether lines given so far were read as UTF-8 in a file that is not.
  bool ReadAgainInAnsi() const { return readAgain_; }

private:
  void EndByteLine(const char* bytes, std::size_t count, bool mayBeHigh, LineHashes& lines);
  void AddByteLine(const char* bytes, std::size_t count, bool mayBeHigh, LineHashes& lines);
  std::uint64_t AnsiHash(const char* bytes, std::size_t count);
  bool ReadInTheAnsiCodePage(const char* bytes, std::size_t count);
  void PutWide(char32_t character);
  void FlushWide(bool lineEnds);
  void EndWideLine(LineHashes& lines);

  TextForm form_;
  LineKey key_;
  LineHasher hasher_;
  TextDecoder decoder_;
  bool inAnsi_;
  bool beyondAsciiAsUtf8_ = false;
  bool readAgain_ = false;
  std::string pending_;        // the single-byte line so far
  std::string withoutSum_;     // our marker line without its checksum
  Characters characters_;      // a block's wide characters
  char32_t highSurrogate_ = 0; // the wide line's last unit, waiting for its pair
  std::string text_;           // a wide line's characters in UTF-8 not yet hashed
  bool started_ = false;       // whether the wide line's start is hashed
  std::size_t flushAt_;        // text_'s size at which to hash what waits
  std::vector<wchar_t> ansi_;  // part of a line read in the ANSI code page
  std::string backAgain_;      // and written in it again
  std::string ansiText_;       // and in UTF-8
};

} // namespace hosts
