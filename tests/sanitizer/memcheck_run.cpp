// The memcheck run of ./test: the real program under Valgrind's memcheck, started by the driver in a
// folder on a private Xvfb, left to draw for a few seconds while the toggle is clicked and the window
// resized once, then closed with WM_DELETE_WINDOW. Valgrind reports every error (invalid access, use of
// uninitialised memory, bad free, definite leak) not covered by the suppressions beside this file and
// ends the program with status 99; we print its report then and exit 1.
// First, on the same server and under the same suppressions, leak_check (which makes Mesa's driver work
// and leaks three blocks of its own) must be reported with exactly those blocks as the definite leaks:
// the suppressions keep out what Mesa loses, never a leak of ours.
// Usage: memcheck_run --program texscene --dir assets --suppressions valgrind.supp [--seconds 3]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "program_driver.h"

namespace {

using driver::Milliseconds;
using Clock = std::chrono::steady_clock;

// Valgrind makes everything some fifty times slower: start-up alone takes tens of seconds.
constexpr Milliseconds kTimeout(300000);

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A log file of Valgrind's, removed with its owner.
class ValgrindLog {
 public:
  ValgrindLog() {
    const int fd = mkstemp(name_);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
  }
  ~ValgrindLog() { std::remove(name_); }
  ValgrindLog(const ValgrindLog&) = delete;
  ValgrindLog& operator=(const ValgrindLog&) = delete;
  std::string Name() const { return name_; }
  std::string Read() const { return ReadFile(name_); }

 private:
  char name_[32] = "/tmp/texscene-memcheck-XXXXXX";
};

// Memcheck's options for every run: each definite leak an error. --keep-debuginfo: a driver that Mesa
// unloads when its display closes keeps its names in the report (and so in the suppressions' reach).
constexpr const char* kMemcheckOptions[] = {"--tool=memcheck",
                                            "--error-exitcode=99",
                                            "--leak-check=full",
                                            "--show-leak-kinds=definite",
                                            "--errors-for-leak-kinds=definite",
                                            "--num-callers=40",
                                            "--keep-debuginfo=yes"};

// `program` under memcheck in `folder` on `display`, with `suppressions`, writing to `log`.
driver::LaunchOptions UnderMemcheck(const std::string& program, const std::string& suppressions,
                                    const ValgrindLog& log, const std::string& folder,
                                    const std::string& display) {
  driver::LaunchOptions launch;
  launch.program = "valgrind";
  launch.arguments.assign(std::begin(kMemcheckOptions), std::end(kMemcheckOptions));
  launch.arguments.insert(launch.arguments.end(),
                          {"--suppressions=" + suppressions, "--log-file=" + log.Name(), program});
  launch.workingDirectory = folder;
  launch.display = display;
  return launch;
}

// A count as Valgrind writes it: 40,973.
std::string Grouped(unsigned long value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

// leak_check under memcheck with the suppressions: its blocks must be the definite leaks, all of them.
// Returns an empty string when they are, else what was wrong with the run's report.
std::string CheckOurLeaksAreReported(const std::string& leakCheck, const std::string& suppressions,
                                     const std::string& display) {
  const ValgrindLog log;
  driver::ProgramDriver run(UnderMemcheck(leakCheck, suppressions, log, ".", display));
  const driver::ExitStatus status = run.WaitForExitOrKill(kTimeout);
  const std::string output = run.Stdout(), report = log.Read();
  unsigned long total = 0, count = 0;
  std::string missing;
  for (std::size_t at = output.find("leaked "); at != std::string::npos;
       at = output.find("leaked ", at + 1)) {
    unsigned long size = 0;
    if (std::sscanf(output.c_str() + at, "leaked %lu bytes", &size) != 1) continue;
    total += size;
    ++count;
    if (report.find(" " + Grouped(size) + " bytes in 1 blocks are definitely lost") == std::string::npos)
      missing += " " + output.substr(at, output.find('\n', at) - at) + ";";
  }
  if (count != 3)
    return "leak_check did not get to its three leaks (" + status.Describe() + "):\n" + output +
           run.Stderr() + report;
  const std::string lost =
      "definitely lost: " + Grouped(total) + " bytes in " + std::to_string(count) + " blocks";
  if (status.CleanExit() || !missing.empty() || report.find(lost) == std::string::npos)
    return "expected our " + std::to_string(count) + " blocks as the definite leaks (\"" + lost +
           "\"; not found:" + missing + " " + status.Describe() + "):\n" + report;
  return {};
}

}  // namespace

int main(int argc, char** argv) try {
  std::string program, dir, suppressions;
  double seconds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--program")
      program = value;
    else if (key == "--dir")
      dir = value;
    else if (key == "--suppressions")
      suppressions = value;
    else if (key == "--seconds")
      seconds = std::stod(value);
    else
      throw std::invalid_argument("unknown option " + key);
  }
  if (program.empty() || dir.empty() || suppressions.empty())
    throw std::invalid_argument("usage: memcheck_run --program P --dir D --suppressions S [--seconds N]");

  driver::VirtualXServer server({"-screen", "0", "1280x1024x24", "+extension", "GLX"});
  if (const std::string wrong = CheckOurLeaksAreReported(LEAK_CHECK, suppressions, server.Display());
      !wrong.empty()) {
    std::fprintf(stderr, "memcheck: the suppressions hide a leak of ours: %s\n", wrong.c_str());
    return 1;
  }

  const ValgrindLog log;
  driver::ProgramDriver texscene(UnderMemcheck(program, suppressions, log, dir, server.Display()));

  texscene.WaitForWindow(kTimeout);
  int frames = 0;
  const auto start = Clock::now();
  texscene.ClickToggle();
  texscene.ResizeWindow(400, 300, kTimeout);
  texscene.ClickToggle();
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
    texscene.WaitForFrame(kTimeout);
    ++frames;
  }
  texscene.RequestClose();
  const driver::ExitStatus status = texscene.WaitForExitOrKill(kTimeout);
  const std::string report = log.Read();

  if (!status.CleanExit()) {
    std::fprintf(stderr, "memcheck: texscene under valgrind: %s\n%s\n%s", status.Describe().c_str(),
                 texscene.Stderr().c_str(), report.c_str());
    return 1;
  }
  std::printf("memcheck: the leaks of ours reported; no errors in %d frames and the shutdown\n", frames);
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "memcheck: %s\n", error.what());
  return 1;
}
