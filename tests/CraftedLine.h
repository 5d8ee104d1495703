#pragma once
// A line made to hash like another under one key (lists/LineHash.h): what a
// comparison that hashed with a key known beforehand would take for it.

#include "lists/LineHash.h"

#include <cstdint>
#include <string>

namespace testing_support {

// A printable comment line, a multiple of 7 bytes long, with the hash of
// target under the key.
std::string CraftedToHashLike(const std::string& target, std::uint64_t key);

// While one of these lives, every key a comparison draws is the one given;
// it counts the draws.
class FixedLineKey {
public:
  explicit FixedLineKey(std::uint64_t key);
  FixedLineKey(const FixedLineKey&) = delete;
  FixedLineKey& operator=(const FixedLineKey&) = delete;
  ~FixedLineKey();

  int Draws() const;

private:
  hosts::LineKeySource saved_;
};

} // namespace testing_support
