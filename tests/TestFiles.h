#pragma once
// Helpers shared by the tests: scratch folders, whole-file reads and writes,
// and a scoped swap of the stream's system calls.

#include "vcl/FileCalls.h"

#include <windows.h>
#include <string>

namespace testing_support {

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// True when nobody else holds the file open: it opens without sharing.
bool CanOpenExclusively(const std::string& path);
std::string CurrentDirectory();
bool RunningUnderWine();
// Whether CREATE_ALWAYS may replace a read-only file here. Windows refuses with
// access denied, and so does Wine as an ordinary user; Wine running as root
// replaces it. Found out by trying it on a scratch file.
bool ReadOnlyFilesAreReplaced();
// Why a read-only case is skipped where ReadOnlyFilesAreReplaced().
inline constexpr char kReadOnlySkip[] =
    "Wine running as root replaces read-only files; tests/as-ordinary-user.sh runs this "
    "case as an ordinary user, as Windows behaves";
// The real file calls with some swapped, as change makes them.
vcl::FileCalls FileCallsWith(void (*change)(vcl::FileCalls&));
// The create error's text for path, with the system's description of code.
std::string CreateErrorText(const std::string& path, DWORD code);
// Deterministic content of the given length, different at every 61440-byte step.
std::string PatternBytes(std::size_t length, unsigned seed = 1);

// A fresh folder under %TEMP%, removed with its files afterwards.
class ScratchFolder {
public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

private:
  std::string path_;
};

// Runs the enclosed code with the current directory set to folder.
class CurrentDirectoryScope {
public:
  explicit CurrentDirectoryScope(const std::string& folder);
  ~CurrentDirectoryScope();

private:
  std::string previous_;
};

// Replaces the stream calls for the scope and restores the real ones after.
class FileCallsOverride {
public:
  explicit FileCallsOverride(const vcl::FileCalls& calls) : saved_(vcl::CurrentFileCalls()) {
    vcl::CurrentFileCalls() = calls;
  }
  ~FileCallsOverride() { vcl::CurrentFileCalls() = saved_; }

private:
  vcl::FileCalls saved_;
};

} // namespace testing_support
