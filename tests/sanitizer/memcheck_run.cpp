// The memcheck run of ./test: the real program under Valgrind's memcheck, started by the driver in a
// folder on a private Xvfb, left to draw for a few seconds while the toggle is clicked and the window
// resized once, then closed with WM_DELETE_WINDOW. Valgrind reports every error (invalid access, use of
// uninitialised memory, bad free, definite leak) not covered by the suppressions beside this file and
// ends the program with status 99; we print its report then and exit 1.
// Usage: memcheck_run --program texscene --dir assets --suppressions valgrind.supp [--seconds 3]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "frame_waits.h"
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

}  // namespace

int main(int argc, char** argv) try {
  std::string program, dir, suppressions;
  double seconds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--program") program = value;
    else if (key == "--dir") dir = value;
    else if (key == "--suppressions") suppressions = value;
    else if (key == "--seconds") seconds = std::stod(value);
    else throw std::invalid_argument("unknown option " + key);
  }
  if (program.empty() || dir.empty() || suppressions.empty())
    throw std::invalid_argument("usage: memcheck_run --program P --dir D --suppressions S [--seconds N]");

  char logName[] = "/tmp/texscene-memcheck-XXXXXX";
  const int logFd = mkstemp(logName);
  if (logFd < 0) throw std::runtime_error("mkstemp failed");
  close(logFd);

  driver::VirtualXServer server({"-screen", "0", "1280x1024x24", "+extension", "GLX"});
  driver::LaunchOptions launch;
  launch.program = "valgrind";
  launch.arguments = {"--tool=memcheck",
                      "--error-exitcode=99",
                      "--leak-check=full",
                      "--show-leak-kinds=definite",
                      "--errors-for-leak-kinds=definite",
                      "--num-callers=40",
                      "--suppressions=" + suppressions,
                      "--log-file=" + std::string(logName),
                      program};
  launch.workingDirectory = dir;
  launch.display = server.Display();
  driver::ProgramDriver texscene(launch);

  framewaits::WaitForWindow(texscene, kTimeout);
  int frames = 0;
  const auto start = Clock::now();
  texscene.ClickToggle();
  framewaits::ResizeWindow(texscene, 400, 300, kTimeout);
  texscene.ClickToggle();
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
    framewaits::WaitForFrame(texscene);
    ++frames;
  }
  texscene.RequestClose();
  const driver::ExitStatus status = texscene.WaitForExitOrKill(kTimeout);
  const std::string report = ReadFile(logName);
  std::remove(logName);

  if (!status.CleanExit()) {
    std::fprintf(stderr, "memcheck: texscene under valgrind: %s\n%s\n%s", status.Describe().c_str(),
                 texscene.Stderr().c_str(), report.c_str());
    return 1;
  }
  std::printf("memcheck: no errors in %d frames and the shutdown\n", frames);
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "memcheck: %s\n", error.what());
  return 1;
}
