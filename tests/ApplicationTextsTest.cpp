// The texts the application object forms: its title and the error box's ending.

#include "vcl/Application.h"
#include "vcl/ApplicationTitle.h"
#include "vcl/FullStop.h"

#include <gtest/gtest.h>

namespace {

// A program path and the title expected from it. PrintTo makes a failure show the path instead of
// the bytes of the structure.
struct TitleCase {
  const char* path;
  const char* title;
  friend void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.path; }
};

class ApplicationTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitle, ComesFromTheProgramFileName) {
  EXPECT_EQ(vcl::TitleFromModuleFileName(GetParam().path), GetParam().title);
}

// The title is what follows the last backslash, up to its first dot: "hosts-tool.one.exe" gives
// "hosts-tool", ".hidden.exe" gives nothing, and the dot in the folder "a.b" does not count. The
// first character keeps its case, so "vexmora" stays lower-case, while later letters are lowered.
INSTANTIATE_TEST_SUITE_P(
    Names, ApplicationTitle,
    ::testing::Values(
        TitleCase{"C:\\Tools\\HostsFix.EXE", "Hostsfix"},
        TitleCase{"C:\\Tools\\hosts-tool.one.exe", "hosts-tool"}, TitleCase{"C:\\ABC", "Abc"},
        TitleCase{"C:\\Program Files\\Vexmora\\Vexmora.exe", "Vexmora"},
        TitleCase{"D:\\a.b\\VEXMORA.EXE", "Vexmora"}, TitleCase{"C:\\x\\.hidden.exe", ""},
        TitleCase{"C:\\x\\vexmora.exe", "vexmora"}, TitleCase{"Z:\\MY TOOL 2.exe", "My tool 2"},
        // A double-byte first character stays whole; the rest is lowered.
        TitleCase{"C:\\x\\\xC8\xA5\xB3\xFD"
                  "ABC.exe",
                  "\xC8\xA5\xB3\xFD"
                  "abc"}));

// The label names the case both in the test's name and in failure output, so it holds only
// letters: the text itself may be empty or hold characters a test name cannot.
struct FullStopCase {
  const char* label;
  const char* text;
  const char* shown;
  friend void PrintTo(const FullStopCase& c, std::ostream* out) { *out << c.label; }
};

class ErrorBoxText : public ::testing::TestWithParam<FullStopCase> {};

// The last byte decides, compared with "." (0x2E): "5" (0x35) gets a full stop, while "!" (0x21)
// and "-" (0x2D) do not, nor does "." itself. The double-byte cases need the byte taken as
// unsigned: 0xC4 as a signed char would be negative and fall below.
TEST_P(ErrorBoxText, GetsAFullStopOnlyAfterCharactersAboveTheFullStop) {
  EXPECT_EQ(vcl::WithFullStop(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ErrorBoxText,
    ::testing::Values(
        FullStopCase{"Empty", "", ""},
        FullStopCase{"Letter", "Stream read error", "Stream read error."},
        FullStopCase{"Digit", "Code 5", "Code 5."}, FullStopCase{"Colon", "Reason:", "Reason:."},
        FullStopCase{"Question", "Why?", "Why?."}, FullStopCase{"FullStop", "Done.", "Done."},
        FullStopCase{"Exclamation", "Stop!", "Stop!"}, FullStopCase{"Parenthesis", "(x)", "(x)"},
        FullStopCase{"Comma", "a,", "a,"}, FullStopCase{"Space", "trailing ", "trailing "},
        FullStopCase{"Quote", "\"q\"", "\"q\""}, FullStopCase{"Hyphen", "a-", "a-"},
        FullStopCase{"DoubleByte", "\xD0\xDE\xB8\xC4", "\xD0\xDE\xB8\xC4."},
        // The ideographic full stop is a double-byte character: it gets one too.
        FullStopCase{"IdeographicFullStop", "\xCF\xB5\xCD\xB3\xA1\xA3",
                     "\xCF\xB5\xCD\xB3\xA1\xA3."},
        FullStopCase{"OpenErrorWithoutDescription", "Cannot open file \"C:\\hosts\". ",
                     "Cannot open file \"C:\\hosts\". "}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(StartupErrorText, NamesTheClassModuleOffsetAndMessage) {
  vcl::EResNotFound error("Resource IMAGE1 not found");
  const HMODULE self = GetModuleHandleA(nullptr);
  // A module handle is the module's base address, so an address 0x1A2B past it must be reported as
  // the offset 00001A2B.
  error.SetExceptAddr(reinterpret_cast<const char*>(self) + 0x1A2B);

  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  // The expected module name is taken from the running program, so the test holds whatever the
  // executable is called.
  const std::string module = std::string(path).substr(std::string(path).find_last_of('\\') + 1);

  EXPECT_EQ(vcl::StartupErrorText(error), "Exception EResNotFound in module " + module +
                                              " at 00001A2B.\r\nResource IMAGE1 not found.\r\n");
}

TEST(StartupErrorText, AddsNoSecondFullStopAndNoneToAnEmptyMessage) {
  const HMODULE self = GetModuleHandleA(nullptr);
  vcl::Exception done("Done.");
  // The base address itself gives the offset 00000000, which the empty message's check below looks
  // for.
  done.SetExceptAddr(self);
  vcl::Exception empty("");
  empty.SetExceptAddr(self);
  vcl::Exception exclaimed("Stop!");
  exclaimed.SetExceptAddr(self);

  EXPECT_NE(vcl::StartupErrorText(done).find(".\r\nDone.\r\n"), std::string::npos);
  // With an empty message the second line has nothing on it, so the two line ends stand together.
  EXPECT_NE(vcl::StartupErrorText(empty).find(" at 00000000.\r\n\r\n"), std::string::npos);
  // Unlike the error box, any last byte but "." gets the full stop here.
  EXPECT_NE(vcl::StartupErrorText(exclaimed).find("\r\nStop!.\r\n"), std::string::npos);
}

TEST(StartupErrorText, RaisedErrorsRecordWhereTheyWereRaised) {
  try {
    vcl::Raise<vcl::EReadError>("Stream read error");
  } catch (const vcl::Exception& error) {
    HMODULE module = nullptr;
    // The recorded address is looked up to find the module that holds it, here the test program
    // itself. The reference count is left unchanged, so the handle needs no release.
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   static_cast<const char*>(error.ExceptAddr()), &module));
    EXPECT_EQ(module, GetModuleHandleA(nullptr));
    // Caught as the base class, the error still gives the name of the class it was raised as.
    EXPECT_STREQ(error.ClassName(), "EReadError");
  }
}

} // namespace
