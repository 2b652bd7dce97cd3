// The command line of the real program: --help and --version answer on standard output without a
// display; the toolkit's own options (--display, --sync, --class) reach the toolkit; an unknown option
// or an argument the program does not take is one line on standard error, status 2 and no window.
#include <gtest/gtest.h>

#include <string>
#include <vector>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "program_driver.h"
#include "support/picture_files.h"

namespace {

using driver::ExitStatus;
using driver::Milliseconds;
using driver::ProgramDriver;
using driver::VirtualXServer;

constexpr Milliseconds kTimeout(30000);
const std::vector<std::string> kScreen24 = {"-noreset", "-screen", "0", "640x480x24", "+extension", "GLX"};

const std::string& SharedDisplay() {
  static VirtualXServer server(kScreen24);
  return server.Display();
}

// --- Answers that end the program at once, without a display ----------------------------------------

struct Answer {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> stdoutHas;  // pieces of standard output, in order
};

void PrintTo(const Answer& answer, std::ostream* out) {
  *out << answer.name;
}

// clang-format off
const std::vector<Answer> kAnswers = {
    {"Version", {"--version"}, {"texscene " TEXSCENE_VERSION "\n"}},
    {"Help", {"--help"}, {"Usage:\n  texscene [OPTION", "Wald.jpg", "project1.ico", "baum.png", "--help-gtk",
                          "--version", "--display=DISPLAY"}},
    {"ShortHelp", {"-h"}, {"Usage:\n  texscene [OPTION", "--version"}},
    {"ToolkitHelp", {"--help-gtk"}, {"Usage:\n  texscene [OPTION", "--class=CLASS", "--display=DISPLAY", "--sync"}},
};
// clang-format on

class AnswerTest : public testing::TestWithParam<Answer> {};

TEST_P(AnswerTest, PrintsOnStandardOutputAndExitsWith0WithoutADisplay) {
  const Answer& answer = GetParam();
  testpictures::TempDir directory;
  driver::LaunchOptions options;
  options.program = TEXSCENE_BINARY;
  options.arguments = answer.arguments;
  options.workingDirectory = directory.Path("");
  options.unsetEnvironment = {"DISPLAY"};  // the program would fail with status 1 if it tried to open one
  ProgramDriver program(options);
  const ExitStatus status = program.WaitForExitOrKill(kTimeout);

  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 0) << status.Describe();
  EXPECT_EQ(program.Stderr(), "");
  const std::string output = program.Stdout();
  std::size_t at = 0;
  for (const std::string& piece : answer.stdoutHas) {
    const std::size_t found = output.find(piece, at);
    EXPECT_NE(found, std::string::npos) << "\"" << piece << "\" missing or out of order in:\n" << output;
    if (found != std::string::npos) at = found + piece.size();
  }
  if (answer.arguments == std::vector<std::string>{"--version"}) {
    EXPECT_EQ(output, "texscene " TEXSCENE_VERSION "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswerTest, testing::ValuesIn(kAnswers),
                         [](const testing::TestParamInfo<Answer>& info) {
                           return std::string(info.param.name);
                         });

// --- Wrong command lines ---------------------------------------------------------------------------

struct WrongCommandLine {
  const char* name;
  std::vector<std::string> arguments;
  std::string what;  // what the line on standard error says was wrong
};

void PrintTo(const WrongCommandLine& wrong, std::ostream* out) {
  *out << wrong.name;
}

// clang-format off
const std::vector<WrongCommandLine> kWrongCommandLines = {
    {"UnknownLongOption", {"--frobnicate"}, "unknown option --frobnicate"},
    {"UnknownShortOption", {"-x"}, "unknown option -x"},
    {"Argument", {"Wald.jpg"}, "unexpected argument \"Wald.jpg\""},
    {"ArgumentAfterAToolkitOption", {"--sync", "baum.png"}, "unexpected argument \"baum.png\""},
    {"ArgumentAfterDoubleDash", {"--", "--version"}, "unexpected argument \"--version\""},
    {"ToolkitOptionWithoutItsValue", {"--display"}, "missing argument for --display"},
    {"UnknownOptionBeforeHelp", {"--frobnicate", "--help"}, "unknown option --frobnicate"},
};
// clang-format on

class WrongCommandLineTest : public testing::TestWithParam<WrongCommandLine> {};

TEST_P(WrongCommandLineTest, SaysWhatWasWrongInOneLineAndExitsWith2WithoutAWindow) {
  const WrongCommandLine& wrong = GetParam();
  testpictures::TempDir directory;
  driver::LaunchOptions options;
  options.program = TEXSCENE_BINARY;
  options.arguments = wrong.arguments;
  options.workingDirectory = directory.Path("");
  options.display = SharedDisplay();  // a window would be seen
  ProgramDriver program(options);
  const ExitStatus status = program.WaitForExitOrKill(kTimeout);

  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 2) << status.Describe();
  EXPECT_EQ(program.Stderr(), "texscene: " + wrong.what + "; try 'texscene --help' for more information\n");
  EXPECT_EQ(program.Stdout(), "");
  EXPECT_EQ(program.TopLevelWindowsMapped(), 0) << "a window was shown";
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongCommandLineTest, testing::ValuesIn(kWrongCommandLines),
                         [](const testing::TestParamInfo<WrongCommandLine>& info) {
                           return std::string(info.param.name);
                         });

// --- The toolkit's options ---------------------------------------------------------------------------

// The window opens on the display named by --display, not on $DISPLAY (which names no server here), and
// --sync and --class reach the toolkit too. env(1) sets DISPLAY after the driver has set it to the
// display it watches.
TEST(ToolkitOptions, DisplaySyncAndClassAreTheToolkits) {
  VirtualXServer server(kScreen24);
  testpictures::TempDir empty;
  driver::LaunchOptions options;
  options.program = "/usr/bin/env";
  options.arguments = {"DISPLAY=" + driver::UnusedDisplay(),
                       TEXSCENE_BINARY,
                       "--display",
                       server.Display(),
                       "--sync",
                       "--class",
                       "TexsceneTest"};
  options.workingDirectory = empty.Path("");
  options.display = server.Display();
  ProgramDriver program(options);
  program.WaitForWindow(kTimeout);

  Display* display = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(display, program.Window(), &hint), 0);
  EXPECT_STREQ(hint.res_class, "TexsceneTest");
  XFree(hint.res_name);
  XFree(hint.res_class);
  XCloseDisplay(display);

  program.RequestClose();
  const ExitStatus status = program.WaitForExitOrKill(kTimeout);
  EXPECT_TRUE(status.CleanExit()) << status.Describe();
  EXPECT_EQ(program.Stderr(), "");
}

// A display given by --display that nobody answers on is named in the message, whatever $DISPLAY is.
TEST(ToolkitOptions, ADisplayThatCannotBeOpenedIsNamed) {
  testpictures::TempDir empty;
  driver::LaunchOptions options;
  options.program = TEXSCENE_BINARY;
  const std::string unused = driver::UnusedDisplay();
  options.arguments = {"--display", unused};
  options.workingDirectory = empty.Path("");
  options.display = SharedDisplay();
  ProgramDriver program(options);
  const ExitStatus status = program.WaitForExitOrKill(kTimeout);

  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 1) << status.Describe();
  EXPECT_EQ(program.Stderr(), "texscene: X11: cannot open display \"" + unused + "\"\n");
  EXPECT_EQ(program.TopLevelWindowsMapped(), 0);
}

}  // namespace

#ifdef TEXSCENE_SANITIZED
extern "C" const char* __asan_default_options();

namespace {

// The sanitizer build's default options are in the test programs and in the program they start, and a
// user's ASAN_OPTIONS adds to them (help=1 prints every flag with its value, on standard error).
TEST(SanitizerOptions, AreBuiltInAndTheUsersOptionsAddToThem) {
  EXPECT_NE(std::string(__asan_default_options()).find("intercept_tls_get_addr=0"), std::string::npos);
  testpictures::TempDir directory;
  driver::LaunchOptions options;
  options.program = TEXSCENE_BINARY;
  options.arguments = {"--version"};
  options.workingDirectory = directory.Path("");
  options.setEnvironment = {{"ASAN_OPTIONS", "help=1:detect_leaks=1"}};
  ProgramDriver program(options);
  const ExitStatus status = program.WaitForExitOrKill(kTimeout);
  EXPECT_TRUE(status.CleanExit()) << status.Describe();
  const std::string flags = program.Stderr();
  EXPECT_NE(flags.find("intercept_tls_get_addr\n\t\t- Intercept __tls_get_addr. (Current Value: false)"),
            std::string::npos)
      << flags.substr(0, 2000);
  EXPECT_NE(flags.find("(Current Value: true)"), std::string::npos) << "help=1 was not read";
}

}  // namespace
#endif
