// Test support: comparing two pictures of the scene's GL area away from the turning icons, whose angle
// differs from one capture to the next. Header-only; needs the driver's Image.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "program_driver.h"

namespace scenepixels {

// Whether pixel (x, y) of a width × height area can be touched by a turning icon: within reach of an
// icon's centre (half-width 0.08, so up to 0.08·√2 when turned), with a margin, in the scene's
// coordinates (-1..1 across the area).
inline bool NearAnIcon(int x, int y, int width, int height) {
  const double sx = (x + 0.5) / width * 2 - 1, sy = 1 - (y + 0.5) / height * 2;
  const double reach = 0.08 * std::sqrt(2.0) + 4.0 / std::min(width, height);
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      if (std::hypot(sx - (i * 0.2 - 0.5), sy - (j * 0.2 - 0.5)) <= reach) return true;
    }
  }
  return false;
}

// Whether pixel (x, y) lies on the tree's quad (x from -0.7 to 0.3, y from -0.5 to 0.5), with a margin.
inline bool OnTheTree(int x, int y, int width, int height) {
  const double sx = (x + 0.5) / width * 2 - 1, sy = 1 - (y + 0.5) / height * 2;
  const double margin = 4.0 / std::min(width, height);
  return sx >= -0.7 - margin && sx <= 0.3 + margin && sy >= -0.5 - margin && sy <= 0.5 + margin;
}

// Pixels that differ between the two pictures, away from the icons (and from the tree when
// `skipTree`): "" when none.
inline std::string Differences(const driver::Image& actual, const driver::Image& expected, bool skipTree) {
  if (actual.width != expected.width || actual.height != expected.height) {
    return "sizes differ: " + std::to_string(actual.width) + " x " + std::to_string(actual.height) + " and " +
           std::to_string(expected.width) + " x " + std::to_string(expected.height);
  }
  int count = 0, compared = 0;
  std::string first;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      if (NearAnIcon(x, y, actual.width, actual.height)) continue;
      if (skipTree && OnTheTree(x, y, actual.width, actual.height)) continue;
      ++compared;
      if (actual.At(x, y) == expected.At(x, y)) continue;
      if (count++ == 0) {
        first = " first at (" + std::to_string(x) + ", " + std::to_string(y) +
                "): " + driver::ToString(actual.At(x, y)) + " instead of " +
                driver::ToString(expected.At(x, y));
      }
    }
  }
  return count == 0 ? ""
                    : std::to_string(count) + " of " + std::to_string(compared) + " pixels differ;" + first;
}

}  // namespace scenepixels
