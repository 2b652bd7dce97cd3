// A headless Wayland compositor with XWayland: see xwayland_compositor.h.
#include "xwayland_compositor.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "process.h"

namespace driver {

using Clock = std::chrono::steady_clock;

XwaylandCompositor::XwaylandCompositor(Milliseconds timeout) {
  char directory[] = "/tmp/texscene-weston-XXXXXX";  // mkdtemp makes it 0700, as Wayland requires
  if (mkdtemp(directory) == nullptr) throw DriverError(std::string("mkdtemp: ") + std::strerror(errno));
  runtimeDirectory_ = directory;
  log_ = process::NewOutputFile("weston-log");
  process::SpawnRequest request;
  request.program = "weston";
  request.arguments = {"--backend=headless-backend.so",
                       "--xwayland",
                       std::string("--socket=") + kSocket,
                       "--idle-time=0",
                       "--width=1280",
                       "--height=1024"};
  request.environment =
      process::MakeEnvironment({{"XDG_RUNTIME_DIR", runtimeDirectory_}}, {"DISPLAY", "WAYLAND_DISPLAY"});
  request.stdoutFd = log_;
  request.stderrFd = log_;
  pid_ = process::Spawn(request);

  // weston writes "xserver listening on display :N" once XWayland's sockets are ready.
  const std::string marker = "xserver listening on display :";
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::string log = Log();
    if (const auto at = log.find(marker); at != std::string::npos) {
      const auto end = log.find_first_not_of("0123456789", at + marker.size());
      if (end != std::string::npos && end > at + marker.size()) {
        display_ = ":" + log.substr(at + marker.size(), end - at - marker.size());
        return;
      }
    }
    if (const std::optional<ExitStatus> ended = process::Reap(pid_, Milliseconds(0))) {
      pid_ = -1;  // reaped: Stop must not wait for it again
      const std::string message = "weston with XWayland did not come up (" + ended->Describe() + "): " + log;
      Stop();
      if (!ended->exited) throw CompositorCrashed(message);
      throw DriverError(message);
    }
    if (Clock::now() > deadline) {
      const std::string message = "weston with XWayland did not come up in time: " + log;
      Stop();
      throw DriverError(message);
    }
    pollfd none{};
    poll(&none, 0, 20);
  }
}

XwaylandCompositor::~XwaylandCompositor() {
  Stop();
}

void XwaylandCompositor::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    if (!process::Reap(pid_, Milliseconds(10000))) {
      kill(pid_, SIGKILL);
      process::Reap(pid_, Milliseconds(5000));
    }
    pid_ = -1;
  }
  if (log_ >= 0) {
    close(log_);
    log_ = -1;
  }
  if (!runtimeDirectory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDirectory_, ignored);
    runtimeDirectory_.clear();
  }
}

std::string XwaylandCompositor::Log() const {
  return log_ >= 0 ? process::ReadAll(log_) : std::string();
}

}  // namespace driver
