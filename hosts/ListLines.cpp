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
  virtual void Take(const LineText& line) = 0;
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
    for (const LineText& line : lines) {
      sink.Take(line);
    }
    firstBlock = false;
    count = chunks.Next();
  }
  lines.clear();
  reader.Finish(lines);
  for (const LineText& line : lines) {
    sink.Take(line);
  }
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

class Collected final : public LineSink {
public:
  void Take(const LineText& line) override { lines_.push_back(line); }
  void Restart() override { lines_.clear(); }
  // The hashes in the reading the whole file takes.
  std::vector<std::uint64_t> Hashes(bool utf8) const {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(lines_.size());
    for (const LineText& line : lines_) {
      hashes.push_back(utf8 ? line.asUtf8 : line.asAnsi);
    }
    return hashes;
  }

private:
  std::vector<LineText> lines_;
};

HeldLines LinesOf(vcl::TStream& file) {
  Collected lines;
  const bool utf8 = ReadListLines(file, lines);
  return HeldLines(lines.Hashes(utf8));
}

// Marks the held lines the file has, in either reading.
class Marked final : public LineSink {
public:
  explicit Marked(const HeldLines& held) : held_(held) { Restart(); }
  void Take(const LineText& line) override {
    inUtf8_[held_.Slot(line.asUtf8)] = 1;
    inAnsi_[held_.Slot(line.asAnsi)] = 1;
  }
  void Restart() override {
    inUtf8_.assign(held_.Size(), 0);
    inAnsi_.assign(held_.Size(), 0);
  }
  bool All(bool utf8) const {
    const std::vector<unsigned char>& in = utf8 ? inUtf8_ : inAnsi_;
    for (std::size_t slot = 0; slot < held_.Size(); ++slot) {
      if (held_.Used(slot) && in[slot] == 0) {
        return false;
      }
    }
    return true;
  }

private:
  const HeldLines& held_;
  std::vector<unsigned char> inUtf8_;
  std::vector<unsigned char> inAnsi_;
};

// Whether every line of the file, in either reading, is held.
class Checked final : public LineSink {
public:
  explicit Checked(const HeldLines& held) : held_(held) {}
  void Take(const LineText& line) override {
    inUtf8_ = inUtf8_ && held_.Holds(line.asUtf8);
    inAnsi_ = inAnsi_ && held_.Holds(line.asAnsi);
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
    const HeldLines held = LinesOf(file);
    Marked marked(held);
    return marked.All(ReadListLines(other, marked));
  }
  const HeldLines held = LinesOf(other);
  Checked checked(held);
  return checked.All(ReadListLines(file, checked));
}

} // namespace hosts
