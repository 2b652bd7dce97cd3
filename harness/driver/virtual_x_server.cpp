// Private X servers for tests: see virtual_x_server.h.
#include "virtual_x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "process.h"

namespace driver {

using Clock = std::chrono::steady_clock;

VirtualXServer::VirtualXServer(const std::vector<std::string>& arguments, Milliseconds timeout)
    : VirtualXServer("Xvfb", arguments, {}, timeout) {}

VirtualXServer::VirtualXServer(const std::string& server, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment, Milliseconds timeout) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) throw DriverError(std::string("pipe: ") + std::strerror(errno));
  const int errors = process::NewOutputFile("x-server-stderr");
  process::SpawnRequest request;
  request.program = server;
  // -noreset: a server whose last client has gone resets, and a client connecting at that instant
  // fails to open the display.
  request.arguments = {"-displayfd", std::to_string(ready[1]), "-nolisten", "tcp", "-noreset"};
  request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
  request.environment = process::MakeEnvironment(environment, {});
  request.stderrFd = errors;
  request.inheritedFd = ready[1];
  try {
    pid_ = process::Spawn(request);
  } catch (...) {
    close(ready[0]);
    close(ready[1]);
    close(errors);
    throw;
  }
  close(ready[1]);

  // The server writes its display number once it accepts connections.
  std::string number;
  const auto deadline = Clock::now() + Scaled(timeout);
  for (;;) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
    if (left <= Milliseconds(0) || !process::WaitReadable(ready[0], left)) break;
    char c = 0;
    const ssize_t got = read(ready[0], &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') break;
    number += c;
  }
  close(ready[0]);
  if (number.empty()) {
    const std::string output = process::ReadAll(errors);
    close(errors);
    kill(pid_, SIGKILL);
    process::Reap(pid_, Milliseconds(10000));
    pid_ = -1;
    throw DriverError(server + " did not come up: " + output);
  }
  log_ = errors;
  display_ = ":" + number;
}

std::optional<ExitStatus> VirtualXServer::Ended(Milliseconds timeout) {
  if (!ended_ && pid_ > 0) ended_ = process::Reap(pid_, timeout);
  return ended_;
}

std::string VirtualXServer::Log() const {
  return process::ReadAll(log_);
}

VirtualXServer::~VirtualXServer() {
  if (log_ >= 0) close(log_);
  if (pid_ <= 0 || ended_) return;
  kill(pid_, SIGTERM);
  if (!process::Reap(pid_, Milliseconds(5000))) {
    kill(pid_, SIGKILL);
    process::Reap(pid_, Milliseconds(5000));
  }
}

std::string UnusedDisplay() {
  std::ifstream sockets("/proc/net/unix");
  const std::string listening((std::istreambuf_iterator<char>(sockets)), std::istreambuf_iterator<char>());
  for (int number = 99; number < 1000; ++number) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    if (access(socket.c_str(), F_OK) != 0 && access(lock.c_str(), F_OK) != 0 &&
        listening.find(socket + "\n") == std::string::npos) {
      return ":" + std::to_string(number);
    }
  }
  throw DriverError("no unused X display number between 99 and 999");
}

}  // namespace driver
