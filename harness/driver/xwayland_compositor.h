// A headless weston with XWayland, for runs inside a Wayland session. Needs weston on PATH.
#pragma once

#include <sys/types.h>

#include <string>

#include "values.h"

namespace driver {

// A headless Wayland compositor (Debian's weston, headless backend) with XWayland for X clients, as
// most desktops run X programs today, in a runtime directory of its own. XWayland starts when the
// first X client connects; weston's X window manager puts every top-level window into a frame window.
// weston ended by a signal while it started: the compositor's own fault, not its client's (weston 10
// crashes so in a network namespace with no loopback interface, as a distribution's builder runs tests).
class CompositorCrashed : public DriverError {
 public:
  using DriverError::DriverError;
};

class XwaylandCompositor {
 public:
  // Starts weston and waits until it says which X display XWayland will serve. Throws DriverError
  // when weston cannot be started, ends, or does not say so in time (with its log); CompositorCrashed
  // when it ended by a signal.
  explicit XwaylandCompositor(Milliseconds timeout = Milliseconds(20000));
  ~XwaylandCompositor();
  XwaylandCompositor(const XwaylandCompositor&) = delete;
  XwaylandCompositor& operator=(const XwaylandCompositor&) = delete;

  const std::string& Display() const { return display_; }  // ":N"
  // What a Wayland session's clients find it by: the runtime directory (XDG_RUNTIME_DIR) and the name
  // of its socket there (WAYLAND_DISPLAY).
  const std::string& RuntimeDirectory() const { return runtimeDirectory_; }
  std::string WaylandDisplay() const { return kSocket; }
  std::string Log() const;  // weston's log so far

 private:
  static constexpr const char* kSocket = "wayland-texscene";  // in the runtime directory
  void Stop();
  pid_t pid_ = -1;
  int log_ = -1;
  std::string runtimeDirectory_;
  std::string display_;
};

}  // namespace driver
