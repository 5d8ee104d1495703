#pragma once
// Editors and tools save a hosts file in forms of their own: with a UTF-8
// byte-order mark (Notepad's "UTF-8" on Windows 7, Notepad++'s "UTF-8-BOM"),
// as UTF-16 or UTF-32 with or without a byte-order mark (PowerShell's
// Out-File and -Encoding), with other line ends, or joined to a line of
// another tool's ("echo … > new" then "type hosts >> new" leaves a byte-order
// mark in mid-file). What the program asks of a file's text, whether a line
// begins with our marker, what its lines are and whether it holds anything at
// all, is asked of the characters, whatever form they were saved in.

#include "vcl/Streams.h"

#include <optional>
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

// The form in which some line of the stream begins with line (ASCII), if any:
// a line ends at CR or LF, and a byte-order mark starts one. Reads the stream
// from its start once, whatever the number of forms; raises EReadError as the
// stream does.
std::optional<TextForm> FormWithALineBeginning(vcl::TStream& stream, const std::string& line);

// The lines of the stream read in form: each character as its code point (a
// byte as its value), byte-order marks and trailing whitespace dropped, blank
// lines left out. Raises EReadError as the stream does.
std::vector<std::u32string> LinesOf(vcl::TStream& stream, TextForm form);

// The form its leading byte-order mark names, or single bytes.
TextForm FormByByteOrderMark(vcl::TStream& stream);

// Whether the file holds nothing written: no more than byte-order marks, NUL
// bytes and whitespace (spaces, tabs, CR, LF), what an editor leaves of an
// emptied file or an interrupted write leaves on NTFS. Raises EFOpenError or
// EReadError as the comparisons do (ContentMatch.h).
bool IsBlank(const std::string& fileName);

} // namespace hosts
