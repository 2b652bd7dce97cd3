// The one error type of the platform layer: a failure of a named subsystem ("X11", "GLX", "OpenGL",
// "GTK", "Picture"), with a message meant for the user. Only the program's top level prints it.
#pragma once

#include <stdexcept>
#include <string>

class PlatformError : public std::runtime_error {
 public:
  PlatformError(const std::string& subsystem, const std::string& message)
      : std::runtime_error(subsystem + ": " + message) {}
};
