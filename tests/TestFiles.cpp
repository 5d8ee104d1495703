/*
 * Makes the files and texts the tests work on and reads back what became of them. A file that
 * cannot be opened for reading, or not written whole, raises an exception, so a broken setup is
 * not taken for a result. The UTF-16 and UTF-32 forms all pass through Units, which settles byte
 * order and mark. ScratchFolder and CurrentDirectoryScope undo their work in their destructors, so
 * a scope that enters a scratch folder must be declared after it: Windows does not remove a
 * process's current directory.
 */
#include "tests/TestFiles.h"

#include "vcl/Handles.h"
#include "vcl/SysUtils.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace testing_support {

std::string ReadBytes(const std::string& path) {
  vcl::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    throw std::runtime_error("cannot read " + path);
  }
  std::string bytes;
  char buffer[65536];
  DWORD done = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &done, nullptr) && done > 0) {
    bytes.append(buffer, done);
  }
  return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  vcl::FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD done = 0;
  if (!file.Valid() ||
      !WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) ||
      done != bytes.size()) {
    throw std::runtime_error("cannot write " + path);
  }
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Share mode 0 makes the open fail while another handle has the file open for reading or writing.
// It fails as well for a missing file, and for a read-only one, since write access is asked for.
bool CanOpenExclusively(const std::string& path) {
  const vcl::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Valid();
}

std::string CurrentDirectory() {
  char buffer[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, buffer);
  return std::string(buffer, length);
}

bool RunningUnderWine() {
  // Wine's ntdll exports this function and Windows' own does not.
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

bool ReadOnlyFilesAreReplaced() {
  const ScratchFolder folder;
  const std::string probe = folder.File("read-only");
  WriteBytes(probe, "probe");
  SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_READONLY);
  const bool replaced = vcl::FileHandle(CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr,
                                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
                            .Valid();
  SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
  return replaced;
}

// A plain function pointer, so a lambda passed here cannot capture; what it needs must be
// reachable without that, as the tests' globals are.
vcl::FileCalls FileCallsWith(void (*change)(vcl::FileCalls&)) {
  vcl::FileCalls calls;
  change(calls);
  return calls;
}

std::string CreateErrorText(const std::string& path, DWORD code) {
  return "Cannot create file \"" + path + "\". " + vcl::SysErrorMessage(code);
}

std::string PatternBytes(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  unsigned state = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the lowest bits of such a generator repeat soon. The low
    // byte comes round every 256 steps, and 61440 is 240 times 256, so with it every 61440-byte
    // step would look the same.
    bytes[i] = static_cast<char>(state >> 16);
  }
  return bytes;
}

std::string AdLines(std::size_t size, const char* tag) {
  std::string lines;
  for (int i = 0; lines.size() < size; ++i) {
    lines += "0.0.0.0 " + std::string(tag) + std::to_string(i) + ".example.com\r\n";
  }
  return lines;
}

std::string ListOfOurs(const std::string& lines) {
  // Bit by bit, as the format defines it: no table shared with the program.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : lines) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      // The subtraction turns the low bit into a mask: 1 gives all ones and applies the
      // polynomial, 0 gives zero and leaves only the shift.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  char checksum[9];
  // Padded to eight digits, with the ninth char for the terminator. Empty lines leave crc at
  // 0xFFFFFFFF, whose complement prints as 00000000. The marker line is not part of the sum.
  std::snprintf(checksum, sizeof checksum, "%08x", static_cast<unsigned>(~crc));
  return std::string(kMarkerLine) + " CRC-32 " + checksum + "\r\n" + lines;
}

std::string ShippedWithoutChecksum(const char* commit) {
  return ReadBytes(std::string(VEXMORA_FIXTURES_DIR) + "\\shipped-without-checksum-" + commit +
                   ".hosts");
}

std::string WithUtf8Bom(const std::string& text) {
  return "\xEF\xBB\xBF" + text;
}

std::string AsUtf16(const std::string& text, bool bigEndian) {
  return InUnits(text, 2, bigEndian, true);
}

namespace {
// Each value one unit of unitSize bytes, after a byte-order mark if asked.
std::string Units(const std::vector<unsigned long>& values, int unitSize, bool bigEndian,
                  bool withBom) {
  std::string units;
  const auto add = [&](unsigned long value) {
    for (int i = 0; i < unitSize; ++i) {
      // The mark 0xFEFF in two bytes comes out as FF FE with shifts 0 and 8, and as FE FF in
      // big-endian order with shifts 8 and 0.
      const int shift = 8 * (bigEndian ? unitSize - 1 - i : i);
      units += static_cast<char>((value >> shift) & 0xFF);
    }
  };
  if (withBom) {
    add(0xFEFF);
  }
  for (const unsigned long value : values) {
    add(value);
  }
  return units;
}
} // namespace

std::string InUnits(const std::string& text, int unitSize, bool bigEndian, bool withBom) {
  std::vector<unsigned long> values;
  for (const char c : text) {
    // Through unsigned char, or a byte from 0x80 up would be sign-extended where char is signed
    // and fill the upper bytes of a four-byte unit.
    values.push_back(static_cast<unsigned char>(c));
  }
  return Units(values, unitSize, bigEndian, withBom);
}

std::string Utf8InUnits(const std::string& utf8, int unitSize, bool bigEndian, bool withBom) {
  // One unit for each byte is always room enough, as UTF-8 never decodes to more UTF-16 units than
  // it has bytes. The resize then cuts to the count returned, which is 0 for invalid or empty
  // text.
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          wide.data(), static_cast<int>(wide.size()))));
  std::vector<unsigned long> values;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const unsigned long unit = static_cast<unsigned short>(wide[i]);
    // UTF-32 holds a character beyond U+FFFF in one unit, so the pair is joined and the low half
    // skipped: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. In UTF-16 both halves stay as
    // they are.
    if (unitSize == 4 && unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
      const unsigned long low = static_cast<unsigned short>(wide[++i]);
      values.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      values.push_back(unit);
    }
  }
  return Units(values, unitSize, bigEndian, withBom);
}

std::string WithLfLineEnds(const std::string& text) {
  std::string lf;
  for (const char c : text) {
    if (c != '\r') {
      lf += c;
    }
  }
  return lf;
}

// Wine hands out small process ids again from one test process to the next,
// and a folder a crashed test left behind keeps its name: a name found taken
// is passed over.
ScratchFolder::ScratchFolder() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // Shared by all scratch folders of the process and raised on every try, so two alive at once
  // never ask for the same name.
  static unsigned counter = 0;
  for (int tries = 0;; ++tries) {
    path_ = std::string(temp) + "vexmora-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter);
    if (CreateDirectoryA(path_.c_str(), nullptr)) {
      return;
    }
    // Only a taken name is worth another try; a missing or write-protected %TEMP% would fail the
    // same way each time.
    if (GetLastError() != ERROR_ALREADY_EXISTS || tries == 10000) {
      throw std::runtime_error("cannot create " + path_);
    }
  }
}

namespace {
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  {
    // The inner block ends the search before the folder is removed, since an open search handle
    // can keep it from going.
    const vcl::FindHandle search(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (search.Valid()) {
      do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") {
          continue;
        }
        const std::string path = folder + "\\" + name;
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Tested before the directory flag: a link to a folder carries both, and descending into
        // it would delete the files it leads to.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
          // A link goes by itself; what it leads to is not ours.
          if (!RemoveDirectoryA(path.c_str())) {
            DeleteFileA(path.c_str());
          }
        } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(path);
        } else {
          DeleteFileA(path.c_str());
        }
      } while (FindNextFileA(search.Get(), &found));
    }
  }
  RemoveDirectoryA(folder.c_str());
}
} // namespace

ScratchFolder::~ScratchFolder() {
  RemoveTree(path_);
}

// The old directory is noted in the initializer, before the change. If entering fails the
// constructor throws, the destructor does not run, and the directory is still the old one.
CurrentDirectoryScope::CurrentDirectoryScope(const std::string& folder)
    : previous_(CurrentDirectory()) {
  if (!SetCurrentDirectoryA(folder.c_str())) {
    throw std::runtime_error("cannot enter " + folder);
  }
}

CurrentDirectoryScope::~CurrentDirectoryScope() {
  SetCurrentDirectoryA(previous_.c_str());
}

} // namespace testing_support
