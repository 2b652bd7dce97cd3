// What a picture file from outside may ask for, and the reason a size beyond it is refused. Plain
// values: the decoder checks them, its callers choose them.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Limits on what a file from outside may ask for (a header can declare any size in a few bytes), checked
// before pixel memory is taken. The program decodes with kPictureLimits; a caller that wants inputs
// refused sooner (the fuzz target, which keeps the many large ones fast) passes its own to the same code.
struct PictureLimits {
  int maxSide = 16384;                                // pixels, either side
  int64_t maxPixels = int64_t{64} * 1024 * 1024;      // width × height
  int64_t maxFileBytes = int64_t{256} * 1024 * 1024;  // the whole file
};
inline constexpr PictureLimits kPictureLimits{};

// Why a picture of width × height is refused under `limits`; empty when it is not.
inline std::string SizeRefusal(int64_t width, int64_t height, const PictureLimits& limits = kPictureLimits) {
  if (width > 0 && height > 0 && width <= limits.maxSide && height <= limits.maxSide &&
      width * height <= limits.maxPixels) {
    return {};
  }
  return "size " + std::to_string(width) + " x " + std::to_string(height) + " is beyond the limit of " +
         std::to_string(limits.maxSide) + " pixels a side and " + std::to_string(limits.maxPixels >> 20) +
         " Mpixels";
}

}  // namespace platform
