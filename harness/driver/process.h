// Child processes for the driver: start a binary with its own directory, environment and output
// files, report a failed start as an error, and wait for it with a timeout. Internal to the driver.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "program_driver.h"

namespace driver::process {

struct SpawnRequest {
  std::string program;  // looked up in PATH when it has no '/'
  std::vector<std::string> arguments;
  std::string workingDirectory = ".";
  std::vector<std::string> environment;  // "NAME=value"
  int stdoutFd = -1;                     // -1: /dev/null
  int stderrFd = -1;
  int inheritedFd = -1;  // one more descriptor the child keeps open (e.g. Xvfb's -displayfd)
  std::vector<int> closedFds;  // of 0, 1, 2: closed in the child instead
  std::vector<int> blockedSignals;  // the child starts with these blocked (none by default)
};

// Our environment with `unset` removed and `set` added or replaced.
std::vector<std::string> MakeEnvironment(const std::map<std::string, std::string>& set,
                                         const std::vector<std::string>& unset);

// A cache folder (XDG_CACHE_HOME) for the programs this process starts, made on first use and removed
// when this process exits. Throws DriverError when it cannot be made.
const std::string& ProgramCacheFolder();

// Starts the process; throws DriverError naming the step (chdir, exec) that failed in the child. The
// child is killed when the process that started it dies.
pid_t Spawn(const SpawnRequest& request);

// An anonymous in-memory file for a child's output, and everything written to it so far.
int NewOutputFile(const char* name);
std::string ReadAll(int fd);

// Reaps the child if it has ended (`timeout` 0: do not wait). nullopt while it still runs.
std::optional<ExitStatus> Reap(pid_t pid, std::chrono::milliseconds timeout);

// Waits until the file descriptor is readable (or the time is up); false on timeout.
bool WaitReadable(int fd, std::chrono::milliseconds timeout);

}  // namespace driver::process
