#pragma once
// The lines of one list as they are read from its file, in the form its marker
// line shows, else in its byte-order mark's. The marker is looked for in the
// same pass: only when it turns up in another form after the first block is
// the file read again in that form; and again in the ANSI code page if lines
// were read as UTF-8 in a file that is not (LineReader.h). A list in single
// bytes whose form the first block settles can also be read a line at a time,
// beside another, so that lines the two hold alike are compared by their bytes.

#include "files/FileChunks.h"
#include "lists/LineHash.h"
#include "lists/LineReader.h"
#include "text/LineStartSearch.h"
#include "text/TextForm.h"
#include "vcl/Streams.h"

#include <cstddef>

namespace hosts {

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

class ListLines {
public:
  // Reads the first block and the form it shows.
  ListLines(vcl::TStream& file, const LineKey& key);
  ListLines(const ListLines&) = delete;
  ListLines& operator=(const ListLines&) = delete;

  // Whether lines may be taken one at a time: single bytes, and the marker
  // found in the first block, so that the form can change no more.
  bool OneAtATime() const;

  enum class Next { Plain, Hashed, End };
  // The next line that is not blank: a plain line whole in its block, by its
  // bytes, or else its hashes, in place of lines. End at the end of the file,
  // and where the file must be read again from its start in the ANSI code
  // page (MustStartOver).
  Next NextLine(PlainLine& plain, LineHashes& lines);
  // Takes the next line if it is the other list's plain line, byte for byte.
  bool NextLineIs(const PlainLine& plain);

  // Gives the sink the lines not yet taken, and finishes it. A file read
  // again gives it all its lines again, after Restart; but where lines were
  // taken one at a time, that is left to the caller (MustStartOver).
  void ReadRest(LineSink& sink);

  // Whether lines taken one at a time were read as UTF-8 in a file that is
  // not: what was made of them must be forgotten and the file read anew.
  bool MustStartOver() const { return startOver_; }

private:
  bool NextBlock();
  void LookForTheMarker(LineSink* sink);

  FileChunks chunks_;
  LineKey key_;
  LineStartSearch search_;
  TextForm form_;
  LineReader reader_;
  bool searching_ = true;
  bool firstBlock_ = true;
  bool oneAtATime_ = false; // whether lines were taken so
  bool finished_ = false;
  bool startOver_ = false;
  const char* at_ = nullptr; // the block's bytes not yet taken
  const char* end_ = nullptr;
};

} // namespace hosts
