// The command line of the real program: --help and --version answer on standard output without a
// display, in lines of at most 79 columns, and say so when that output cannot be written; the toolkit's
// own options (--display, --sync, --class) reach the toolkit; -C reads the pictures from another folder;
// -v says what GL the program got and what became of each picture; an unknown option, an argument the
// program does not take or a -C folder that is none is one line on standard error, status 2 and no
// window; messages come in the locale's language (English or German) and character set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "harness/picture_files.h"
#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/gl_context.h"
#include "support/private_display.h"
#include "support/program_in.h"
#include "support/program_lines.h"
#include "support/test_tools.h"

namespace {

using driver::ExitStatus;
using driver::ProgramDriver;

// An option of the toolkit's own that takes no value: GTK 2's --sync, or, in GTK 3, which has no --sync,
// --g-fatal-warnings (GTK 2 has it too).
std::string ToolkitFlag() {
  return std::string(build_tree::Toolkit()) == "gtk2" ? "--sync" : "--g-fatal-warnings";
}

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points beyond U+10FFFF).
bool ValidUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const int length = byte < 0x80                   ? 1
                       : byte >= 0xC2 && byte < 0xE0 ? 2
                       : byte >= 0xE0 && byte < 0xF0 ? 3
                       : byte >= 0xF0 && byte < 0xF5 ? 4
                                                     : 0;
    if (length == 0 || at + length > text.size()) return false;
    uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code < 0xE000))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    at += length;
  }
  return true;
}
const std::vector<std::string> kScreen24 = {"-noreset", "-screen", "0", "640x480x24", "+extension", "GLX"};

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
    {"ToolkitHelp", {"--help-gtk"}, {"Usage:\n  texscene [OPTION", "--class=CLASS", "--display=DISPLAY", ToolkitFlag()}},
    {"AllHelp", {"--help-all"}, {"Usage:\n  texscene [OPTION", "--class=CLASS", "-C, --directory=DIR", "-v, --verbose",
                                 "--version"}},
};
// clang-format on

// Runs the program to its end and returns its standard output, expecting it to exit with `code` and to
// write `stderrIs` on standard error.
std::string StandardOutputOf(const driver::LaunchOptions& options, int code, const std::string& stderrIs) {
  ProgramDriver program(options);
  const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, code) << status.Describe();
  EXPECT_EQ(program.Stderr(), stderrIs);
  return program.Stdout();
}

// Runs the program on a display, where a window would be seen, in `folder` with `arguments`, expecting it
// to refuse them before any window: status 2 and `message`, all of standard error. Returns its standard
// output.
std::string RefusalOutput(const std::string& folder, const std::vector<std::string>& arguments,
                          const std::string& message) {
  ProgramDriver program(ProgramIn(folder, PrivateDisplay(), arguments));
  const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 2) << message << status.Describe();
  EXPECT_EQ(program.Stderr(), message);
  EXPECT_EQ(program.TopLevelWindowsMapped(), 0) << "a window was shown";
  return program.Stdout();
}

// Each piece stands in `output` after the one before it.
void ExpectPiecesInOrder(const std::string& output, const std::vector<std::string>& pieces) {
  std::size_t at = 0;
  for (const std::string& piece : pieces) {
    const std::size_t found = output.find(piece, at);
    EXPECT_NE(found, std::string::npos) << "\"" << piece << "\" missing or out of order in:\n" << output;
    if (found != std::string::npos) at = found + piece.size();
  }
}

// A terminal of 80 columns shows every line whole: columns counted in characters where the output is
// UTF-8 (its continuation bytes not counted), in bytes in a character set of one byte a character.
void ExpectFitsEightyColumns(const std::string& output, bool utf8) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const auto columns =
        std::count_if(line.begin(), line.end(), [utf8](char c) { return !utf8 || (c & 0xC0) != 0x80; });
    EXPECT_LE(columns, 79) << line;
  }
}

class AnswerTest : public testing::TestWithParam<Answer> {};

TEST_P(AnswerTest, PrintsOnStandardOutputAndExitsWith0WithoutADisplay) {
  const Answer& answer = GetParam();
  harness::TempDir directory;
  driver::LaunchOptions options = ProgramIn(directory.Path(""), "", answer.arguments);
  options.unsetEnvironment = {"DISPLAY"};  // the program would fail with status 1 if it tried to open one
  const std::string output = StandardOutputOf(options, 0, "");
  ExpectPiecesInOrder(output, answer.stdoutHas);
  if (answer.arguments == std::vector<std::string>{"--version"}) {
    EXPECT_EQ(output, "texscene " TEXSCENE_VERSION "\n");
  }
  ExpectFitsEightyColumns(output, true);
}

// An answer that cannot be written (a full disk) is an error, said on standard error, as GNU programs
// say it, with status 1.
TEST(Answers, AWriteErrorIsSaidWithStatus1) {
  for (const char* option : {"--version", "--help", "--help-all"}) {
    harness::TempDir directory;
    driver::LaunchOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", std::string("exec \"$0\" ") + option + " >/dev/full", build_tree::Program()};
    options.workingDirectory = directory.Path("");
    options.unsetEnvironment = {"DISPLAY"};
    ProgramDriver program(options);
    const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
    EXPECT_TRUE(status.exited) << option << ": " << status.Describe();
    EXPECT_EQ(status.code, 1) << option << ": " << status.Describe();
    EXPECT_EQ(program.Stderr(), "texscene: write error: No space left on device\n") << option;
  }
}

// Standard output a pipe whose reader has gone (the read end closed before the program starts): the
// same write error for --help, which GLib's parser prints, as for --version; never a silent SIGPIPE.
TEST(Answers, AClosedPipeIsAWriteErrorWithStatus1) {
  for (const char* option : {"--version", "--help"}) {
    harness::TempDir directory;
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    const int errors = open(directory.Path("stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(errors, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
    // The default action of SIGPIPE, whatever the test runner's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipe);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const std::string program = build_tree::Program();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(option), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[1]);
    close(errors);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::ifstream said(directory.Path("stderr"));
    const std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status)) << option << ": ended by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << option;
    EXPECT_EQ(text, "texscene: write error: " + std::string(std::strerror(EPIPE)) + "\n") << option;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswerTest, testing::ValuesIn(kAnswers),
                         [](const testing::TestParamInfo<Answer>& info) {
                           return std::string(info.param.name);
                         });

// --- Messages in the user's language and character set ---------------------------------------------

// The program's own messages come from its catalogue (German here), GLib's and the C library's from
// theirs; with no catalogue of the program's for the language (French), GLib's messages stay English
// too, and only the C library's reason is French. Whatever the locale's character set, the text is
// converted to it: Latin-1 gets Latin-1 bytes, C plain ASCII.
struct Localised {
  const char* name;
  const char* locale;
  std::vector<std::string> arguments;
  int status;
  std::string stderrIs;                // all of standard error (for status 2)
  std::vector<std::string> stdoutHas;  // pieces of standard output, in order (for status 0)
  std::vector<std::string> stdoutLacks;
};

void PrintTo(const Localised& localised, std::ostream* out) {
  *out << localised.name;
}

const std::vector<std::string> kEnglishHelp = {"Usage:",
                                               "[FILE]",
                                               "Shows a forest",
                                               "Change to DIR first",
                                               "-b, --background=FILE",
                                               "Draw the leaves from FILE",
                                               "-t, --tree=FILE",
                                               "Print the frame rate",
                                               "Say what became",
                                               "Print the program's name"};

// The C library's reason for `error` in `locale`'s language (its catalogues' wording moves between
// releases; what the program adds around it does not).
std::string ReasonIn(const char* locale, int error) {
  const locale_t inLocale = newlocale(LC_ALL_MASK, locale, locale_t{});
  if (inLocale == locale_t{}) return std::string("(") + locale + " is not generated)";
  std::string reason = strerror_l(error, inLocale);
  freelocale(inLocale);
  return reason;
}

// clang-format off
const std::vector<Localised> kLocalised = {
    {"GermanUnknownOption", "de_DE.UTF-8", {"--bogus"}, 2,
     "texscene: unbekannte Option --bogus; \u00bbtexscene --help\u00ab gibt weitere Informationen\n", {}, {}},
    {"GermanDirectory", "de_DE.UTF-8", {"-C", "/nonexistent"}, 2,
     "texscene: in das Verzeichnis \u00bb/nonexistent\u00ab kann nicht gewechselt werden: " +
     ReasonIn("de_DE.UTF-8", ENOENT) + "\n", {}, {}},
    {"GermanPicture", "de_DE.UTF-8", {"--tree=/nonexistent.png"}, 2,
     "texscene: das Bild \u00bb/nonexistent.png\u00ab kann nicht gelesen werden: " +
     ReasonIn("de_DE.UTF-8", ENOENT) + "\n", {}, {}},
    {"GermanHelp", "de_DE.UTF-8", {"--help"}, 0, "",
     {"Aufruf:\n  texscene [OPTION", "[DATEI]", "Zeigt einen Wald", "Bl\u00e4tter", "Hilfeoptionen:", "--help-gtk",
      "-C, --directory=VERZ       Zuerst in VERZ wechseln", "-b, --background=DATEI", "-i, --icon=DATEI",
      "-t, --tree=DATEI", "--fps", "Zu jedem Bild sagen", "Namen und Version", "--display"},
     kEnglishHelp},
    {"FrenchUnknownOption", "fr_FR.UTF-8", {"--bogus"}, 2,
     "texscene: unknown option --bogus; try 'texscene --help' for more information\n", {}, {}},
    {"FrenchDirectory", "fr_FR.UTF-8", {"-C", "/nonexistent"}, 2,
     "texscene: cannot change to directory \"/nonexistent\": " + ReasonIn("fr_FR.UTF-8", ENOENT) + "\n", {}, {}},
    {"FrenchHelp", "fr_FR.UTF-8", {"--help"}, 0, "", kEnglishHelp, {"Zeigt", "Utilisation"}},
    {"Latin1MissingArgument", "de_DE.ISO-8859-1", {"-C"}, 2,
     "texscene: F\xfcr -C wird ein Argument ben\xf6tigt; \xbbtexscene --help\xab gibt weitere Informationen\n",
     {}, {}},
    {"Latin1Help", "de_DE.ISO-8859-1", {"--help"}, 0, "",
     {"Aufruf:", "Bl\xe4tter", "Schlie\xdf" "en"}, {"\xc3", "\xe2\x80"}},
    {"AsciiHelp", "C", {"--help"}, 0, "", kEnglishHelp, {}},
};
// clang-format on

class LocalisedTest : public testing::TestWithParam<Localised> {};

TEST_P(LocalisedTest, SpeaksTheLocalesLanguageInItsCharacterSet) {
  const Localised& localised = GetParam();
  const std::string missing = testtools::MissingLocale(localised.locale);
  if (!missing.empty()) GTEST_SKIP() << missing;
  harness::TempDir directory;
  driver::LaunchOptions options = ProgramIn(directory.Path(""), "", localised.arguments);
  options.setEnvironment = {{"LC_ALL", localised.locale}};
  options.unsetEnvironment = {"DISPLAY", "LANGUAGE"};
  const std::string output = StandardOutputOf(options, localised.status, localised.stderrIs);
  ExpectPiecesInOrder(output, localised.stdoutHas);
  for (const std::string& piece : localised.stdoutLacks) {
    EXPECT_EQ(output.find(piece), std::string::npos) << "\"" << piece << "\" in:\n" << output;
  }
  if (std::string(localised.locale) == "C") {
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](char c) { return (c & 0x80) == 0; })) << output;
  }
  // Translated help fits 80 columns too.
  ExpectFitsEightyColumns(output, std::string(localised.locale).find("UTF-8") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalisedTest, testing::ValuesIn(kLocalised),
                         [](const testing::TestParamInfo<Localised>& info) {
                           return std::string(info.param.name);
                         });

// A locale the C library does not have: the program goes on in the C locale, and the one line about the
// command line is all that is said (GTK's own locale set-up would warn first, in three lines).
TEST(Localised, AnUnknownLocaleGivesOnlyTheOneLine) {
  ASSERT_EQ(newlocale(LC_ALL_MASK, "xx_YY.UTF-8", locale_t{}), locale_t{}) << "xx_YY.UTF-8 exists here";
  harness::TempDir directory;
  driver::LaunchOptions options = ProgramIn(directory.Path(""), "", {"--bogus"});
  options.setEnvironment = {{"LC_ALL", "xx_YY.UTF-8"}};
  options.unsetEnvironment = {"DISPLAY", "LANGUAGE"};
  ProgramDriver program(options);
  const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 2) << status.Describe();
  EXPECT_EQ(program.Stderr(),
            "texscene: unknown option --bogus; try 'texscene --help' for more information\n");
}

// The reasons above are the C library's in French and German, not its English: else the cases that take
// them would not show that the program passes the locale's on.
TEST(LocalisedReasons, AreTheLanguagesOwn) {
  for (const char* locale : {"fr_FR.UTF-8", "de_DE.UTF-8"}) {
    if (const std::string missing = testtools::MissingLocale(locale); !missing.empty()) {
      std::cout << "skipped: " << missing << "\n";
      continue;
    }
    EXPECT_NE(ReasonIn(locale, ENOENT), ReasonIn("C", ENOENT)) << locale << ": no catalogue of the C library";
  }
}

// The conversion is the program's own, not left to GLib: with GLib 2.90's g_printerr, which writes UTF-8
// whatever the locale, a Latin-1 locale still gets its error lines in Latin-1.
TEST(Localised, ErrorLinesAreConvertedByTheProgramItself) {
  const std::string missing = testtools::MissingLocale("de_DE.ISO-8859-1");
  if (!missing.empty()) GTEST_SKIP() << missing;
  harness::TempDir directory;
  driver::LaunchOptions options;
  options.program = build_tree::Program();
  options.arguments = {"-C", "Gr\xfcn"};  // Latin-1 bytes, as a Latin-1 shell passes them
  options.workingDirectory = directory.Path("");
  options.setEnvironment = {{"LC_ALL", "de_DE.ISO-8859-1"}, {"LD_PRELOAD", GLIB_PRINTERR_LIBRARY}};
  if (build_tree::Sanitized()) {
    // The preloaded library comes before the sanitizers' runtime, which would refuse to start.
    const char* own = std::getenv("ASAN_OPTIONS");
    options.setEnvironment["ASAN_OPTIONS"] =
        std::string(own != nullptr ? own : "") + ":verify_asan_link_order=0";
  }
  options.unsetEnvironment = {"DISPLAY", "LANGUAGE"};
  ProgramDriver program(options);
  const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 2) << status.Describe();
  const std::string errors = program.Stderr();
  // The C library's reason follows, in German too.
  EXPECT_EQ(errors.rfind("texscene: in das Verzeichnis \xbbGr\xfcn\xab kann nicht gewechselt werden: ", 0),
            0u)
      << errors;
  EXPECT_EQ(errors.find('\xc3'), std::string::npos) << "UTF-8 in a Latin-1 locale: " << errors;
  EXPECT_EQ(errors.find("\xc2\xbb"), std::string::npos) << "UTF-8 in a Latin-1 locale: " << errors;
}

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
    {"TwoFileArguments", {"Wald.jpg", "baum.png"}, "one file argument at most, and \"baum.png\" is a second"},
    {"TwoFileArgumentsAroundAToolkitOption", {"a.png", ToolkitFlag(), "b.png"},
     "one file argument at most, and \"b.png\" is a second"},
    {"TwoArgumentsAfterDoubleDash", {"--", "--version", "-v"}, "one file argument at most, and \"-v\" is a second"},
    {"FileArgumentBesideBackground", {"--background=a.png", "b.png"},
     "\"b.png\" and --background=a.png name the same picture"},
    {"PictureOptionWithoutItsValue", {"--tree"}, "missing argument for --tree"},
    {"ToolkitOptionWithoutItsValue", {"--display"}, "missing argument for --display"},
    {"UnknownOptionBeforeHelp", {"--frobnicate", "--help"}, "unknown option --frobnicate"},
    {"DirectoryWithoutItsValue", {"-C"}, "missing argument for -C"},
};
// clang-format on

class WrongCommandLineTest : public testing::TestWithParam<WrongCommandLine> {};

TEST_P(WrongCommandLineTest, SaysWhatWasWrongInOneLineAndExitsWith2WithoutAWindow) {
  const WrongCommandLine& wrong = GetParam();
  harness::TempDir directory;
  EXPECT_EQ(RefusalOutput(directory.Path(""), wrong.arguments,
                          "texscene: " + wrong.what + "; try 'texscene --help' for more information\n"),
            "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongCommandLineTest, testing::ValuesIn(kWrongCommandLines),
                         [](const testing::TestParamInfo<WrongCommandLine>& info) {
                           return std::string(info.param.name);
                         });

// A -C folder that does not exist or is not a folder: one line, status 2, no window.
TEST(Directory, AFolderThatCannotBeEnteredIsOneLineAndStatus2) {
  harness::TempDir directory;
  directory.Write("Wald.jpg", {'x'});
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"-C", "missing"}, "texscene: cannot change to directory \"missing\": No such file or directory\n"},
      {{"--directory=Wald.jpg"}, "texscene: cannot change to directory \"Wald.jpg\": Not a directory\n"},
      {{"-C", ".", "-C", "missing"},
       "texscene: cannot change to directory \"missing\": No such file or directory\n"},
  };
  for (const auto& c : cases) RefusalOutput(directory.Path(""), c.arguments, c.message);
}

// A picture named on the command line (an option or the file argument) that cannot be read is one line
// naming it and why, and status 2, before any window: a scene without it would look like a fault. Names
// are taken from the folder -C led to.
TEST(NamedPictures, APictureThatCannotBeReadIsOneLineAndStatus2) {
  harness::TempDir directory;
  directory.Write("Wald.jpg", {'x'});
  std::filesystem::create_directory(directory.Path("sub"));
  ASSERT_EQ(mkfifo(directory.Path("pipe").c_str(), 0600), 0);
  const std::string notThere = std::strerror(ENOENT);
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--tree=missing.png"}, "texscene: cannot read the picture \"missing.png\": " + notThere},
      {{"missing.jpg"}, "texscene: cannot read the picture \"missing.jpg\": " + notThere},
      {{"-i", "sub"}, "texscene: cannot read the picture \"sub\": " + std::string(std::strerror(EISDIR))},
      {{"--background=pipe"}, "texscene: cannot read the picture \"pipe\": not a regular file"},
      {{"-C", "sub", "-b", "Wald.jpg"}, "texscene: cannot read the picture \"Wald.jpg\": " + notThere},
      {{"--icon=Wald.jpg", "-t", "gone.png"}, "texscene: cannot read the picture \"gone.png\": " + notThere},
  };
  for (const auto& c : cases) RefusalOutput(directory.Path(""), c.arguments, c.message + "\n");
}

// A file the user may not read: the system's reason. Root reads every file, so there it cannot be shown.
TEST(NamedPictures, APictureTheUserMayNotReadIsOneLineAndStatus2) {
  if (geteuid() == 0) GTEST_SKIP() << "root may read a file of mode 000";
  harness::TempDir directory;
  directory.Write("locked.png", {'x'});
  ASSERT_EQ(chmod(directory.Path("locked.png").c_str(), 0), 0);
  RefusalOutput(
      directory.Path(""), {"--tree=locked.png"},
      "texscene: cannot read the picture \"locked.png\": " + std::string(std::strerror(EACCES)) + "\n");
}

// A folder name that is not UTF-8 (a Latin-1 "x\xe4") in the line that finds no pictures in it: shown as
// the -C error shows it, the file names' display name, in the locale's character set. Latin-1 gets the
// name back as it is, UTF-8 valid UTF-8, ASCII plain ASCII; never the raw bytes or GLib's "[Invalid
// UTF-8]".
TEST(Directory, AFolderNameThatIsNotUtf8IsShownInTheLocalesCharacterSet) {
  harness::TempDir directory;
  const std::string name = "x\xe4";
  std::filesystem::create_directory(directory.Path(name));
  const struct {
    const char* locale;
    std::string shownAs;  // the folder's name in the line; empty: any, as long as the line is valid text
  } cases[] = {{"de_DE.ISO-8859-1", "x\xe4"}, {"de_DE.UTF-8", ""}, {"C", "x?"}};
  for (const auto& c : cases) {
    if (const std::string missing = testtools::MissingLocale(c.locale); !missing.empty()) {
      std::cout << "skipped: " << missing << "\n";
      continue;
    }
    driver::LaunchOptions options = ProgramIn(directory.Path(""), PrivateDisplay(), {"-C", name});
    options.setEnvironment = {{"LC_ALL", c.locale}};
    options.unsetEnvironment = {"LANGUAGE"};
    ProgramDriver program(options);
    program.WaitForWindow(kProgramTimeout);
    program.RequestClose();
    const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
    EXPECT_TRUE(status.CleanExit()) << c.locale << ": " << status.Describe();
    // The program's lines only (a library may add warnings of its own, as glycin does where its sandbox
    // cannot run): the one that no pictures are there.
    const std::string errors = ProgramLines(program.Stderr());
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.locale << ": " << program.Stderr();
    EXPECT_EQ(errors.find("Invalid UTF-8"), std::string::npos) << c.locale << ": " << errors;
    // The path up to the name is plain ASCII (the temporary folder): it is shown as it is.
    const std::string parent = directory.Path("");
    EXPECT_NE(errors.find(" " + parent + c.shownAs), std::string::npos) << c.locale << ": " << errors;
    if (std::string(c.locale) == "C") {
      EXPECT_TRUE(std::all_of(errors.begin(), errors.end(), [](char b) { return (b & 0x80) == 0; }))
          << errors;
    }
    if (std::string(c.locale).find("UTF-8") != std::string::npos) {
      EXPECT_TRUE(ValidUtf8(errors)) << c.locale << ": " << errors;
    }
  }
}

// Where the sample pictures lie in a folder whose name is not UTF-8, the suggested command carries the
// folder's own bytes, so that pasted into a shell it finds them; the sentence before it shows the display
// name. The binary is a copy whose texscene.pictures (the build tree's note) names that folder.
TEST(Directory, TheSuggestedCommandCarriesTheFoldersOwnBytes) {
  harness::TempDir scratch;
  const std::string samples = scratch.Path("pictures \xe4\x01");  // Latin-1, and a control character
  std::filesystem::create_directories(scratch.Path("bin"));
  std::filesystem::create_directory(samples);
  std::filesystem::copy_file(TEXSCENE_SOURCE_DIR "/assets/baum.png", samples + "/baum.png");
  std::filesystem::copy_file(build_tree::Program(), scratch.Path("bin/texscene"));
  std::ofstream(scratch.Path("bin/texscene.pictures")) << "../pictures \xe4\x01\n";
  std::filesystem::create_directory(scratch.Path("empty"));
  driver::LaunchOptions options = ProgramIn(scratch.Path("empty"), PrivateDisplay());
  options.program = scratch.Path("bin/texscene");
  options.setEnvironment = {{"LC_ALL", "C.UTF-8"}};
  options.unsetEnvironment = {"LANGUAGE"};
  ProgramDriver program(options);
  program.WaitForWindow(kProgramTimeout);
  program.RequestClose();
  EXPECT_TRUE(program.WaitForExitOrKill(kProgramTimeout).CleanExit());
  std::string line;
  std::istringstream lines(program.Stderr());
  for (std::string each; std::getline(lines, each);) {
    if (each.rfind("texscene: none of ", 0) == 0) line = each;
  }
  const std::string opening = " (texscene -C ";
  const std::size_t at = line.rfind(opening);
  ASSERT_NE(at, std::string::npos) << program.Stderr();
  ASSERT_TRUE(line.ends_with(")")) << line;
  const std::string word = line.substr(at + opening.size(), line.size() - at - opening.size() - 1);
  // The word holds no control character, which a terminal would act on, and the shell gives it back as
  // the folder's path.
  EXPECT_TRUE(std::none_of(word.begin(), word.end(), [](char c) { return c == '\x01'; })) << word;
  harness::TempDir out;
  std::ofstream(out.Path("print.sh")) << "printf %s " << word << "\n";
  const std::string command = "bash " + out.Path("print.sh") + " >" + out.Path("word");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream result(out.Path("word"), std::ios::binary);
  const std::string given((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
  EXPECT_EQ(given, std::filesystem::canonical(samples).string()) << line;
  // The rest of the line is valid text: the display name, not the raw bytes.
  EXPECT_TRUE(ValidUtf8(line.substr(0, at))) << line;
}

// -C DIR and --directory=DIR read the pictures from DIR, each -C from the folder the one before led to,
// as make and git do: the forest fills the area, and nothing is said.
TEST(Directory, ReadsThePicturesFromTheFolderGiven) {
  harness::TempDir empty;
  const std::filesystem::path assets = TEXSCENE_SOURCE_DIR "/assets";
  const std::vector<std::vector<std::string>> commandLines = {
      {"-C", assets.string()},
      {"--directory=" + assets.parent_path().string(), "-C", "assets"},
  };
  for (const auto& arguments : commandLines) {
    driver::LaunchOptions options = ProgramIn(empty.Path(""), PrivateDisplay(), arguments);
    ProgramDriver program(options);
    program.WaitForWindow(kProgramTimeout);
    const driver::Image area = program.CaptureGLArea();
    EXPECT_NE(area.At(0, 0), (driver::Rgb{255, 255, 255})) << arguments[0] << ": the forest is missing";
    program.RequestClose();
    const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
    EXPECT_TRUE(status.CleanExit()) << status.Describe();
    EXPECT_EQ(ProgramLines(program.Stderr()), "") << arguments[0] << ": " << program.Stderr();
  }
}

// -v: first the GL the program got (GL_VENDOR, GL_RENDERER, GL_VERSION and the fallbacks in use, then
// the framebuffer configuration its context was made with), then for each picture, in loading order
// (tree, leaf, forest), a line of what the file is by its own bytes (when it could be read), and one
// with what it decoded to and the table row it took, or why it was passed over. On the normal context and on the older ones Mesa's overrides make (as gl_fallbacks_test).
struct VerboseCase {
  const char* label;
  const char* option;
  std::map<std::string, std::string> environment;
  const char* version;  // GL_VERSION's start; null: the test's own context's whole GL_VERSION
  const char* fallbacks;
  std::string treeLines;  // what is said of the 30 x 20 tree
};

void PrintTo(const VerboseCase& c, std::ostream* out) {
  *out << c.label;
}

// What the file is, then what the table made of it.
const std::string kTreeFile = "texscene: baum.png: PNG, 30 x 20, 8-bit RGBA\n";
const std::string kTreeTaken =
    kTreeFile +
    "texscene: baum.png: 30x20, 32 bits per pixel, red 8/16, green 8/8, blue 8/0, alpha 8/24 "
    "(precision/shift): row 1, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE\n";

const VerboseCase kVerboseCases[] = {
    {"Normal", "-v", {}, nullptr, "none", kTreeTaken},
    {"NoGenerateMipmap",
     "--verbose",
     {{"MESA_GL_VERSION_OVERRIDE", "2.1"},
      {"MESA_EXTENSION_OVERRIDE", "-GL_EXT_framebuffer_object -GL_ARB_framebuffer_object"}},
     "2.1 ",
     "mipmaps by GL_GENERATE_MIPMAP",
     kTreeTaken},
    {"PowerOfTwoSidesOnly",
     "-v",
     {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_non_power_of_two"}},
     "1.",
     "power-of-two sides only",
     "texscene: baum.png is 30 x 20 pixels: sides that are not powers of two need OpenGL 2.0 or "
     "GL_ARB_texture_non_power_of_two, and this OpenGL context has neither; it is left out\n" +
         kTreeFile +
         "texscene: baum.png: 30x20, 32 bits per pixel, red 8/16, green 8/8, blue 8/0, alpha 8/24 "
     "(precision/shift): passed over: sides that are not powers of two\n"},
};

class VerboseTest : public testing::TestWithParam<VerboseCase> {};

TEST_P(VerboseTest, SaysWhatGLTheProgramGotAndWhatBecameOfEachPicture) {
  const VerboseCase& c = GetParam();
  harness::TempDir directory;
  directory.Write("baum.png", testpictures::Encode(testpictures::Quadrants(30, 20, 128), "png"));
  const testpictures::Bytes notJpeg = {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'};
  directory.Write("Wald.jpg", notJpeg);
  // The program on the test's own screen, beside a context of the same code: the configuration that
  // context's record names is the one the program must name too.
  const platform::ChosenFramebuffer own = TestGLFramebuffer();
  const std::string version = testgl::String(0x1F02);
  driver::LaunchOptions options = ProgramIn(directory.Path(""), std::getenv("DISPLAY"), {c.option});
  options.setEnvironment = c.environment;
  ProgramDriver program(options);
  program.WaitForWindow(kProgramTimeout);
  const unsigned long visual = program.VisualId(program.GLAreaWindow());
  const int depth = program.Depth(program.GLAreaWindow());
  program.RequestClose();
  const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
  EXPECT_TRUE(status.CleanExit()) << status.Describe();

  std::istringstream lines(ProgramLines(program.Stderr()));
  std::string toolkit, gl, framebuffer;
  std::getline(lines, toolkit);
  // First the toolkit the program runs on: the GTK of this build, at run time as at build time here.
  EXPECT_EQ(toolkit, std::string("texscene: toolkit: GTK ") + build_tree::ToolkitVersion());
  std::getline(lines, gl);
  std::getline(lines, framebuffer);
  const std::string glStart = "texscene: GL: " + testgl::String(0x1F00) + ", " + testgl::String(0x1F01) +
                              ", " + (c.version != nullptr ? c.version : version);
  EXPECT_EQ(gl.substr(0, glStart.size()), glStart) << gl;
  EXPECT_TRUE(gl.ends_with(std::string("; fallbacks: ") + c.fallbacks)) << gl;
  const platform::FramebufferConfig& f = own.config;
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "texscene: framebuffer: config 0x%x, visual 0x%lx depth %d, RGBA %d/%d/%d/%d, depth %d, "
                "stencil %d, double-buffered",
                f.id, visual, depth, f.red, f.green, f.blue, f.alpha, f.depth, f.stencil);
  EXPECT_EQ(framebuffer, expected);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lines), {}),
            c.treeLines +
                "texscene: project1.ico: passed over: No such file or directory\n"
                "texscene: Wald.jpg: the file's bytes are of no picture format known here; its name says JPEG\n"
                "texscene: Wald.jpg: passed over: not a jpeg file\n");
}

INSTANTIATE_TEST_SUITE_P(Mesa, VerboseTest, testing::ValuesIn(kVerboseCases),
                         [](const testing::TestParamInfo<VerboseCase>& info) { return info.param.label; });

// --- The toolkit's options ---------------------------------------------------------------------------

// The window opens on the display named by --display, not on $DISPLAY (which names no server here), and
// --sync (GTK 3: --g-fatal-warnings) and --class reach the toolkit too. env(1) sets DISPLAY after the driver
// has set it to the display it watches.
TEST(ToolkitOptions, DisplaySyncAndClassAreTheToolkits) {
  driver::VirtualXServer server(kScreen24);
  harness::TempDir empty;
  driver::LaunchOptions options;
  options.program = "/usr/bin/env";
  options.arguments = {"DISPLAY=" + driver::UnusedDisplay(),
                       build_tree::Program(),
                       "--display",
                       server.Display(),
                       ToolkitFlag(),
                       "--class",
                       "TexsceneTest"};
  options.workingDirectory = empty.Path("");
  options.display = server.Display();
  ProgramDriver program(options);
  program.WaitForWindow(kProgramTimeout);

  Display* display = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(display, program.Window(), &hint), 0);
  EXPECT_STREQ(hint.res_class, "TexsceneTest");
  XFree(hint.res_name);
  XFree(hint.res_class);
  XCloseDisplay(display);

  program.RequestClose();
  const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
  EXPECT_TRUE(status.CleanExit()) << status.Describe();
  // The working directory holds none of the pictures: that is the one line.
  const std::string errors = ProgramLines(program.Stderr());
  EXPECT_EQ(errors.rfind("texscene: none of Wald.jpg, project1.ico, baum.png in ", 0), 0u)
      << program.Stderr();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

// A display given by --display that nobody answers on is named in the message, whatever $DISPLAY is.
TEST(ToolkitOptions, ADisplayThatCannotBeOpenedIsNamed) {
  harness::TempDir empty;
  driver::LaunchOptions options;
  options.program = build_tree::Program();
  const std::string unused = driver::UnusedDisplay();
  options.arguments = {"--display", unused};
  options.workingDirectory = empty.Path("");
  options.display = PrivateDisplay();
  ProgramDriver program(options);
  const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);

  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 1) << status.Describe();
  EXPECT_EQ(program.Stderr(), "texscene: X11: cannot open display \"" + unused + "\"\n");
  EXPECT_EQ(program.TopLevelWindowsMapped(), 0);
}

}  // namespace

// Weak: only a sanitizer build's executables have it.
extern "C" [[gnu::weak]] const char* __asan_default_options();

namespace {

// The sanitizer build's default options are in the test programs and in the program they start, and a
// user's ASAN_OPTIONS adds to them (help=1 prints every flag with its value, on standard error).
TEST(SanitizerOptions, AreBuiltInAndTheUsersOptionsAddToThem) {
  if (!build_tree::Sanitized()) GTEST_SKIP() << "a build without the sanitizers";
  ASSERT_NE(__asan_default_options, nullptr) << "the test program lacks the sanitizers' default options";
  EXPECT_NE(std::string(__asan_default_options()).find("intercept_tls_get_addr=0"), std::string::npos);
  harness::TempDir directory;
  driver::LaunchOptions options = ProgramIn(directory.Path(""), "", {"--version"});
  options.setEnvironment = {{"ASAN_OPTIONS", "help=1:detect_leaks=1"}};
  ProgramDriver program(options);
  const ExitStatus status = program.WaitForExitOrKill(kProgramTimeout);
  EXPECT_TRUE(status.CleanExit()) << status.Describe();
  const std::string flags = program.Stderr();
  EXPECT_NE(flags.find("intercept_tls_get_addr\n\t\t- Intercept __tls_get_addr. (Current Value: false)"),
            std::string::npos)
      << flags.substr(0, 2000);
  EXPECT_NE(flags.find("(Current Value: true)"), std::string::npos) << "help=1 was not read";
}

}  // namespace
