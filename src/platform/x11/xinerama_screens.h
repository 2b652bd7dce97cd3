// The screens an X server joins into one root window with Xinerama (Xephyr's or Xorg's screens side
// by side), read directly from the server: GDK 3 reads monitors through RandR only, where such a
// server names one monitor over all of them. Platform-internal; for the GTK 3 back end.
#pragma once

#include <optional>

namespace platform {

struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;  // in the root window's pixels
};

// The Xinerama screen of the display `display` (an Xlib Display*) that holds the point, or else the
// nearest one; none when Xinerama is not active there.
std::optional<ScreenArea> XineramaScreenAt(void* display, int x, int y);

}  // namespace platform
