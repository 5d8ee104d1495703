#pragma once
// The distinct lines of a list, each once by its hash (LineHash.h), with a note
// of whether another list has it so far. Memory follows the distinct lines
// alone, beside room for one batch more: 256 tables, each open to linear
// probing and at most 80 % full, so that a table grows by a 256th of the
// whole at a time and never holds two copies of it all. Tables double while
// small and grow by half beyond 4,096 slots (a million in all): 10 to 20
// bytes a line under some 800,000 lines, 10 to 15 beyond. Lines come a batch at a time: each table
// grows once for the batch, to what it could need were every line new (growing line by line moved
// each line twice more on average), and they are looked up table by table, the slots of the next
// few asked for ahead.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hosts {

class HeldLines {
public:
  // Adds the lines, growing each table once for them all.
  void Add(const std::uint64_t* hashes, std::size_t count);
  // Notes that the other list has those of the lines that are held.
  void Found(const std::uint64_t* hashes, std::size_t count);
  // Whether all the lines are held.
  bool HoldsAll(const std::uint64_t* hashes, std::size_t count);
  bool Holds(std::uint64_t hash) const;
  void ForgetFound();
  bool AllFound() const;
  // Gives test each line not found, until it says false; true if it never did.
  template <class Test> bool EachNotFound(Test test) const;
  void Clear();

private:
  struct Table {
    std::vector<std::uint64_t> slots;
    std::size_t count = 0;
  };

  // Puts the lines in order of their tables, into byTable_, each table's from
  // starts_[table].
  void SortByTable(const std::uint64_t* hashes, std::size_t count);
  template <class Step> void EachByTable(Step step);
  static std::uint64_t HashIn(std::uint64_t slot);
  static bool NotFound(std::uint64_t slot);
  static void Grow(Table& table, std::size_t size);

  Table tables_[256];
  std::vector<std::uint64_t> byTable_;
  std::size_t starts_[257] = {};
};

template <class Test> bool HeldLines::EachNotFound(Test test) const {
  for (const Table& table : tables_) {
    for (const std::uint64_t slot : table.slots) {
      if (NotFound(slot) && !test(HashIn(slot))) {
        return false;
      }
    }
  }
  return true;
}

} // namespace hosts
