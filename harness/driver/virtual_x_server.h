// Private X servers (Xvfb, Xephyr) started and ended by a test, and a display name nobody serves.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "values.h"

namespace driver {

// A private Xvfb server for tests that need a display of their own (a 16-bit screen, no GLX, or
// simply no other clients). The server picks a free display number itself (-displayfd).
class VirtualXServer {
 public:
  // Starts Xvfb with `arguments` (e.g. {"-screen", "0", "640x480x16"}) and waits until it accepts
  // connections. Throws DriverError when Xvfb cannot be started or does not come up in time.
  explicit VirtualXServer(const std::vector<std::string>& arguments,
                          Milliseconds timeout = Milliseconds(20000));
  // Starts another X server that takes the same start-up options (e.g. "Xephyr", which shows its screens
  // in windows on the server that `environment`'s DISPLAY names).
  VirtualXServer(const std::string& server, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment,
                 Milliseconds timeout = Milliseconds(20000));
  ~VirtualXServer();
  VirtualXServer(const VirtualXServer&) = delete;
  VirtualXServer& operator=(const VirtualXServer&) = delete;

  const std::string& Display() const { return display_; }  // ":N"
  // How the server ended, once it has (waiting up to `timeout` for it); nullopt while it runs. A server
  // that dies takes its clients' connections with it (the driver's own survive as lost: its calls then
  // throw DriverError).
  std::optional<ExitStatus> Ended(Milliseconds timeout = Milliseconds(0));
  // What the server has written to its standard error (a crash: its backtrace and the signal caught).
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  int log_ = -1;
  std::optional<ExitStatus> ended_;
  std::string display_;
};

// A display name that no server answers on (for "cannot open display" runs).
std::string UnusedDisplay();

}  // namespace driver
