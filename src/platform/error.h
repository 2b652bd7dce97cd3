// The one error type of the layer: a failure of a named subsystem ("X11", "GLX", "OpenGL", "GTK",
// "Picture"), with a message meant for the user. Only the program's top level prints it.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Error : public std::runtime_error {
 public:
  Error(const std::string& subsystem, const std::string& message)
      : std::runtime_error(subsystem + ": " + message), reason_(message) {}
  const std::string& Reason() const { return reason_; }  // without the subsystem's name

 private:
  std::string reason_;
};

}  // namespace platform
