#pragma once
// The lists we shipped before their first line carried a checksum. Their first
// line is the bare marker, so only their whole content tells them from a list
// the user has edited since: its size and CRC-32, taken from data/hosts as
// each commit left it.

#include <cstdint>

namespace hosts {

struct ShippedList {
  std::int64_t size;
  std::uint32_t crc32;
};

inline constexpr ShippedList ShippedWithoutChecksum[] = {
    {1157, 0x0b39c5dc}, // 8660b62
    {3788, 0xa88a6275}, // 2fe8317
    {4323, 0x38d07c2a}, // 0599b31
};

} // namespace hosts
