// Test support: running a piece of a test in a process of its own with a bounded address space and time,
// so that a load that allocates without bound or hangs fails the test instead of taking the machine.
// The process is a fresh one, never a fork that carries on: GoogleTest's "threadsafe" death-test style
// starts the test binary again and runs the same test up to that piece. A forked copy of a process that
// has decoded pictures would inherit gdk-pixbuf's decoders without their threads (glycin's), and hang.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace contained {

// Every death test of a binary that holds contained pieces starts a fresh process. Set when the tests
// start: GoogleTest reads its flags after the program's static objects are made. A piece ends with
// _exit, so the temporary files its process made are left behind: the test binary points TMPDIR, which
// the fresh processes inherit, at a folder of its own, and removes that folder when its tests are done.
class FreshProcesses : public ::testing::Environment {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;  // a fresh process: the folder is set
    std::string name = (std::filesystem::temp_directory_path() / "texscene-contained-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + name);
    folder_ = name;
    setenv("TMPDIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};
inline ::testing::Environment* const kFreshProcesses =
    ::testing::AddGlobalTestEnvironment(new FreshProcesses);

// The one line a piece that hangs leaves before it is ended by the default action of SIGALRM.
inline void OnAlarm(int number) {
  static const char kLine[] = "the contained piece still ran after 20 s: it hung\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  ::signal(number, SIG_DFL);
  raise(number);
}

// In the fresh process: bounds the address space to `headroom` bytes beyond what the process has now
// (relative, so that AddressSanitizer's reserved shadow counts as already there) and the time to 20 s,
// runs `body` and exits with its code (90: the limit could not be set, 91: `body` threw).
[[noreturn]] inline void RunAndExit(const std::function<int()>& body, rlim_t headroom) {
  std::ifstream status("/proc/self/status");
  long sizeKiB = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) sizeKiB = std::strtol(line.c_str() + 7, nullptr, 10);
  }
  const rlim_t limit = (static_cast<rlim_t>(sizeKiB) << 10) + headroom;
  const rlimit bound = {limit, limit};
  if (sizeKiB == 0 || setrlimit(RLIMIT_AS, &bound) != 0) _exit(90);
  ::signal(SIGALRM, OnAlarm);
  alarm(20);
  int code = 91;
  try {
    code = body();
  } catch (...) {
    // 91: never let the piece fall back into the test runner
  }
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace contained

// Expects `body` (an int() callable: 0 for success, another code for a failure it has described on
// standard error) to return 0 in a fresh process of its own, under `headroom` bytes more address space
// and 20 s. A failure shows the piece's standard error and how the process ended (its code, or the
// signal: SIGSEGV or SIGABRT when memory ran out unchecked, SIGALRM when it hung). Takes a streamed
// message like any EXPECT.
#define EXPECT_CONTAINED(body, headroom) \
  EXPECT_EXIT(::contained::RunAndExit((body), (headroom)), ::testing::ExitedWithCode(0), "")
