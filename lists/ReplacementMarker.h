#pragma once
// Every replacement hosts file we ship begins with this line, followed by the
// CRC-32 of everything after the line, so an installed list the user has since
// edited can be told from one as we shipped it:
//
//   # Replacement hosts file installed by Vexmora's remove-ads button. CRC-32 1a2b3c4d
//
// Lists made before the checksum end the line right after "button.": only the
// few we shipped so count as shipped, told by the CRC-32 of the whole file.

#include <cstdint>
#include <string>

namespace hosts {

inline constexpr char ReplacementMarker[] =
    "# Replacement hosts file installed by Vexmora's remove-ads button.";
inline constexpr char ChecksumTag[] = " CRC-32 ";

enum class ListKind {
  NotOurs,   // no line begins with the marker: the user's own, or hand-made
  AsShipped, // a list of ours byte for byte as we shipped it
  Edited,    // any other file with a line that begins with the marker, in any
             // form a tool saved it in (TextForm.h): its changes are the user's
};

// What follows the marker on the first line of a list whose later lines sum
// to checksum: the tag, eight lower-case hex digits and CRLF.
std::string ChecksumLineEnd(std::uint32_t checksum);

// Reads the file as the comparisons read it (CompareFiles.h), raising as they do.
ListKind KindOfList(const std::string& fileName);

// Whether KindOfList would say AsShipped, without looking further into a file
// whose first line is not ours: reads no more than its first line then.
bool IsListAsShipped(const std::string& fileName);

} // namespace hosts
