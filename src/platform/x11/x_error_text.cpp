// An X error code as text: see x_error_text.h.
#include "platform/x11/x_error_text.h"

#include <X11/Xlib.h>

namespace platform {

std::string XErrorText(Display* display, int code) {
  char text[256] = "";
  XGetErrorText(display, code, text, sizeof text);
  return text[0] != '\0' ? std::string(text) : "X error " + std::to_string(code);
}

}  // namespace platform
