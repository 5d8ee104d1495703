#include "lists/EveryLineIsIn.h"

#include "lists/HeldLines.h"
#include "lists/LineHash.h"
#include "lists/LineReader.h"
#include "lists/ListLines.h"
#include "lists/SeenLines.h"
#include "vcl/Streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hosts {

namespace {

// Gives the lines on a batch at a time, for HeldLines to look up table by
// table.
class Batched : public LineSink {
public:
  void Take(const LineHashes& lines) override {
    for (std::size_t taken = 0; taken < lines.size();) {
      const std::size_t count = std::min(lines.size() - taken, kBatch - batch_.size());
      batch_.insert(batch_.end(), lines.begin() + static_cast<std::ptrdiff_t>(taken),
                    lines.begin() + static_cast<std::ptrdiff_t>(taken + count));
      taken += count;
      if (batch_.size() == kBatch) {
        Finish();
      }
    }
  }
  void Restart() override {
    batch_.clear();
    Forget();
  }
  void Finish() override {
    Use(batch_.data(), batch_.size());
    batch_.clear();
  }

protected:
  Batched() { batch_.reserve(kBatch); }
  ~Batched() = default;
  virtual void Use(const std::uint64_t* hashes, std::size_t count) = 0;
  virtual void Forget() = 0;

private:
  static constexpr std::size_t kBatch = 8192;
  LineHashes batch_;
};

class Held final : public Batched {
public:
  explicit Held(HeldLines& held) : held_(held) {}

private:
  void Use(const std::uint64_t* hashes, std::size_t count) override { held_.Add(hashes, count); }
  void Forget() override { held_.Clear(); }

  HeldLines& held_;
};

// Notes the held lines the file has.
class Marked final : public Batched {
public:
  explicit Marked(HeldLines& held) : held_(held) {}

private:
  void Use(const std::uint64_t* hashes, std::size_t count) override { held_.Found(hashes, count); }
  void Forget() override { held_.ForgetFound(); }

  HeldLines& held_;
};

// Whether every line of the file is held.
class Checked final : public Batched {
public:
  explicit Checked(HeldLines& held) : held_(held) {}
  bool All() const { return all_; }

private:
  void Use(const std::uint64_t* hashes, std::size_t count) override {
    all_ = all_ && held_.HoldsAll(hashes, count);
  }
  void Forget() override { all_ = true; }

  HeldLines& held_;
  bool all_ = true;
};

// Lines of the list looked up that differ from the held list's beside them
// wait for the held list to be whole: this many at most, then the held list
// is read to its end alone.
constexpr std::size_t kWaiting = 8192;

// The answer where a line that lacks what it was looked for in is surely in
// neither list, or else maybe in both (seen): nothing while that is open.
std::optional<bool> Answer(bool lacking, bool open) {
  if (lacking) {
    return false;
  }
  return open ? std::nullopt : std::optional<bool>(true);
}

// Whether every line of the file is held, or else seen in both lists: a line
// neither held nor seen is in no list; one not held but maybe seen leaves the
// answer open.
class CheckedBeside final : public Batched {
public:
  CheckedBeside(HeldLines& held, const SeenLines& seen) : held_(held), seen_(seen) {}
  std::optional<bool> All() const { return Answer(lacking_, open_); }

private:
  void Use(const std::uint64_t* hashes, std::size_t count) override {
    if (held_.HoldsAll(hashes, count)) {
      return;
    }
    for (std::size_t at = 0; at < count; ++at) {
      if (!held_.Holds(hashes[at])) {
        const bool seen = seen_.MayHave(hashes[at]);
        lacking_ = lacking_ || !seen;
        open_ = open_ || seen;
      }
    }
  }
  void Forget() override { lacking_ = open_ = false; }

  HeldLines& held_;
  const SeenLines& seen_;
  bool lacking_ = false;
  bool open_ = false;
};

// Reads the held list and the other side by side while their lines agree,
// and the rest of each alone: a line both lists hold alike in the same place
// is in each, and is only noted as seen, not held or looked up. A line held
// and not found, or looked up and not held, is then in neither list unless
// it was seen. Nothing where that is left open, or a file must be read again
// from its start (ListLines::MustStartOver): the lists are then read one after
// the other.
std::optional<bool> SideBySide(ListLines& heldList, ListLines& looked, HeldLines& held,
                               const LineKey& key, bool heldMustAllBeFound) {
  Held holding(held);
  SeenLines seen;
  LineHashes waiting; // the looked-up list's lines, for when the held list is whole
  LineHashes heldLines;
  LineHashes lookedLines;
  PlainLine heldPlain{};
  PlainLine lookedPlain{};
  for (;;) {
    const ListLines::Next heldNext = heldList.NextLine(heldPlain, heldLines);
    if (heldNext == ListLines::Next::Plain) {
      const std::uint64_t hash = HashLine(key, heldPlain.bytes, heldPlain.size, LineDomain::Text);
      if (looked.NextLineIs(heldPlain)) {
        seen.Add(hash);
        continue;
      }
      heldLines.assign(1, hash);
    }
    const ListLines::Next lookedNext = looked.NextLine(lookedPlain, lookedLines);
    if (lookedNext == ListLines::Next::Plain) {
      lookedLines.assign(1, HashLine(key, lookedPlain.bytes, lookedPlain.size, LineDomain::Text));
    }
    // The same text beside, in other bytes (other line ends or blanks, another
    // checksum) or beyond ASCII.
    if (heldLines.size() == 1 && lookedLines.size() == 1 && heldLines[0] == lookedLines[0]) {
      seen.Add(heldLines[0]);
      continue;
    }
    holding.Take(heldLines);
    for (const std::uint64_t hash : lookedLines) {
      waiting.push_back(hash);
    }
    if (heldNext == ListLines::Next::End || lookedNext == ListLines::Next::End ||
        waiting.size() >= kWaiting) {
      break;
    }
  }
  if (looked.MustStartOver()) {
    return std::nullopt;
  }
  heldList.ReadRest(holding);
  if (heldList.MustStartOver()) {
    return std::nullopt;
  }
  if (heldMustAllBeFound) {
    Marked marked(held);
    marked.Take(waiting);
    looked.ReadRest(marked);
    if (looked.MustStartOver()) {
      return std::nullopt;
    }
    bool open = false;
    // A line surely lacking ends the search.
    const bool lacking = !held.EachNotFound([&](std::uint64_t hash) {
      const bool maybeSeen = seen.MayHave(hash);
      open = open || maybeSeen;
      return maybeSeen;
    });
    return Answer(lacking, open);
  }
  CheckedBeside checked(held, seen);
  checked.Take(waiting);
  looked.ReadRest(checked);
  return looked.MustStartOver() ? std::nullopt : checked.All();
}

// Reads the held list whole, then the other.
bool OneAfterTheOther(ListLines& heldList, ListLines& looked, HeldLines& held,
                      bool heldMustAllBeFound) {
  Held holding(held);
  heldList.ReadRest(holding);
  if (heldMustAllBeFound) {
    Marked marked(held);
    looked.ReadRest(marked);
    return held.AllFound();
  }
  Checked checked(held);
  looked.ReadRest(checked);
  return checked.All();
}

} // namespace

bool EveryLineIsIn(const std::string& fileName, const std::string& otherName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  vcl::TFileStream other(otherName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  // A key of this comparison's own: no line, however chosen, can be made to
  // hash like another.
  const LineKey key = DrawLineKey();
  // Only the smaller list's lines are held; the other is read past them.
  const bool holdTheFile = file.Size() <= other.Size();
  vcl::TStream& heldFile = holdTheFile ? static_cast<vcl::TStream&>(file) : other;
  vcl::TStream& lookedFile = holdTheFile ? static_cast<vcl::TStream&>(other) : file;
  HeldLines held;
  {
    ListLines heldList(heldFile, key);
    ListLines looked(lookedFile, key);
    if (!heldList.OneAtATime() || !looked.OneAtATime()) {
      return OneAfterTheOther(heldList, looked, held, holdTheFile);
    }
    if (const std::optional<bool> every = SideBySide(heldList, looked, held, key, holdTheFile)) {
      return *every;
    }
  }
  held.Clear();
  ListLines heldList(heldFile, key);
  ListLines looked(lookedFile, key);
  return OneAfterTheOther(heldList, looked, held, holdTheFile);
}

} // namespace hosts
