/*
 * Checks the wording of file error messages against the text the running system gives for each
 * code, so that most expectations hold in any Windows language, and checks how file names are made
 * absolute.
 */
#include "vcl/SysUtils.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test comes first because the subtraction would wrap round for a tail longer than the
  // text.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(FileErrorText, NamesAnAbsolutePathAsGiven) {
  const std::string text =
      vcl::FileErrorText("Cannot open file \"%s\". %s", "C:\\Windows\\System32\\drivers\\etc\\x",
                         ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(text, "Cannot open file \"C:\\Windows\\System32\\drivers\\etc\\x\". " +
                      vcl::SysErrorMessage(ERROR_FILE_NOT_FOUND));
}

TEST(FileErrorText, EmptyDescriptionLeavesTheClosingQuoteFullStopAndSpace) {
  // A customer-defined code: the system has no text for it.
  const DWORD unknownCode = 0x20001234;
  // Stops here if the system does have a text, since the expected string below relies on an empty
  // one.
  ASSERT_EQ(vcl::SysErrorMessage(unknownCode), "");

  const std::string text =
      vcl::FileErrorText("Cannot create file \"%s\". %s", "C:\\x", unknownCode);

  EXPECT_EQ(text, "Cannot create file \"C:\\x\". ");
}

TEST(SysErrorMessage, HasNoTrailingLineBreakSpaceOrFullStop) {
  for (const DWORD code :
       {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_PATH_NOT_FOUND}) {
    const std::string text = vcl::SysErrorMessage(code);
    ASSERT_FALSE(text.empty()) << code;
    // Plain char may be signed: a last byte of 0xA3 would become -93 and fail the comparison with
    // 0x20.
    const unsigned char last = static_cast<unsigned char>(text.back());
    EXPECT_GT(last, 0x20) << code;
    EXPECT_NE(last, '.') << code;
  }
}

TEST(SysErrorMessage, KeepsTheIdeographicFullStopInCodePage936) {
  if (GetACP() != 936) {
    GTEST_SKIP() << "needs the Chinese (code page 936) system locale; script/test sets it";
  }
  const std::string text = vcl::SysErrorMessage(ERROR_FILE_NOT_FOUND);

  // These two bytes are one character in code page 936, the ideographic full stop.
  EXPECT_TRUE(EndsWith(text, "\xA1\xA3")) << text;
  EXPECT_TRUE(
      EndsWith(vcl::FileErrorText("Cannot open file \"%s\". %s", "C:\\x", ERROR_FILE_NOT_FOUND),
               "\xA1\xA3"));
}

TEST(ExpandFileName, JoinsARelativeNameToTheCurrentDirectory) {
  const ScratchFolder folder;
  const CurrentDirectoryScope inFolder(folder.Path());

  EXPECT_EQ(vcl::ExpandFileName("hosts"), folder.Path() + "\\hosts");
  EXPECT_EQ(vcl::ExpandFileName("C:\\a\\b"), "C:\\a\\b");
}

} // namespace
