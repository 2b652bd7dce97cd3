// What a run of the real program leaves behind once it has ended: no process, with or without a D-Bus
// session. Where no session bus is reachable, a toolkit's accessibility bridge would have libdbus start
// a session bus of its own (dbus-launch), and with it the accessibility bus and its registry, all of
// which outlive the program. The test process is a child subreaper: whatever the program starts, however
// it detaches, stays among the test's descendants, and any of them still there after the end is a
// process left behind. With a private session (dbus-run-session), the session ends after the program,
// and nothing is left either; meanwhile the program's bridge was on the session's accessibility bus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_driver.h"
#include "support/build_tree.h"
#include "support/clean_exit.h"
#include "support/program_in.h"
#include "support/shell.h"
#include "support/test_tools.h"

namespace {

using driver::Milliseconds;
using Clock = std::chrono::steady_clock;

// How long the processes of an ended session may take to notice that their bus has gone.
constexpr Milliseconds kSessionEnd(15000);

struct Process {
  pid_t parent = 0;
  char state = '?';
  std::string command;  // its command line, arguments joined by spaces
};

// Every process of the machine that we can read, by pid.
std::map<pid_t, Process> AllProcesses() {
  std::map<pid_t, Process> processes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the command name may hold spaces and parentheses, the last ')' ends it.
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream rest(line.substr(end + 1));
    Process process;
    rest >> process.state >> process.parent;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::getline(cmdline, process.command, '\0');
    for (std::string argument; std::getline(cmdline, argument, '\0');) process.command += " " + argument;
    processes[std::stoi(name)] = process;
  }
  return processes;
}

// Our descendants, but for those in `known` and theirs (the X server), and but for zombies, which are
// reaped here (the program's own is the driver's, and has been reaped already).
std::map<pid_t, Process> Descendants(const std::set<pid_t>& known) {
  const std::map<pid_t, Process> processes = AllProcesses();
  std::map<pid_t, Process> found;
  for (const auto& [pid, process] : processes) {
    bool ours = false;
    for (pid_t up = process.parent, at = pid; up > 1;
         at = up, up = processes.count(up) ? processes.at(up).parent : 0) {
      if (known.count(at) != 0) break;
      if (up == getpid()) {
        ours = true;
        break;
      }
    }
    if (!ours) continue;
    if (process.state == 'Z') {
      if (process.parent == getpid()) waitpid(pid, nullptr, WNOHANG);
      continue;
    }
    found[pid] = process;
  }
  return found;
}

// Waits until none of our descendants (but `known`) is left; returns those still there at the deadline,
// killed then.
std::map<pid_t, Process> LeftBehind(const std::set<pid_t>& known, Milliseconds grace) {
  const auto deadline = Clock::now() + grace;
  std::map<pid_t, Process> left = Descendants(known);
  while (!left.empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(Milliseconds(100));
    left = Descendants(known);
  }
  for (const auto& [pid, process] : left) kill(pid, SIGKILL);
  for (int i = 0; i < 50 && !Descendants(known).empty(); ++i) std::this_thread::sleep_for(Milliseconds(20));
  return left;
}

std::string Describe(const std::map<pid_t, Process>& processes) {
  std::string text;
  for (const auto& [pid, process] : processes) text += "\n  " + std::to_string(pid) + ": " + process.command;
  return text;
}

// A private D-Bus session (dbus-run-session) that lasts until End: its child shell says the bus's
// address and waits for its standard input to close.
class PrivateSession {
 public:
  PrivateSession() {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe2 failed");
    // No bus of the caller's for the session to hand on.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string entry = *variable;
      if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
          entry.rfind("AT_SPI_BUS_ADDRESS=", 0) != 0)
        environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      // The buses' own log (activations, the file limit they may not raise) is no part of the test's.
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDERR_FILENO);
      const char* const arguments[] = {"dbus-run-session",
                                       "--",
                                       "/bin/sh",
                                       "-c",
                                       "echo \"$DBUS_SESSION_BUS_ADDRESS\"; read -r line",
                                       nullptr};
      execvpe(arguments[0], const_cast<char* const*>(arguments), envp.data());
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    hold_ = input[1];
    std::string line;
    char c;
    while (read(output[0], &c, 1) == 1 && c != '\n') line += c;
    close(output[0]);
    address_ = line;
  }
  ~PrivateSession() { End(kSessionEnd); }
  PrivateSession(const PrivateSession&) = delete;
  PrivateSession& operator=(const PrivateSession&) = delete;

  const std::string& Address() const { return address_; }

  // Whether `name` has an owner on the session bus.
  bool NameHasOwner(const std::string& name) const {
    const testshell::Result reply = testshell::RunShell(
        "DBUS_SESSION_BUS_ADDRESS='" + address_ +
        "' dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.NameHasOwner string:" +
        name);
    return reply.status == 0 && reply.output.find("boolean true") != std::string::npos;
  }

  // Ends the session: its shell ends, and dbus-run-session stops its bus and ends. Whether it did in time.
  bool End(Milliseconds timeout) {
    if (hold_ >= 0) close(hold_);
    hold_ = -1;
    if (pid_ <= 0) return true;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(Milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  std::string address_;
};

struct Session {
  const char* label;
  bool bus;  // a private session bus; otherwise none reachable
  // GTK 2's accessibility modules named in GTK_MODULES, as a desktop with a screen reader loads them
  // (GTK 3 has no such modules: its bridge is built in and always there).
  bool bridgeModules;
  // Without a bus: DBUS_SESSION_BUS_ADDRESS as a session without one may have it ("autolaunch:" asks
  // libdbus to start one); null: unset.
  const char* address = nullptr;
};

void PrintTo(const Session& session, std::ostream* out) {
  *out << session.label;
}

class LeftoverTest : public testing::TestWithParam<Session> {
 protected:
  // Every process the run leaves behind becomes ours, to be seen. qemu's user emulation refuses that.
  void SetUp() override {
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
      GTEST_SKIP() << "this system refuses to make the test a child subreaper (prctl: "
                   << std::strerror(errno)
                   << "; qemu's user emulation does): the processes a run leaves cannot be followed";
    }
  }
};

TEST_P(LeftoverTest, NoProcessOutlivesTheProgram) {
  // A server of our own: no other client's accessibility bus is named on its root window, and nothing
  // this run starts can find one there.
  if (GetParam().bridgeModules && build_tree::ToolkitMajor() != 2) {
    GTEST_SKIP()
        << "GTK 3 has no gail or atk-bridge modules: its own bridge is built in (the rows without them)";
  }
  if (GetParam().bridgeModules) {
    const std::string missing = testtools::MissingGtk2AccessibilityModules();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  driver::VirtualXServer server({"-screen", "0", "1280x1024x24", "+extension", "GLX"});
  // The X server and whatever it starts itself are not the program's.
  std::set<pid_t> known;
  for (const auto& [pid, process] : Descendants({})) known.insert(pid);

  std::optional<PrivateSession> session;
  if (GetParam().bus) {
    session.emplace();
    ASSERT_FALSE(session->Address().empty()) << "dbus-run-session gave no bus address";
  }
  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display());
  options.unsetEnvironment = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "AT_SPI_BUS_ADDRESS",
                              "NO_AT_BRIDGE", "GTK_MODULES"};
  if (session) options.setEnvironment["DBUS_SESSION_BUS_ADDRESS"] = session->Address();
  if (!session && GetParam().address) options.setEnvironment["DBUS_SESSION_BUS_ADDRESS"] = GetParam().address;
  if (GetParam().bridgeModules) options.setEnvironment["GTK_MODULES"] = "gail:atk-bridge";
  const bool bridged = GetParam().bridgeModules || build_tree::ToolkitMajor() == 3;
  {
    driver::ProgramDriver program(options);
    program.WaitForWindow(kProgramTimeout);
    if (session && bridged) {
      // The bridge asks the session for the accessibility bus, which is started for it.
      EXPECT_TRUE(session->NameHasOwner("org.a11y.Bus"))
          << "with a session bus, the program's accessibility bridge did not ask for the accessibility bus";
    }
    ExpectCleanExit(program.CloseAndWait(kProgramTimeout));
  }
  if (session) {
    EXPECT_TRUE(session->End(kSessionEnd)) << "dbus-run-session did not end after its bus was no longer used";
  }
  const std::map<pid_t, Process> left = LeftBehind(known, session ? kSessionEnd : Milliseconds(2000));
  EXPECT_TRUE(left.empty()) << "processes left behind after the program"
                            << (session ? " and its session" : "") << " ended:" << Describe(left);
  if (!session) {
    // Nor is an accessibility bus left named on the screen for the next program to find.
    const testshell::Result property =
        testshell::RunShell("xprop -display " + server.Display() + " -root AT_SPI_BUS");
    EXPECT_EQ(property.output.find("AT_SPI_BUS(STRING)"), std::string::npos) << property.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, LeftoverTest,
                         testing::Values(Session{"NoSessionBus", false, false},
                                         Session{"NoSessionBusWithBridgeModules", false, true},
                                         Session{"AutolaunchAddress", false, false, "autolaunch:"},
                                         Session{"AutolaunchAddressWithBridgeModules", false, true,
                                                 "autolaunch: ; autolaunch:scope=*user"},
                                         Session{"PrivateSessionBus", true, false},
                                         Session{"PrivateSessionBusWithBridgeModules", true, true}),
                         [](const testing::TestParamInfo<Session>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
