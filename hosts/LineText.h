#pragma once
// The lines of a list as text, whatever form it was saved in (TextForm.h): each
// line without its trailing spaces and tabs, blank lines left out, and each
// line's text reduced to a 64-bit hash of its characters, so that two large
// lists are compared holding neither. Single-byte text is read as UTF-8 where
// the whole file is valid UTF-8 and otherwise in the ANSI code page (936 on
// Chinese Windows): a line hashes alike in UTF-8, in GBK and in UTF-16 or
// UTF-32, whatever the form. Our marker line stands without its checksum,
// which differs for every list.

#include "hosts/TextForm.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hosts {

// A line's text read as UTF-8 and in the ANSI code page; the two are alike
// for ASCII and in the wide forms. The UTF-8 one means nothing for a line
// that is not valid UTF-8: the file is then read in the ANSI code page.
struct LineText {
  std::uint64_t asUtf8;
  std::uint64_t asAnsi;
};

class LineReader {
public:
  explicit LineReader(TextForm form);

  // Appends the lines the bytes complete.
  void Feed(const unsigned char* bytes, std::size_t count, std::vector<LineText>& lines);
  // Appends the last line.
  void Finish(std::vector<LineText>& lines);
  // Whether the file, as far as read, is to be read as UTF-8 (always so in the
  // wide forms).
  bool Utf8() const { return utf8_; }

private:
  void EndByteLine(const char* bytes, std::size_t count, bool mayHoldAMark,
                   std::vector<LineText>& lines);
  void AddByteLine(const char* bytes, std::size_t count, std::vector<LineText>& lines);
  void EndWideLine(std::vector<LineText>& lines);
  bool ReadInTheAnsiCodePage(const char* bytes, std::size_t count);

  TextForm form_;
  TextDecoder decoder_;
  bool utf8_ = true;
  std::string pending_;       // the single-byte line so far
  Characters characters_;     // a block's wide characters
  Characters wideLine_;       // the wide line so far
  std::string text_;          // a line's characters in UTF-8
  std::vector<wchar_t> ansi_; // a line read in the ANSI code page
  std::string backAgain_;     // and written in it again
};

} // namespace hosts
