// The scene's layout in its own coordinates (x, y from -1 to 1 across the GL area), as the tests and
// tools see it from outside: the 6 × 6 grid of turning icons and their reach. Header-only; needs nothing
// but the standard library.
#pragma once

#include <algorithm>
#include <cmath>

namespace harness {

inline constexpr int kIconGrid = 6;                               // icons a row and a column
inline constexpr double kIconHalfSize = 0.08;                     // half the side of an icon's quad
inline const double kIconReach = kIconHalfSize * std::sqrt(2.0);  // its half diagonal: turned, no further

// The centre of grid column or row `i` (0 to 5), computed in double.
inline constexpr double GridCentre(int i) {
  return i * 0.2 - 0.5;
}

// How far (x, y) lies from the nearest icon's centre.
inline double DistanceToNearestIcon(double x, double y) {
  double nearest = 10;
  for (int i = 0; i < kIconGrid; ++i) {
    for (int j = 0; j < kIconGrid; ++j)
      nearest = std::min(nearest, std::hypot(x - GridCentre(i), y - GridCentre(j)));
  }
  return nearest;
}

// Whether a turning icon can touch (x, y) at some angle, with `margin` for the filtering at its edges.
inline bool NearAnIcon(double x, double y, double margin) {
  return DistanceToNearestIcon(x, y) <= kIconReach + margin;
}

// The scene coordinates of pixel (x, y)'s centre in a width × height area (rows top first).
inline double SceneX(int x, int width) {
  return (x + 0.5) / width * 2 - 1;
}
inline double SceneY(int y, int height) {
  return 1 - (y + 0.5) / height * 2;
}

}  // namespace harness
