// screenshot: runs texscene for a while and writes a PNG of its whole window.
//   screenshot --program P --dir D --seconds N --output file.png [-- ARGUMENTS...]
// Starts P (with ARGUMENTS) in directory D on $DISPLAY, waits for its window and first frame, lets it run N
// seconds (fractions allowed), captures the window after a fresh frame, closes it with WM_DELETE_WINDOW and
// exits with the program's own status. The program's output is passed on. Anything that goes wrong is
// one line on stderr and a non-zero status.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "program_driver.h"

namespace {

using driver::Milliseconds;

constexpr Milliseconds kWindowTimeout(30000);
constexpr Milliseconds kFrameTimeout(10000);
constexpr Milliseconds kExitTimeout(20000);

struct Arguments {
  std::string program;
  std::string directory = ".";
  double seconds = 3;
  std::string output;
  std::vector<std::string> programArguments;  // after "--"
};

[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr,
               "screenshot: %s\nusage: screenshot --program P --dir D --seconds N --output file.png "
               "[-- ARGUMENTS...]\n",
               problem.c_str());
  std::exit(2);
}

Arguments Parse(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--") {
      arguments.programArguments.assign(argv + i + 1, argv + argc);
      break;
    }
    if (i + 1 >= argc) Usage("missing value after " + option);
    const std::string value = argv[++i];
    if (option == "--program") {
      arguments.program = value;
    } else if (option == "--dir") {
      arguments.directory = value;
    } else if (option == "--output") {
      arguments.output = value;
    } else if (option == "--seconds") {
      char* end = nullptr;
      arguments.seconds = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !(arguments.seconds >= 0 && arguments.seconds <= 3600)) {
        Usage("--seconds needs a number from 0 to 3600, not \"" + value + "\"");
      }
    } else {
      Usage("unknown option " + option);
    }
  }
  if (arguments.program.empty()) Usage("--program is required");
  if (arguments.output.empty()) Usage("--output is required");
  return arguments;
}

// The status to leave with for a program that has ended.
int StatusOf(const driver::ExitStatus& status) {
  if (status.timedOut) return 1;
  return status.exited ? status.code : 128 + status.signal;
}

void PassOn(const driver::ProgramDriver& program) {
  std::fputs(program.Stdout().c_str(), stdout);
  std::fflush(stdout);
  std::fputs(program.Stderr().c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments arguments = Parse(argc, argv);
  std::optional<driver::ProgramDriver> program;
  try {
    driver::LaunchOptions options;
    options.program = arguments.program;
    options.workingDirectory = arguments.directory;
    options.arguments = arguments.programArguments;
    program.emplace(options);
    program->WaitForWindow(kWindowTimeout);
    if (auto ended = program->WaitForExit(Milliseconds(static_cast<long>(arguments.seconds * 1000)))) {
      PassOn(*program);
      std::fprintf(stderr, "screenshot: the program ended early (%s)\n", ended->Describe().c_str());
      return ended->CleanExit() ? 1 : StatusOf(*ended);
    }
    program->WaitForFrame(kFrameTimeout);
    program->CaptureWindow().SavePng(arguments.output);
    program->RequestClose();
    const driver::ExitStatus status = program->WaitForExitOrKill(kExitTimeout);
    PassOn(*program);
    if (!status.CleanExit()) std::fprintf(stderr, "screenshot: the program %s\n", status.Describe().c_str());
    return StatusOf(status);
  } catch (const driver::DriverError& error) {
    std::optional<driver::ExitStatus> ended;
    if (program) {
      ended = program->WaitForExit(Milliseconds(0));
      PassOn(*program);
    }
    // A program that refused its arguments has said why itself: its status is the answer.
    if (ended && ended->exited && ended->code != 0) return ended->code;
    std::fprintf(stderr, "screenshot: %s\n", error.what());
    return ended && !ended->CleanExit() ? StatusOf(*ended) : 1;
  }
}
