// Test support: see needs_display.h.
#include "support/needs_display.h"

#include <X11/Xlib.h>

namespace testdisplay {

bool Available() {
  static const bool available = [] {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
  }();
  return available;
}

}  // namespace testdisplay
