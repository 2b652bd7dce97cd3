// The platform layer: the program's own small layer in place of a GUI class library and a GL binding,
// and the only code that knows GTK 2, GDK, gdk-pixbuf, Xlib and GLX. Its folders hold one concern each:
// gtk/ the application, the form and its controls, the message box and the command line; gl/ the GL
// entry points and the library they come from; glx/ the GL context on GLX and the framebuffer choice;
// picture/ decoding picture files to raw images; x11/ the X connection's errors and loss. This folder
// holds what they share: the error type (here), the GL context's interface (gl_context.h) with what its
// framebuffer has (pixel_format.h), and the one place that picks its implementation
// (gl_context_choice.h). Names are in namespace `platform` (gl/ and glx/ in nested ones); the class
// library's own names (TForm, TOpenGLControl, TPicture, ...) stay global, as the program's modules
// know them.
//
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
  // The message without the subsystem's name.
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

}  // namespace platform
