// The real program taking a fatal signal, sent from outside at a moment whose activity is certain:
// during start-up, while it waits for an X server that has taken the connection and never answers; and
// during a frame, while the libGL.so.1 stand-in holds the frame's buffer swap for a second. Each of
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT leaves one line naming the signal and the activity, and
// the program ends by the signal. And however it is started: with those signals blocked by the launcher,
// with a stack that overflows, and with a fault in a GL driver's worker thread, which blocks every signal.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/temp_dir.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/gl_log.h"
#include "support/private_display.h"
#include "support/program_lines.h"

namespace {

using Clock = std::chrono::steady_clock;
using driver::Milliseconds;

constexpr Milliseconds kTimeout(30000);

// An X display's local sockets that accept a connection and never answer: Xlib waits for the
// server's greeting. No network is needed (a builder's namespace may have no loopback interface up):
// the display's socket in the abstract namespace, where libxcb looks first for ":N", and its socket
// file in /tmp/.X11-unix where that folder lets us make one (libxcb releases differ in which they try).
class SilentXServer {
 public:
  SilentXServer() {
    for (int number = 100; number < 1000; ++number) {
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
      // A display whose socket file exists is another server's, abstract socket or not.
      if (access(name.c_str(), F_OK) == 0) continue;
      const int abstract = Listen(name, true);
      if (abstract < 0) continue;  // another server's
      listeners_.push_back(abstract);
      if (const int file = Listen(name, false); file >= 0) {
        listeners_.push_back(file);
        file_ = name;
      }
      display_ = ":" + std::to_string(number);
      return;
    }
    throw std::runtime_error("no free local socket for a display between :100 and :999");
  }
  ~SilentXServer() {
    if (client_ >= 0) close(client_);
    for (const int listener : listeners_) close(listener);
    if (!file_.empty()) unlink(file_.c_str());
  }
  SilentXServer(const SilentXServer&) = delete;
  SilentXServer& operator=(const SilentXServer&) = delete;

  const std::string& Display() const { return display_; }

  // Whether a client has connected and sent its first bytes (the connection set-up) within `timeout`.
  bool ClientWaiting(Milliseconds timeout) {
    std::vector<pollfd> entries;
    for (const int listener : listeners_) entries.push_back({listener, POLLIN, 0});
    if (poll(entries.data(), entries.size(), static_cast<int>(timeout.count())) < 1) return false;
    for (const pollfd& entry : entries) {
      if ((entry.revents & POLLIN) != 0) client_ = accept4(entry.fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (client_ < 0) return false;
    pollfd request{client_, POLLIN, 0};
    return poll(&request, 1, static_cast<int>(timeout.count())) == 1;
  }

 private:
  // A listening socket at `path`, in the abstract namespace or as a file; -1 when it cannot be made.
  static int Listen(const std::string& path, bool abstract) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t skip = abstract ? 1 : 0;  // an abstract name starts with a 0 byte
    path.copy(address.sun_path + skip, sizeof address.sun_path - skip - 1);
    // The abstract name's 0 byte and the path, or the file's path and its terminating 0 byte.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0) return fd;
    close(fd);
    return -1;
  }

  std::vector<int> listeners_;
  std::string file_;  // the socket file made, removed at the end
  int client_ = -1;
  std::string display_;
};

enum class When { kStartUp, kFrame };

struct Case {
  const char* label;
  int signal;
  When when;
  const char* line;  // without "texscene: fatal signal " and the newline
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.label;
}

const Case kCases[] = {
    {"SegvDuringStartUp", SIGSEGV, When::kStartUp, "SIGSEGV (segmentation fault) during start-up"},
    {"BusDuringStartUp", SIGBUS, When::kStartUp, "SIGBUS (bus error) during start-up"},
    {"FpeDuringStartUp", SIGFPE, When::kStartUp, "SIGFPE (arithmetic error) during start-up"},
    {"IllDuringStartUp", SIGILL, When::kStartUp, "SIGILL (illegal instruction) during start-up"},
    {"AbrtDuringStartUp", SIGABRT, When::kStartUp, "SIGABRT (aborted) during start-up"},
    {"SegvDuringAFrame", SIGSEGV, When::kFrame, "SIGSEGV (segmentation fault) during a frame"},
    {"BusDuringAFrame", SIGBUS, When::kFrame, "SIGBUS (bus error) during a frame"},
    {"FpeDuringAFrame", SIGFPE, When::kFrame, "SIGFPE (arithmetic error) during a frame"},
    {"IllDuringAFrame", SIGILL, When::kFrame, "SIGILL (illegal instruction) during a frame"},
    {"AbrtDuringAFrame", SIGABRT, When::kFrame, "SIGABRT (aborted) during a frame"},
};

class FatalSignalTest : public testing::TestWithParam<Case> {
 protected:
  // The default action of most of these signals dumps core: not from a test.
  void SetUp() override {
    const rlimit none{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &none), 0);
  }
};

TEST_P(FatalSignalTest, WritesOneLineNamingTheSignalAndTheActivityThenEndsByTheSignal) {
  const Case& c = GetParam();
  harness::TempDir directory;
  driver::LaunchOptions options;
  options.program = build_tree::Program();
  options.workingDirectory = TEXSCENE_SOURCE_DIR "/assets";
  std::unique_ptr<SilentXServer> silent;
  const std::string log = directory.Path("gl.log");
  if (c.when == When::kStartUp) {
    // Named on the command line only: the driver itself would wait for the greeting too.
    silent = std::make_unique<SilentXServer>();
    options.arguments = {"--display", silent->Display()};
    options.unsetEnvironment = {"DISPLAY"};
  } else {
    options.display = PrivateDisplay();
    options.setEnvironment = {{"LD_LIBRARY_PATH", build_tree::GlStandInDir()},
                              {"TEXSCENE_GL_SWAP_DELAY_MS", "1000"},
                              {"TEXSCENE_GL_LOG", log}};
  }
  driver::ProgramDriver program(options);
  if (c.when == When::kStartUp) {
    ASSERT_TRUE(silent->ClientWaiting(kTimeout)) << "the program did not connect: " << program.Stderr();
  } else {
    // A frame has been swapped: the next tick, already due, holds its own swap for a second from a few
    // milliseconds after; the signal comes in the middle of that.
    const auto deadline = Clock::now() + driver::Scaled(kTimeout);
    while (gllog::Swaps(log).empty() && Clock::now() < deadline && program.Running())
      std::this_thread::sleep_for(Milliseconds(20));
    ASSERT_FALSE(gllog::Swaps(log).empty()) << "no frame was swapped: " << program.Stderr();
    std::this_thread::sleep_for(Milliseconds(400));
  }
  ASSERT_TRUE(program.Running()) << program.Stderr();
  ASSERT_EQ(kill(program.Pid(), c.signal), 0);
  const driver::ExitStatus status = program.WaitForExitOrKill(kTimeout);

  const std::string line = std::string("texscene: fatal signal ") + c.line + "\n";
  // The program's own lines: qemu's user emulation adds one of its own when the program ends by a signal.
  const std::string errors = ProgramLines(program.Stderr());
  EXPECT_EQ(errors.substr(0, line.size()), line) << program.Stderr();
  EXPECT_EQ(errors.find("texscene: fatal signal", 1), std::string::npos) << "more than one line: " << errors;
  EXPECT_EQ(program.Stdout(), "");
  EXPECT_FALSE(status.timedOut) << status.Describe();
  if (build_tree::Sanitized() && !status.signal) {
    // AddressSanitizer's handler of SIGSEGV, SIGBUS and SIGFPE, which the program's handler hands the
    // signal on to, reports it and exits.
    EXPECT_NE(status.code, 0) << status.Describe();
  } else {
    EXPECT_EQ(errors, line);
    EXPECT_FALSE(status.exited) << status.Describe();
    EXPECT_EQ(status.signal, c.signal) << status.Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FatalSignalTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.label; });

// However the program is started (no core dumps from a test, as above).
class HowStartedTest : public testing::Test {
 protected:
  void SetUp() override {
    const rlimit none{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &none), 0);
  }
};

const std::vector<int> kAllFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The one line of `signal` (whatever the activity), then the end by that signal.
void ExpectTheLineAndTheEnd(driver::ProgramDriver& program, const driver::ExitStatus& status, int signal,
                            const std::string& name) {
  const std::string line = "texscene: fatal signal " + name + " ";
  const std::string errors = program.Stderr();
  EXPECT_FALSE(status.timedOut) << status.Describe();
  EXPECT_EQ(errors.substr(0, line.size()), line) << errors;
  EXPECT_EQ(errors.find("texscene: fatal signal", 1), std::string::npos) << "more than one line: " << errors;
  if (build_tree::Sanitized() && !status.signal) {
    EXPECT_NE(status.code, 0) << status.Describe();  // the sanitizer's handler reports it and exits
  } else {
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    EXPECT_EQ(status.signal, signal) << status.Describe();
  }
}

// A launcher that blocks the fatal signals before it executes the program (the mask outlives exec):
// a signal sent is not left pending for ever, and a fault still leaves its line.
TEST_F(HowStartedTest, SignalsBlockedByTheLauncherAreTaken) {
  driver::LaunchOptions options;
  options.program = build_tree::Program();
  options.workingDirectory = TEXSCENE_SOURCE_DIR "/assets";
  options.display = PrivateDisplay();
  options.blockedSignals = kAllFatalSignals;
  driver::ProgramDriver program(options);
  program.WaitForWindow(kTimeout);
  program.WaitForFrame(kTimeout);
  ASSERT_EQ(kill(program.Pid(), SIGSEGV), 0);
  ExpectTheLineAndTheEnd(program, program.WaitForExitOrKill(kTimeout), SIGSEGV,
                         "SIGSEGV (segmentation fault)");
}

// A stack of 64 KiB (ulimit -s 64) overflows during start-up, in the main thread or in one of the
// toolkit's threads, whose stacks take the same size: the handler runs on a stack of its own. Started
// with the signals blocked, as above: a real fault then too.
TEST_F(HowStartedTest, AStackOverflowLeavesTheLine) {
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "with the fatal signals blocked" : "as usual");
    driver::LaunchOptions options;
    // prlimit sets the limit on itself and executes the program in its place (same process).
    options.program = "prlimit";
    options.arguments = {"--stack=65536", "--", build_tree::Program()};
    options.workingDirectory = TEXSCENE_SOURCE_DIR "/assets";
    options.display = PrivateDisplay();
    if (blocked) options.blockedSignals = kAllFatalSignals;
    driver::ProgramDriver program(options);
    const std::optional<driver::ExitStatus> status = program.WaitForExit(Milliseconds(10000));
    if (!status) GTEST_SKIP() << "nothing here overflows a 64 KiB stack: the window came up";
    ExpectTheLineAndTheEnd(program, *status, SIGSEGV, "SIGSEGV (segmentation fault)");
  }
}

// Mesa's shader cache on a full disk: its worker thread, which blocks every signal, takes a SIGBUS
// writing the cache file it has mapped. The disk is a full 64 KiB tmpfs in a mount namespace of the
// program's own (unshare, as a user namespace's root).
TEST_F(HowStartedTest, AFaultInTheGLDriversWorkerThreadLeavesTheLine) {
  if (std::system("unshare --user --map-root-user --mount true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "unshare: no user and mount namespaces here";
  harness::TempDir cache;
  driver::LaunchOptions options;
  options.program = "unshare";
  options.arguments = {"--user",
                       "--map-root-user",
                       "--mount",
                       "sh",
                       "-c",
                       "mount -t tmpfs -o size=64k tmpfs \"$0\" && { dd if=/dev/zero of=\"$0/fill\" bs=4k "
                       "2>/dev/null; XDG_CACHE_HOME=\"$0\" exec \"$1\"; }",
                       cache.Path(""),
                       build_tree::Program()};
  options.workingDirectory = TEXSCENE_SOURCE_DIR "/assets";
  options.display = PrivateDisplay();
  options.unsetEnvironment = {"MESA_SHADER_CACHE_DISABLE", "MESA_SHADER_CACHE_DIR",
                              "MESA_GLSL_CACHE_DISABLE"};
  driver::ProgramDriver program(options);
  const std::optional<driver::ExitStatus> status = program.WaitForExit(Milliseconds(10000));
  if (!status) GTEST_SKIP() << "this Mesa's shader cache takes a full disk without a fault";
  ExpectTheLineAndTheEnd(program, *status, SIGBUS, "SIGBUS (bus error)");
}

}  // namespace
