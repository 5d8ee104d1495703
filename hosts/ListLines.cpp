#include "hosts/ListLines.h"

#include "hosts/FileChunks.h"
#include "hosts/LineStartSearch.h"
#include "hosts/LineText.h"
#include "hosts/ReplacementMarker.h"
#include "vcl/Streams.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace hosts {

namespace {

// Calls take(line) for each line of the list, read in the form its marker line
// shows, else in its byte-order mark's. The marker is looked for in the same
// pass: only when it turns up in another form after the first block is the
// file read again in that form, once restart() has forgotten what was taken.
// Says whether the file reads as UTF-8 (LineText.h).
template <class Take, class Restart>
bool ReadListLines(vcl::TStream& file, Take&& take, Restart&& restart) {
  FileChunks chunks(file);
  std::size_t count = chunks.Next();
  TextForm form = FormByByteOrderMark(chunks.Data(), count);
  LineStartSearch search(ReplacementMarker, chunks.Size());
  LineReader reader(form);
  std::vector<LineText> lines;
  bool searching = true;
  bool firstBlock = true;
  while (count > 0) {
    if (searching && search.Feed(chunks.Data(), count)) {
      searching = false;
      const TextForm found = *search.Found();
      if (found.encoding != form.encoding || found.offset != form.offset) {
        form = found;
        reader = LineReader(form);
        restart();
        if (!firstBlock) {
          chunks.Restart();
          count = chunks.Next();
        }
      }
    }
    lines.clear();
    reader.Feed(chunks.Data(), count, lines);
    std::for_each(lines.begin(), lines.end(), take);
    firstBlock = false;
    count = chunks.Next();
  }
  lines.clear();
  reader.Finish(lines);
  std::for_each(lines.begin(), lines.end(), take);
  return reader.Utf8();
}

// The smaller list's lines, each once, by hash: a table open to linear probing,
// at most half full.
class HeldLines {
public:
  explicit HeldLines(const std::vector<std::uint64_t>& hashes) {
    std::size_t size = 16;
    while (size < 2 * hashes.size()) {
      size *= 2;
    }
    slots_.assign(size, kEmpty);
    for (const std::uint64_t hash : hashes) {
      slots_[Slot(hash)] = Stored(hash);
    }
  }

  // Where the hash is or would be.
  std::size_t Slot(std::uint64_t hash) const {
    const std::uint64_t stored = Stored(hash);
    std::size_t slot = static_cast<std::size_t>(stored) & (slots_.size() - 1);
    while (slots_[slot] != kEmpty && slots_[slot] != stored) {
      slot = (slot + 1) & (slots_.size() - 1);
    }
    return slot;
  }
  bool Holds(std::uint64_t hash) const { return slots_[Slot(hash)] != kEmpty; }
  std::size_t Size() const { return slots_.size(); }
  bool Used(std::size_t slot) const { return slots_[slot] != kEmpty; }

private:
  static constexpr std::uint64_t kEmpty = 0;
  static std::uint64_t Stored(std::uint64_t hash) { return hash == kEmpty ? 1 : hash; }

  std::vector<std::uint64_t> slots_;
};

// The lines of the file, by hash, in the reading the whole file takes.
HeldLines LinesOf(vcl::TStream& file) {
  std::vector<LineText> lines;
  const bool utf8 = ReadListLines(
      file, [&](const LineText& line) { lines.push_back(line); }, [&] { lines.clear(); });
  std::vector<std::uint64_t> hashes;
  hashes.reserve(lines.size());
  for (const LineText& line : lines) {
    hashes.push_back(utf8 ? line.asUtf8 : line.asAnsi);
  }
  lines = {};
  return HeldLines(hashes);
}

// Whether each line of held is a line of the file.
bool EveryHeldLineIsIn(const HeldLines& held, vcl::TStream& file) {
  std::vector<bool> inUtf8(held.Size());
  std::vector<bool> inAnsi(held.Size());
  const bool utf8 = ReadListLines(
      file,
      [&](const LineText& line) {
        inUtf8[held.Slot(line.asUtf8)] = true;
        inAnsi[held.Slot(line.asAnsi)] = true;
      },
      [&] {
        inUtf8.assign(held.Size(), false);
        inAnsi.assign(held.Size(), false);
      });
  const std::vector<bool>& in = utf8 ? inUtf8 : inAnsi;
  for (std::size_t slot = 0; slot < held.Size(); ++slot) {
    if (held.Used(slot) && !in[slot]) {
      return false;
    }
  }
  return true;
}

// Whether each line of the file is a line of held.
bool EveryLineIsHeld(vcl::TStream& file, const HeldLines& held) {
  bool inUtf8 = true;
  bool inAnsi = true;
  const bool utf8 = ReadListLines(
      file,
      [&](const LineText& line) {
        inUtf8 = inUtf8 && held.Holds(line.asUtf8);
        inAnsi = inAnsi && held.Holds(line.asAnsi);
      },
      [&] { inUtf8 = inAnsi = true; });
  return utf8 ? inUtf8 : inAnsi;
}

} // namespace

bool EveryLineIsIn(const std::string& fileName, const std::string& otherName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  vcl::TFileStream other(otherName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  // Only the smaller list's lines are held; the other is read past them.
  if (file.Size() <= other.Size()) {
    return EveryHeldLineIsIn(LinesOf(file), other);
  }
  return EveryLineIsHeld(file, LinesOf(other));
}

} // namespace hosts
