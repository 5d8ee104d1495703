#pragma once
// Lines seen, each by its hash (LineHash.h), in a filter that may take a line
// for seen that was not, never the other way round: a few bits a line instead
// of a table's slot, for the lines two lists hold alike. Filters are added
// four times larger as each fills, up to 8 MiB; each line sets three bits in
// one word of the newest, which is full at one bit in ten set, so that a line
// not seen passes each filter with chance under one in three hundred. Memory
// follows the distinct lines: 4 to 15 bytes each, beside the first filter's
// 8 KiB.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hosts {

class SeenLines {
public:
  // Filters grow to 2^largestBits bits (8 MiB), then are added of that size:
  // no block of memory is larger, however many lines.
  explicit SeenLines(unsigned largestBits = 26) : largestBits_(largestBits) {}

  void Add(std::uint64_t hash);
  // False only for a line not added.
  bool MayHave(std::uint64_t hash) const;

private:
  struct Filter {
    std::vector<std::uint64_t> words;
    unsigned shift = 0;    // 64 less the bits that pick a word
    std::size_t set = 0;   // bits set
    std::size_t limit = 0; // bits set at which the next is added
  };
  struct Place {
    std::size_t word;
    std::uint64_t mask;
  };

  static constexpr std::size_t kAhead = 16;

  static Place PlaceOf(std::uint64_t hash, unsigned shift);
  void AddFilter();
  void Note(std::uint64_t hash);

  unsigned largestBits_;
  std::vector<Filter> filters_;
  std::uint64_t waiting_[kAhead] = {}; // added, not yet noted
  std::size_t waitingCount_ = 0;
};

} // namespace hosts
