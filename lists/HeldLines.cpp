#include "lists/HeldLines.h"

#include "lists/LineHash.h"

#include <algorithm>

namespace hosts {

namespace {

// A slot holds a hash, below 2^61, above a bit set until the other list is
// found to have the line, and its top bit, so that no held line reads as empty.
constexpr std::uint64_t kEmpty = 0;
constexpr std::uint64_t kHeld = std::uint64_t{1} << 63;
constexpr std::uint64_t kNotFound = 1;
constexpr std::size_t kAhead = 16;
constexpr std::size_t kSmall = 4096; // slots in a table: 8 MiB in all 256

std::uint64_t SlotFor(std::uint64_t hash) {
  return kHeld | (hash << 1) | kNotFound;
}

std::uint64_t HashOf(std::uint64_t slot) {
  return (slot >> 1) & LineHashPrime;
}

// The hash picks the table (its top 8 bits of 61) and the place in it (its
// low 32 bits) as it is: under a key drawn at random its bits are spread
// evenly, and nobody who writes a list knows the key to crowd a table.
std::size_t TableIndex(std::uint64_t hash) {
  return static_cast<std::size_t>(hash >> 53);
}

std::size_t Home(std::uint64_t hash, std::size_t size) {
  return static_cast<std::size_t>((std::uint64_t{static_cast<std::uint32_t>(hash)} * size) >> 32);
}

// Where the hash is, or would be, in a table with slots.
std::size_t Place(const std::vector<std::uint64_t>& slots, std::uint64_t hash) {
  std::size_t place = Home(hash, slots.size());
  while (slots[place] != kEmpty && HashOf(slots[place]) != hash) {
    if (++place == slots.size()) {
      place = 0;
    }
  }
  return place;
}

} // namespace

std::uint64_t HeldLines::HashIn(std::uint64_t slot) {
  return HashOf(slot);
}

bool HeldLines::NotFound(std::uint64_t slot) {
  return (slot & kNotFound) != 0;
}

void HeldLines::SortByTable(const std::uint64_t* hashes, std::size_t count) {
  std::size_t counts[256] = {};
  for (std::size_t index = 0; index < count; ++index) {
    ++counts[TableIndex(hashes[index])];
  }
  starts_[0] = 0;
  for (std::size_t which = 0; which < 256; ++which) {
    starts_[which + 1] = starts_[which] + counts[which];
  }
  std::size_t next[256];
  std::copy(starts_, starts_ + 256, next);
  byTable_.resize(count);
  for (std::size_t index = 0; index < count; ++index) {
    byTable_[next[TableIndex(hashes[index])]++] = hashes[index];
  }
}

// Gives step each line sorted, with its table's slots and where it is, or
// would be, in them; none for a table without slots.
template <class Step> void HeldLines::EachByTable(Step step) {
  for (std::size_t which = 0; which < 256; ++which) {
    Table& table = tables_[which];
    if (table.slots.empty()) {
      continue;
    }
    const std::size_t end = starts_[which + 1];
    for (std::size_t index = starts_[which]; index < end; ++index) {
      // The slots of lines a few ahead are asked for while this one is looked
      // at: a table of many megabytes is mostly outside the caches.
      if (index + kAhead < end) {
        __builtin_prefetch(&table.slots[Home(byTable_[index + kAhead], table.slots.size())]);
      }
      const std::uint64_t hash = byTable_[index];
      step(table, table.slots[Place(table.slots, hash)], hash);
    }
  }
}

void HeldLines::Add(const std::uint64_t* hashes, std::size_t count) {
  SortByTable(hashes, count);
  for (std::size_t which = 0; which < 256; ++which) {
    Table& table = tables_[which];
    const std::size_t most = table.count + starts_[which + 1] - starts_[which];
    if (5 * most > 4 * table.slots.size()) {
      // Doubled while small, by half once large: memory is cheap until it
      // is large, and each step moves every line of the table.
      const std::size_t grown =
          table.slots.size() < kSmall ? table.slots.size() * 2 : table.slots.size() * 3 / 2;
      Grow(table, std::max({std::size_t{16}, grown, most * 5 / 4 + 1}));
    }
  }
  EachByTable([](Table& table, std::uint64_t& slot, std::uint64_t hash) {
    if (slot == kEmpty) {
      slot = SlotFor(hash);
      ++table.count;
    }
  });
}

void HeldLines::Found(const std::uint64_t* hashes, std::size_t count) {
  SortByTable(hashes, count);
  EachByTable([](Table&, std::uint64_t& slot, std::uint64_t) {
    if (slot != kEmpty) {
      slot &= ~kNotFound;
    }
  });
}

bool HeldLines::Holds(std::uint64_t hash) const {
  const Table& table = tables_[TableIndex(hash)];
  return !table.slots.empty() && table.slots[Place(table.slots, hash)] != kEmpty;
}

bool HeldLines::HoldsAll(const std::uint64_t* hashes, std::size_t count) {
  SortByTable(hashes, count);
  std::size_t held = 0;
  EachByTable([&](Table&, std::uint64_t& slot, std::uint64_t) { held += slot != kEmpty ? 1 : 0; });
  return held == count;
}

void HeldLines::Grow(Table& table, std::size_t size) {
  std::vector<std::uint64_t> slots(size, kEmpty);
  for (const std::uint64_t slot : table.slots) {
    if (slot != kEmpty) {
      const std::uint64_t hash = HashOf(slot);
      slots[Place(slots, hash)] = slot;
    }
  }
  table.slots.swap(slots);
}

void HeldLines::ForgetFound() {
  for (Table& table : tables_) {
    for (std::uint64_t& slot : table.slots) {
      slot |= slot != kEmpty ? kNotFound : 0;
    }
  }
}

bool HeldLines::AllFound() const {
  return EachNotFound([](std::uint64_t) { return false; });
}

void HeldLines::Clear() {
  for (Table& table : tables_) {
    table = Table();
  }
}

} // namespace hosts
