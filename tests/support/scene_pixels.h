// Test support: comparing two pictures of the scene's GL area away from the turning icons, whose angle
// differs from one capture to the next. Header-only; needs the driver's Image and the scene's geometry
// (harness/scene_geometry.h).
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "harness/scene_geometry.h"
#include "program_driver.h"

namespace scenepixels {

// The margin beyond an icon's reach left out by default: 4 pixels, for the filtering at its edges.
inline double DefaultIconMargin(int width, int height) {
  return 4.0 / std::min(width, height);
}

// Whether pixel (x, y) of a width × height area can be touched by a turning icon, with `margin` (in the
// scene's coordinates) beyond its reach.
inline bool NearAnIcon(int x, int y, int width, int height, double margin) {
  return harness::NearAnIcon(harness::SceneX(x, width), harness::SceneY(y, height), margin);
}

// Whether pixel (x, y) lies on the tree's quad (x from -0.7 to 0.3, y from -0.5 to 0.5), with a margin.
inline bool OnTheTree(int x, int y, int width, int height) {
  const double sx = harness::SceneX(x, width), sy = harness::SceneY(y, height);
  const double margin = DefaultIconMargin(width, height);
  return sx >= -0.7 - margin && sx <= 0.3 + margin && sy >= -0.5 - margin && sy <= 0.5 + margin;
}

// Pixels that differ between the two pictures, away from the icons (by `iconMargin` beyond their reach,
// DefaultIconMargin if not given) and from the tree when `skipTree`: "" when none. Fewer than a third
// of the pixels left to compare is a difference too: such a comparison shows nothing.
inline std::string Differences(const driver::Image& actual, const driver::Image& expected, bool skipTree,
                               std::optional<double> iconMargin = std::nullopt) {
  if (actual.width != expected.width || actual.height != expected.height) {
    return "sizes differ: " + std::to_string(actual.width) + " x " + std::to_string(actual.height) + " and " +
           std::to_string(expected.width) + " x " + std::to_string(expected.height);
  }
  const double margin = iconMargin.value_or(DefaultIconMargin(actual.width, actual.height));
  int count = 0, compared = 0;
  std::string first;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      if (NearAnIcon(x, y, actual.width, actual.height, margin)) continue;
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
  if (compared < actual.width * actual.height / 3)
    return "too few pixels compared: " + std::to_string(compared);
  return count == 0 ? ""
                    : std::to_string(count) + " of " + std::to_string(compared) + " pixels differ;" + first;
}

}  // namespace scenepixels
