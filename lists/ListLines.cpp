/*
 * Feeds a file's blocks through one LineReader, giving line hashes or single plain lines. NextLine
 * and ReadRest share at_ and end_, the untaken part of the current block, so ReadRest goes on
 * where NextLine stopped. ReadRest also searches each new block for the marker until it is found;
 * a different form replaces the reader and starts the file over.
 */
#include "lists/ListLines.h"

#include "lists/ReplacementMarker.h"

namespace hosts {

ListLines::ListLines(vcl::TStream& file, const LineKey& key)
    : chunks_(file), key_(key),
      search_(ReplacementMarker, chunks_.Size()), form_{Encoding::Bytes, 0}, reader_(form_, key) {
  NextBlock();
  // NextBlock cleared this flag; left false, a marker found below in another form would have the
  // first block read twice.
  firstBlock_ = true;
  form_ = FormByByteOrderMark(reinterpret_cast<const unsigned char*>(at_),
                              static_cast<std::size_t>(end_ - at_));
  reader_ = LineReader(form_, key_);
  LookForTheMarker(nullptr);
}

bool ListLines::OneAtATime() const {
  return !searching_ && form_.encoding == Encoding::Bytes;
}

bool ListLines::NextBlock() {
  const std::size_t count = chunks_.Next();
  at_ = reinterpret_cast<const char*>(chunks_.Data());
  end_ = at_ + count;
  firstBlock_ = false;
  return count > 0;
}

// The block just read may show the form; lines already given in another are
// given again in it.
void ListLines::LookForTheMarker(LineSink* sink) {
  if (!searching_ || at_ == end_ ||
      !search_.Feed(reinterpret_cast<const unsigned char*>(at_),
                    static_cast<std::size_t>(end_ - at_))) {
    return;
  }
  searching_ = false;
  const TextForm found = *search_.Found();
  if (found.encoding == form_.encoding && found.offset == form_.offset) {
    return;
  }
  form_ = found;
  reader_ = LineReader(form_, key_);
  if (sink != nullptr) {
    sink->Restart();
  }
  // Found in block 2, the marker sends reading back to block 1; in the first block nothing has
  // been taken yet.
  if (!firstBlock_) {
    chunks_.Restart();
    NextBlock();
  }
}

ListLines::Next ListLines::NextLine(PlainLine& plain, LineHashes& lines) {
  lines.clear();
  oneAtATime_ = true;
  while (!finished_) {
    if (at_ == end_ && !NextBlock()) {
      reader_.Finish(lines);
      finished_ = true;
    } else if (reader_.Cut(at_, end_, plain, lines)) {
      return Next::Plain;
    }
    if (reader_.ReadAgainInAnsi()) {
      startOver_ = true;
      finished_ = true;
      return Next::End;
    }
    if (!lines.empty()) {
      return Next::Hashed;
    }
  }
  return Next::End;
}

bool ListLines::NextLineIs(const PlainLine& plain) {
  return !finished_ && reader_.CutAlike(at_, end_, plain);
}

void ListLines::ReadRest(LineSink& sink) {
  if (finished_) {
    sink.Finish();
    return;
  }
  LineHashes lines;
  for (;;) {
    lines.clear();
    reader_.Feed(reinterpret_cast<const unsigned char*>(at_), static_cast<std::size_t>(end_ - at_),
                 lines);
    at_ = end_;
    // While the marker is still sought the pass goes on, since finding it may replace this reader.
    if (reader_.ReadAgainInAnsi() && !searching_) {
      break;
    }
    sink.Take(lines);
    if (!NextBlock()) {
      break;
    }
    LookForTheMarker(&sink);
  }
  lines.clear();
  reader_.Finish(lines);
  finished_ = true;
  if (reader_.ReadAgainInAnsi()) {
    // Lines taken singly went to the caller, so restarting this sink could not undo them; it is
    // left unfinished.
    if (oneAtATime_) {
      startOver_ = true;
      return;
    }
    reader_ = LineReader(form_, key_, true);
    sink.Restart();
    chunks_.Restart();
    while (NextBlock()) {
      lines.clear();
      reader_.Feed(reinterpret_cast<const unsigned char*>(at_),
                   static_cast<std::size_t>(end_ - at_), lines);
      sink.Take(lines);
    }
    // The last block's lines are already with the sink and would be taken twice below.
    lines.clear();
    reader_.Finish(lines);
  }
  sink.Take(lines);
  sink.Finish();
}

} // namespace hosts
