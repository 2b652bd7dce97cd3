// The pixels read back from a window: see values.h.
#include <algorithm>
#include <string>

#include "values.h"

namespace driver {

std::string ToString(Rgb colour) {
  return "(" + std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " + std::to_string(colour.b) +
         ")";
}

Rgb Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) {
    throw DriverError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                      std::to_string(width) + " x " + std::to_string(height) + " image");
  }
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
  return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

Image Image::Crop(int x, int y, int cropWidth, int cropHeight) const {
  const int left = std::clamp(x, 0, width);
  const int top = std::clamp(y, 0, height);
  const int right = std::clamp(x + cropWidth, left, width);
  const int bottom = std::clamp(y + cropHeight, top, height);
  Image part{right - left, bottom - top, {}};
  for (int row = top; row < bottom; ++row) {
    const auto start = pixels.begin() + (static_cast<std::ptrdiff_t>(row) * width + left) * 3;
    part.pixels.insert(part.pixels.end(), start, start + static_cast<std::ptrdiff_t>(part.width) * 3);
  }
  return part;
}

}  // namespace driver
