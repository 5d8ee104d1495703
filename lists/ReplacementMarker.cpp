#include "lists/ReplacementMarker.h"

#include "lists/Crc32.h"
#include "lists/ShippedWithoutChecksum.h"
#include "text/LineStartSearch.h"
#include "vcl/HeapBlock.h"
#include "vcl/Streams.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace hosts {

namespace {

constexpr std::size_t kMarkerLength = sizeof ReplacementMarker - 1;
constexpr std::size_t kTagLength = sizeof ChecksumTag - 1;
constexpr std::size_t kDigits = 8;
constexpr std::size_t kFirstLineLength = kMarkerLength + kTagLength + kDigits + 2;

// The CRC-32 of the next left bytes of the stream, from its position.
std::uint32_t RestChecksum(vcl::TStream& file, std::int64_t left) {
  const vcl::HeapBlock chunk(vcl::TStream::MaxBufSize);
  std::uint32_t crc = 0;
  while (left > 0) {
    const std::int64_t count = std::min(left, vcl::TStream::MaxBufSize);
    file.ReadBuffer(chunk.Get(), count);
    crc = Crc32(chunk.Get(), static_cast<std::size_t>(count), crc);
    left -= count;
  }
  return crc;
}

bool ShippedBeforeTheChecksum(vcl::TStream& file, std::int64_t size) {
  file.SetPosition(0);
  const std::uint32_t crc = RestChecksum(file, size);
  return std::any_of(
      std::begin(ShippedWithoutChecksum), std::end(ShippedWithoutChecksum),
      [&](const ShippedList& list) { return list.size == size && list.crc32 == crc; });
}

// For a file whose first line begins with the marker, whether it is as we
// shipped it; nothing for any other file.
std::optional<bool> AsShipped(vcl::TStream& file, std::int64_t size) {
  std::string first(static_cast<std::size_t>(std::min<std::int64_t>(size, kFirstLineLength)), '\0');
  file.ReadBuffer(first.data(), static_cast<std::int64_t>(first.size()));
  if (first.compare(0, kMarkerLength, ReplacementMarker) != 0) {
    return std::nullopt;
  }
  if (first.size() < kMarkerLength + 2) {
    return false;
  }
  if (first.compare(kMarkerLength, 2, "\r\n") == 0) {
    return ShippedBeforeTheChecksum(file, size);
  }
  return first.size() == kFirstLineLength &&
         first.substr(kMarkerLength) ==
             ChecksumLineEnd(RestChecksum(file, size - kFirstLineLength));
}

} // namespace

std::string ChecksumLineEnd(std::uint32_t checksum) {
  std::string text = ChecksumTag;
  for (int shift = 28; shift >= 0; shift -= 4) {
    text += "0123456789abcdef"[(checksum >> shift) & 0xF];
  }
  return text + "\r\n";
}

bool IsListAsShipped(const std::string& fileName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  return AsShipped(file, file.Size()).value_or(false);
}

ListKind KindOfList(const std::string& fileName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  // Its first line is ours: read to the end once for the checksum, and no
  // further search is needed.
  if (const std::optional<bool> shipped = AsShipped(file, file.Size())) {
    return *shipped ? ListKind::AsShipped : ListKind::Edited;
  }
  return FormWithALineBeginning(file, ReplacementMarker) ? ListKind::Edited : ListKind::NotOurs;
}

} // namespace hosts
