#include "hosts/CopyWholeFile.h"

#include "vcl/Streams.h"

namespace hosts {

namespace {
enum class Flush { No, Yes };

void Copy(const std::string& sourceName, const std::string& destinationName, Flush flush) {
  vcl::TFileStream source(sourceName, vcl::fmOpenRead);
  vcl::TFileStream destination(destinationName, vcl::fmCreate);
  destination.CopyFrom(source, source.Size());
  if (flush == Flush::Yes) {
    destination.FlushBuffers();
  }
}
} // namespace

void CopyWholeFile(const std::string& sourceName, const std::string& destinationName) {
  Copy(sourceName, destinationName, Flush::No);
}

void CopyWholeFileToDisk(const std::string& sourceName, const std::string& destinationName) {
  Copy(sourceName, destinationName, Flush::Yes);
}

} // namespace hosts
