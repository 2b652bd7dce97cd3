// The Xinerama screens, through libXinerama.
#include "platform/x11/xinerama_screens.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>

#include <algorithm>
#include <climits>

namespace platform {
namespace {

// How far the point lies outside the screen (0 inside), as the sum of both directions.
long Distance(const XineramaScreenInfo& screen, int x, int y) {
  const auto outside = [](int value, int start, int size) {
    return value < start           ? static_cast<long>(start) - value
           : value >= start + size ? static_cast<long>(value) - (start + size - 1)
                                   : 0L;
  };
  return outside(x, screen.x_org, screen.width) + outside(y, screen.y_org, screen.height);
}

}  // namespace

std::optional<ScreenArea> XineramaScreenAt(void* display, int x, int y) {
  auto* connection = static_cast<Display*>(display);
  int eventBase = 0, errorBase = 0;
  if (!XineramaQueryExtension(connection, &eventBase, &errorBase) || !XineramaIsActive(connection)) {
    return std::nullopt;
  }
  int count = 0;
  XineramaScreenInfo* screens = XineramaQueryScreens(connection, &count);
  if (screens == nullptr) return std::nullopt;
  std::optional<ScreenArea> nearest;
  long best = LONG_MAX;
  for (int i = 0; i < count; ++i) {
    const long distance = Distance(screens[i], x, y);
    if (distance < best) {
      best = distance;
      nearest = ScreenArea{screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height};
    }
  }
  XFree(screens);
  return nearest;
}

}  // namespace platform
