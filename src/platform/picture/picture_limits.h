// What a picture file may ask of the program, and the error for a file that cannot be turned into a
// picture. Shared by the picture (picture.h), the decoders it drives (pixbuf_decoder.h) and the window
// icon; it includes neither of them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"

namespace platform {

// A file that cannot be read, decoded or converted.
class PictureError : public Error {
 public:
  explicit PictureError(const std::string& message) : Error("Picture", message) {}
};

// Limits on what a file may ask for: 16384 pixels a side and 64 Mpixels (256 MiB as 32-bit pixels).
// Files come from outside, and a header can declare any size in a few bytes: a declared size beyond
// these is refused before pixel memory is taken, when the decoder announces it or, for XPM, ICNS and
// GIF frames, which their decoders allocate unannounced, from the file's header. Files are read in
// 64 KiB pieces and refused beyond 256 MiB.
// A fuzzing build (TEXSCENE_FUZZ) lowers the first two to 1024 a side and 64 Kpixels, so that the many
// inputs that declare large pictures are refused or decoded quickly.
#ifdef TEXSCENE_FUZZ_PICTURE_LIMITS
inline constexpr int kMaxPictureSide = 1024;
inline constexpr int64_t kMaxPicturePixels = int64_t{64} * 1024;
#else
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = int64_t{64} * 1024 * 1024;
#endif
inline constexpr int64_t kMaxPictureFileBytes = int64_t{256} * 1024 * 1024;

// Why a picture of width × height is refused (kMaxPictureSide, kMaxPicturePixels); empty when it is not.
inline std::string SizeRefusal(int64_t width, int64_t height) {
  if (width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
      width * height <= kMaxPicturePixels) {
    return {};
  }
  return "size " + std::to_string(width) + " x " + std::to_string(height) + " is beyond the limit of " +
         std::to_string(kMaxPictureSide) + " pixels a side and " + std::to_string(kMaxPicturePixels >> 20) +
         " Mpixels";
}

}  // namespace platform
