#pragma once
// Helpers shared by the tests: scratch folders, whole-file reads and writes,
// and a scoped swap of the stream's system calls.

#include "commands/DnsCache.h"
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

// The first line of every list of ours, and of lists made before the checksum
// was added to it (then followed by CRLF alone).
inline constexpr char kMarkerLine[] =
    "# Replacement hosts file installed by Vexmora's remove-ads button.";
// A list of ours as we ship it: the marker line with the CRC-32 of lines.
std::string ListOfOurs(const std::string& lines);
// Ad lines to about the given size, as in a user's large list: "0.0.0.0 ad0.example.com" on.
std::string AdLines(std::size_t size, const char* tag = "ad");
// The lists we shipped before the checksum, as data/hosts held them at these
// commits (tests/fixtures).
inline constexpr const char* kShippedWithoutChecksum[] = {"8660b62", "2fe8317", "0599b31"};
std::string ShippedWithoutChecksum(const char* commit);

// The forms editors and tools save a text in: with a UTF-8 byte-order mark; as
// UTF-16 with its byte-order mark (text is ASCII, each character one unit);
// with LF line ends instead of CRLF.
std::string WithUtf8Bom(const std::string& text);
std::string AsUtf16(const std::string& text, bool bigEndian);
// The text in units of unitSize bytes (2: UTF-16, 4: UTF-32), each byte of it
// one character, with or without the byte-order mark.
std::string InUnits(const std::string& text, int unitSize, bool bigEndian, bool withBom);
std::string WithLfLineEnds(const std::string& text);
// UTF-8 text (written with escapes: literals are compiled to GBK) in units of
// unitSize bytes, as UTF-16 (with surrogate pairs beyond U+FFFF) or UTF-32.
std::string Utf8InUnits(const std::string& utf8, int unitSize, bool bigEndian, bool withBom);

// What remove-ads says when it changes nothing over a list of ours that is not
// as shipped while the backup holds the user's original.
inline constexpr char kEditedListMessage[] =
    "系统的 hosts 文件是本工具装入的列表，但和本工具提供的列表不一样，所以这次没有做任何改动。\n\n"
    "如果要保留其中多出的内容，请把它们加到 Vexmora.exe 旁边的 hosts 文件中，再点“去除广告”："
    "新的列表会装入，您原来的 hosts 文件仍保留在备份中。\n\n"
    "如果不需要保留，可以先把要用的内容复制出来，再点“还原文件”换回您原来的 hosts 文件。";

// What either command says, changing nothing, when hostsbak and hosts are one
// file under two names.
inline constexpr char kBackupIsTheSystemFileMessage[] =
    "备份文件 hostsbak 和系统的 hosts 文件是同一个文件（其中一个是指向另一个的链接），"
    "所以这次没有做任何改动。\n\n"
    "请查看 C:\\Windows\\System32\\drivers\\etc 文件夹中的 hostsbak：它应当是一个单独的文件。";

// What a command says, changing nothing, when another copy of the program
// holds the command lock past the wait.
inline constexpr char kOtherCopyBusyMessage[] =
    "另一个 Vexmora 窗口正在修改 hosts 文件，所以这次没有做任何改动。\n\n"
    "请等它完成后再试。";

// What remove-ads says, changing nothing, when "hosts" in the current folder
// is the system file itself.
inline constexpr char kReplacementIsTheSystemFileMessage[] =
    "要装入的 hosts 文件就是系统的 hosts 文件本身"
    "（本工具是在系统 hosts 文件所在的文件夹中启动的），所以这次没有做任何改动。\n\n"
    "请把 Vexmora.exe 和要装入的 hosts 文件一起放到另一个文件夹中，"
    "再从那里启动 Vexmora.exe。";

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

// A DNS cache flush that does nothing and succeeds, for DnsFlushOverride.
inline bool NoFlush() noexcept {
  return true;
}

// Replaces the commands' DNS cache flush for the scope and restores it after.
class DnsFlushOverride {
public:
  explicit DnsFlushOverride(hosts::DnsCacheFlush flush) : saved_(hosts::CurrentDnsCacheFlush()) {
    hosts::CurrentDnsCacheFlush() = flush;
  }
  ~DnsFlushOverride() { hosts::CurrentDnsCacheFlush() = saved_; }
  DnsFlushOverride(const DnsFlushOverride&) = delete;
  DnsFlushOverride& operator=(const DnsFlushOverride&) = delete;

private:
  hosts::DnsCacheFlush saved_;
};

} // namespace testing_support
