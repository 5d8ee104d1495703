#include "lists/EveryLineIsIn.h"

#include "files/FileChunks.h"
#include "lists/HeldLines.h"
#include "lists/LineHash.h"
#include "lists/LineReader.h"
#include "lists/ReplacementMarker.h"
#include "text/LineStartSearch.h"
#include "vcl/Streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hosts {

namespace {

// What is done with the lines of a list as they are read.
class LineSink {
public:
  // The lines of one block, in order.
  virtual void Take(const LineHashes& lines) = 0;
  // Forgets what was taken: the file is read again.
  virtual void Restart() = 0;
  // The file has been read.
  virtual void Finish() {}

protected:
  ~LineSink() = default;
};

// Gives the sink each line of the list, read in the form its marker line
// shows, else in its byte-order mark's. The marker is looked for in the same
// pass: only when it turns up in another form after the first block is the
// file read again in that form; and again in the ANSI code page if lines were
// read as UTF-8 in a file that is not (LineReader.h).
void ReadListLines(vcl::TStream& file, const LineKey& key, LineSink& sink) {
  FileChunks chunks(file);
  std::size_t count = chunks.Next();
  TextForm form = FormByByteOrderMark(chunks.Data(), count);
  LineStartSearch search(ReplacementMarker, chunks.Size());
  LineReader reader(form, key);
  LineHashes lines;
  bool searching = true;
  bool firstBlock = true;
  while (count > 0) {
    if (searching && search.Feed(chunks.Data(), count)) {
      searching = false;
      const TextForm found = *search.Found();
      if (found.encoding != form.encoding || found.offset != form.offset) {
        form = found;
        reader = LineReader(form, key);
        sink.Restart();
        if (!firstBlock) {
          chunks.Restart();
          count = chunks.Next();
        }
      }
    }
    lines.clear();
    reader.Feed(chunks.Data(), count, lines);
    if (reader.ReadAgainInAnsi() && !searching) {
      break;
    }
    sink.Take(lines);
    firstBlock = false;
    count = chunks.Next();
  }
  lines.clear();
  reader.Finish(lines);
  if (reader.ReadAgainInAnsi()) {
    reader = LineReader(form, key, true);
    sink.Restart();
    chunks.Restart();
    while ((count = chunks.Next()) > 0) {
      lines.clear();
      reader.Feed(chunks.Data(), count, lines);
      sink.Take(lines);
    }
    lines.clear();
    reader.Finish(lines);
  }
  sink.Take(lines);
  sink.Finish();
}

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

} // namespace

bool EveryLineIsIn(const std::string& fileName, const std::string& otherName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  vcl::TFileStream other(otherName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  // A key of this comparison's own: no line, however chosen, can be made to
  // hash like another.
  const LineKey key = DrawLineKey();
  // Only the smaller list's lines are held; the other is read past them.
  HeldLines held;
  Held holding(held);
  if (file.Size() <= other.Size()) {
    ReadListLines(file, key, holding);
    Marked marked(held);
    ReadListLines(other, key, marked);
    return held.AllFound();
  }
  ReadListLines(other, key, holding);
  Checked checked(held);
  ReadListLines(file, key, checked);
  return checked.All();
}

} // namespace hosts
