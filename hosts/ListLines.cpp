#include "hosts/ListLines.h"

#include "hosts/FileChunks.h"
#include "hosts/LineStartSearch.h"
#include "hosts/LineText.h"
#include "hosts/ReplacementMarker.h"
#include "vcl/Streams.h"

#include <cstdint>
#include <vector>

namespace hosts {

namespace {

// What is done with the lines of a list as they are read.
class LineSink {
public:
  // The lines of one block, in order.
  virtual void Take(const std::vector<LineText>& lines) = 0;
  // Forgets what was taken: the file is read again in another form.
  virtual void Restart() = 0;

protected:
  ~LineSink() = default;
};

// Gives the sink each line of the list, read in the form its marker line
// shows, else in its byte-order mark's. The marker is looked for in the same
// pass: only when it turns up in another form after the first block is the
// file read again in that form. Says whether the file reads as UTF-8
// (LineText.h).
bool ReadListLines(vcl::TStream& file, LineSink& sink) {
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
        sink.Restart();
        if (!firstBlock) {
          chunks.Restart();
          count = chunks.Next();
        }
      }
    }
    lines.clear();
    reader.Feed(chunks.Data(), count, lines);
    sink.Take(lines);
    firstBlock = false;
    count = chunks.Next();
  }
  lines.clear();
  reader.Finish(lines);
  sink.Take(lines);
  return reader.Utf8();
}

// The smaller list's lines, each once, by hash: a table open to linear probing,
// at most half full. A hash's two lowest bits are not compared: they note
// which readings of the other list (LineText) lack the line so far.
class HeldLines {
public:
  static constexpr std::uint64_t kInUtf8 = 1;
  static constexpr std::uint64_t kInAnsi = 2;

  // The lines in the reading the whole file takes.
  HeldLines(const std::vector<LineText>& lines, bool utf8) {
    std::size_t size = 16;
    while (size < 2 * lines.size()) {
      size *= 2;
    }
    slots_.assign(size, kEmpty);
    const auto hash = [&](std::size_t index) {
      return utf8 ? lines[index].asUtf8 : lines[index].asAnsi;
    };
    for (std::size_t index = 0; index < lines.size(); ++index) {
      if (index + kAhead < lines.size()) {
        Prefetch(hash(index + kAhead));
      }
      slots_[Slot(hash(index))] = Key(hash(index));
    }
  }

  // A table of many megabytes is mostly outside the processor's caches: the
  // slots of the lines a few ahead are asked for while this one is looked at.
  static constexpr std::size_t kAhead = 8;
  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[Home(hash)]); }

  bool Holds(std::uint64_t hash) const { return slots_[Slot(hash)] != kEmpty; }
  // Notes that the other list has the line in the readings given.
  void Found(std::uint64_t hash, std::uint64_t readings) { slots_[Slot(hash)] &= ~readings; }
  void ForgetFound() {
    for (std::uint64_t& slot : slots_) {
      slot |= slot != kEmpty ? kInUtf8 | kInAnsi : 0;
    }
  }
  bool AllFound(std::uint64_t reading) const {
    for (const std::uint64_t slot : slots_) {
      if ((slot & reading) != 0) {
        return false;
      }
    }
    return true;
  }

private:
  static constexpr std::uint64_t kEmpty = 0;
  static std::uint64_t Key(std::uint64_t hash) { return hash | kInUtf8 | kInAnsi; }

  std::size_t Home(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash >> 2) & (slots_.size() - 1);
  }

  // Where the hash is, or would be.
  std::size_t Slot(std::uint64_t hash) const {
    const std::uint64_t key = Key(hash);
    std::size_t slot = Home(hash);
    while (slots_[slot] != kEmpty && Key(slots_[slot]) != key) {
      slot = (slot + 1) & (slots_.size() - 1);
    }
    return slot;
  }

  std::vector<std::uint64_t> slots_;
};

class Collected final : public LineSink {
public:
  void Take(const std::vector<LineText>& block) override {
    lines.insert(lines.end(), block.begin(), block.end());
  }
  void Restart() override { lines.clear(); }

  std::vector<LineText> lines;
};

HeldLines LinesOf(vcl::TStream& file) {
  Collected collected;
  const bool utf8 = ReadListLines(file, collected);
  return HeldLines(collected.lines, utf8);
}

// Notes the held lines the file has, in either reading.
class Marked final : public LineSink {
public:
  explicit Marked(HeldLines& held) : held_(held) {}
  void Take(const std::vector<LineText>& lines) override {
    for (std::size_t index = 0; index < lines.size(); ++index) {
      if (index + HeldLines::kAhead < lines.size()) {
        held_.Prefetch(lines[index + HeldLines::kAhead].asUtf8);
      }
      const LineText& line = lines[index];
      if (line.asAnsi == line.asUtf8) {
        held_.Found(line.asUtf8, HeldLines::kInUtf8 | HeldLines::kInAnsi);
      } else {
        held_.Found(line.asUtf8, HeldLines::kInUtf8);
        held_.Found(line.asAnsi, HeldLines::kInAnsi);
      }
    }
  }
  void Restart() override { held_.ForgetFound(); }

private:
  HeldLines& held_;
};

// Whether every line of the file, in either reading, is held.
class Checked final : public LineSink {
public:
  explicit Checked(const HeldLines& held) : held_(held) {}
  void Take(const std::vector<LineText>& lines) override {
    for (std::size_t index = 0; index < lines.size(); ++index) {
      if (index + HeldLines::kAhead < lines.size()) {
        held_.Prefetch(lines[index + HeldLines::kAhead].asUtf8);
      }
      const LineText& line = lines[index];
      const bool held = held_.Holds(line.asUtf8);
      inUtf8_ = inUtf8_ && held;
      inAnsi_ = inAnsi_ && (line.asAnsi == line.asUtf8 ? held : held_.Holds(line.asAnsi));
    }
  }
  void Restart() override { inUtf8_ = inAnsi_ = true; }
  bool All(bool utf8) const { return utf8 ? inUtf8_ : inAnsi_; }

private:
  const HeldLines& held_;
  bool inUtf8_ = true;
  bool inAnsi_ = true;
};

} // namespace

bool EveryLineIsIn(const std::string& fileName, const std::string& otherName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  vcl::TFileStream other(otherName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  // Only the smaller list's lines are held; the other is read past them.
  if (file.Size() <= other.Size()) {
    HeldLines held = LinesOf(file);
    Marked marked(held);
    const bool utf8 = ReadListLines(other, marked);
    return held.AllFound(utf8 ? HeldLines::kInUtf8 : HeldLines::kInAnsi);
  }
  const HeldLines held = LinesOf(other);
  Checked checked(held);
  return checked.All(ReadListLines(file, checked));
}

} // namespace hosts
