// The X server going away under the running program: it must say so in one line on standard error and
// end with status 1, never with a signal or a hang. The program runs on a private Xvfb of its own,
// which the test kills once the window is up. The driver must not hold a connection to that server
// (Xlib ends a client whose connection breaks), so the program gets its DISPLAY through env(1) and the
// test watches for the window with a connection of its own, closed before the server goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "program_driver.h"
#include "support/build_tree.h"
#include "support/program_lines.h"

namespace {

using driver::Milliseconds;

constexpr Milliseconds kTimeout(30000);

// Whether a viewable top-level window of process `pid` is on the display.
bool WindowOfProcessMapped(Display* display, pid_t pid) {
  const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &remaining, &data) == Success &&
        data != nullptr && format == 32 && items == 1) {
      found = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    }
    if (data != nullptr) XFree(data);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The pid of the Xvfb this process started (VirtualXServer keeps it to itself; Xvfb started with
// -displayfd writes no lock file): our child whose command is Xvfb. -1 when there is none.
pid_t OurXvfb() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (line.substr(open + 1, close - open - 1) == "Xvfb" && parent == getpid()) return std::stoi(line);
  }
  return -1;
}

struct ServerLoss {
  const char* name;
  int signal;  // sent to Xvfb
};

class XServerLossTest : public testing::TestWithParam<ServerLoss> {};

TEST_P(XServerLossTest, ProgramSaysSoAndExitsWithStatus1) {
  driver::VirtualXServer server({"-screen", "0", "640x480x24", "+extension", "GLX"});
  driver::LaunchOptions options;
  options.program = "/usr/bin/env";
  options.arguments = {"DISPLAY=" + server.Display(), build_tree::Program()};
  options.unsetEnvironment = {"DISPLAY"};
  options.workingDirectory = TEXSCENE_SOURCE_DIR "/assets";
  driver::ProgramDriver program(options);

  {
    Display* display = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(display, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!WindowOfProcessMapped(display, program.Pid()) && std::chrono::steady_clock::now() < deadline &&
           program.Running()) {
      std::this_thread::sleep_for(Milliseconds(20));
    }
    const bool mapped = WindowOfProcessMapped(display, program.Pid());
    XCloseDisplay(display);
    ASSERT_TRUE(mapped) << "no window; standard error: " << program.Stderr();
  }
  std::this_thread::sleep_for(Milliseconds(300));  // a few frames
  ASSERT_TRUE(program.Running());

  const pid_t serverPid = OurXvfb();
  ASSERT_GT(serverPid, 0);
  ASSERT_EQ(kill(serverPid, GetParam().signal), 0);
  const driver::ExitStatus status = program.WaitForExitOrKill(kTimeout);

  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 1) << status.Describe();
  EXPECT_FALSE(status.coreDumped);
  EXPECT_EQ(ProgramLines(program.Stderr()), "texscene: X11: lost the connection to the X server\n")
      << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Cases, XServerLossTest,
                         testing::Values(ServerLoss{"Killed", SIGKILL}, ServerLoss{"Terminated", SIGTERM}),
                         [](const testing::TestParamInfo<ServerLoss>& info) { return std::string(info.param.name); });

}  // namespace
