// The filter of lines two lists hold alike: a line noted is always taken for
// seen, through every filter added as it fills, and one never noted seldom is.

#include "lists/SeenLines.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Hashes as a key drawn at random spreads them: below 2^61, every bit in play.
std::uint64_t HashNumber(std::uint64_t n) {
  std::uint64_t x = n + 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return (x ^ (x >> 31)) >> 3;
}

// 400,000 lines fill four filters and start a fifth.
constexpr std::uint64_t kNoted = 400000;

// The filters as they grow, and when they no longer grow: 32 KiB each from
// the second on, some fifty of them.
class SeenLinesUpTo : public ::testing::TestWithParam<unsigned> {};

TEST_P(SeenLinesUpTo, ANotedLineIsAlwaysSeenThroughEveryFilter) {
  hosts::SeenLines seen(GetParam());
  std::uint64_t missed = 0;
  for (std::uint64_t n = 0; n < kNoted; ++n) {
    seen.Add(HashNumber(n));
    missed += seen.MayHave(HashNumber(n / 2)) ? 0 : 1;
  }
  for (std::uint64_t n = 0; n < kNoted; ++n) {
    missed += seen.MayHave(HashNumber(n)) ? 0 : 1;
  }
  EXPECT_EQ(missed, 0u);
}

INSTANTIATE_TEST_SUITE_P(LargestBits, SeenLinesUpTo, ::testing::Values(26u, 18u));

TEST(SeenLines, ALineNeverNotedIsSeldomTakenForSeen) {
  hosts::SeenLines seen;
  for (std::uint64_t n = 0; n < kNoted; ++n) {
    seen.Add(HashNumber(n));
  }
  std::uint64_t taken = 0;
  constexpr std::uint64_t kOthers = 200000;
  for (std::uint64_t n = kNoted; n < kNoted + kOthers; ++n) {
    taken += seen.MayHave(HashNumber(n)) ? 1 : 0;
  }
  // Under one in three hundred for each of the five filters.
  EXPECT_LT(taken, 5 * kOthers / 300);
  EXPECT_GT(taken, 0u) << "a filter that takes nothing for seen is too large to be one";
}

} // namespace
