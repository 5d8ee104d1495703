#include "hosts/ReplacementMarker.h"

#include "hosts/Crc32.h"
#include "hosts/ShippedWithoutChecksum.h"
#include "hosts/TextForm.h"
#include "vcl/Streams.h"

#include <algorithm>
#include <cstdint>

namespace hosts {

namespace {

constexpr std::size_t kMarkerLength = sizeof ReplacementMarker - 1;
constexpr std::size_t kTagLength = sizeof ChecksumTag - 1;
constexpr std::size_t kDigits = 8;
constexpr std::size_t kFirstLineLength = kMarkerLength + kTagLength + kDigits + 2;

// The CRC-32 of the next left bytes of the stream, from its position.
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

bool ShippedBeforeTheChecksum(vcl::TStream& file, std::int64_t size) {
  file.SetPosition(0);
  const std::uint32_t crc = RestChecksum(file, size);
  return std::any_of(
      std::begin(ShippedWithoutChecksum), std::end(ShippedWithoutChecksum),
      [&](const ShippedList& list) { return list.size == size && list.crc32 == crc; });
}

bool AsShipped(vcl::TStream& file, std::int64_t size) {
  std::string first(static_cast<std::size_t>(std::min<std::int64_t>(size, kFirstLineLength)), '\0');
  file.ReadBuffer(first.data(), static_cast<std::int64_t>(first.size()));
  if (first.compare(0, kMarkerLength, ReplacementMarker) != 0 || first.size() < kMarkerLength + 2) {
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

ListKind KindOfList(const std::string& fileName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  if (AsShipped(file, file.Size())) {
    return ListKind::AsShipped;
  }
  return FormWithALineBeginning(file, ReplacementMarker) ? ListKind::Edited : ListKind::NotOurs;
}

} // namespace hosts
