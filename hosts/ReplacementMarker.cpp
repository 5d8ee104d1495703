#include "hosts/ReplacementMarker.h"

#include "hosts/Crc32.h"
#include "vcl/Streams.h"

#include <algorithm>
#include <cstdint>

namespace hosts {

namespace {

constexpr std::size_t kMarkerLength = sizeof ReplacementMarker - 1;
constexpr std::size_t kTagLength = sizeof ChecksumTag - 1;
constexpr std::size_t kDigits = 8;
constexpr std::size_t kFirstLineLength = kMarkerLength + kTagLength + kDigits + 2;

std::uint32_t RestChecksum(vcl::TStream& file, std::int64_t left) {
  char chunk[8192];
  std::uint32_t crc = 0;
  while (left > 0) {
    const std::int64_t count = std::min<std::int64_t>(left, sizeof chunk);
    file.ReadBuffer(chunk, count);
    crc = Crc32(chunk, static_cast<std::size_t>(count), crc);
    left -= count;
  }
  return crc;
}

} // namespace

std::string ChecksumLineEnd(std::uint32_t checksum) {
  std::string text = ChecksumTag;
  for (int shift = 28; shift >= 0; shift -= 4) {
    text += "0123456789abcdef"[(checksum >> shift) & 0xF];
  }
  return text + "\r\n";
}

ListKind KindOfList(const std::string& fileName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  const std::int64_t size = file.Size();
  std::string first(static_cast<std::size_t>(std::min<std::int64_t>(size, kFirstLineLength)), '\0');
  file.ReadBuffer(first.data(), static_cast<std::int64_t>(first.size()));
  if (first.size() < kMarkerLength || first.compare(0, kMarkerLength, ReplacementMarker) != 0) {
    return ListKind::NotOurs;
  }
  const std::string lineEnd = first.substr(kMarkerLength);
  if (lineEnd.compare(0, 2, "\r\n") == 0) {
    return ListKind::AsShipped;
  }
  if (first.size() < kFirstLineLength) {
    return ListKind::Edited;
  }
  return lineEnd == ChecksumLineEnd(RestChecksum(file, size - kFirstLineLength))
             ? ListKind::AsShipped
             : ListKind::Edited;
}

} // namespace hosts
