#include "lists/SeenLines.h"

#include <algorithm>

namespace hosts {

namespace {

constexpr unsigned kFirstBits = 16; // 8 KiB

} // namespace

// A line's three bits are in one word, so that noting it costs one read of
// memory: the word and the bits in it are picked by bits of the hash mixed
// by odd multipliers. A hash under a key drawn at random is spread evenly,
// and no list can crowd the filter.
SeenLines::Place SeenLines::PlaceOf(std::uint64_t hash, unsigned shift) {
  const std::uint64_t bits = hash * 0xC2B2AE3D27D4EB4Fu;
  return {static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15u) >> shift),
          std::uint64_t{1} << (bits >> 58) | std::uint64_t{1} << ((bits >> 52) & 63) |
              std::uint64_t{1} << ((bits >> 46) & 63)};
}

void SeenLines::AddFilter() {
  const unsigned bits =
      filters_.empty() ? kFirstBits : std::min(64 - filters_.back().shift + 6 + 2, largestBits_);
  Filter filter;
  filter.words.assign(std::size_t{1} << (bits - 6), 0);
  filter.shift = 64 - (bits - 6);
  filter.limit = (std::size_t{1} << bits) / 10;
  filters_.push_back(std::move(filter));
}

// Noted a few lines late, their words asked of the memory meanwhile: a large
// filter is mostly outside the caches.
void SeenLines::Add(std::uint64_t hash) {
  if (!filters_.empty()) {
    const Filter& filter = filters_.back();
    __builtin_prefetch(&filter.words[PlaceOf(hash, filter.shift).word]);
  }
  waiting_[waitingCount_++] = hash;
  if (waitingCount_ == kAhead) {
    for (const std::uint64_t each : waiting_) {
      Note(each);
    }
    waitingCount_ = 0;
  }
}

void SeenLines::Note(std::uint64_t hash) {
  if (filters_.empty() || filters_.back().set >= filters_.back().limit) {
    AddFilter();
  }
  Filter& filter = filters_.back();
  const Place place = PlaceOf(hash, filter.shift);
  std::uint64_t& word = filter.words[place.word];
  filter.set += static_cast<std::size_t>(__builtin_popcountll(place.mask & ~word));
  word |= place.mask;
}

bool SeenLines::MayHave(std::uint64_t hash) const {
  for (std::size_t at = 0; at < waitingCount_; ++at) {
    if (waiting_[at] == hash) {
      return true;
    }
  }
  for (const Filter& filter : filters_) {
    const Place place = PlaceOf(hash, filter.shift);
    if ((filter.words[place.word] & place.mask) == place.mask) {
      return true;
    }
  }
  return false;
}

} // namespace hosts
