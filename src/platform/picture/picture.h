// A picture file decoded by gdk-pixbuf and converted to a raw image (32-bit B,G,R,A, or the display's
// layout for opaque pictures); icons yield the image nearest 128 × 128. With the limits a file may ask
// for and the error of a file that cannot be a picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/picture_facts.h"
#include "formats/raw_image.h"
#include "platform/error.h"

namespace platform {

// A file that cannot be read, decoded or converted.
class PictureError : public Error {
 public:
  explicit PictureError(const std::string& message) : Error("Picture", message) {}
};

// Limits on what a file from outside may ask for (a header can declare any size in a few bytes), checked
// before pixel memory is taken; files beyond 256 MiB are refused. A fuzzing build lowers the sizes, so
// that the many inputs declaring large pictures are refused or decoded fast.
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

// The image/ MIME types of the installed gdk-pixbuf's formats that decode the picture kinds this program
// reads (by extension: bmp, xpm, png, pnm, ico and cur, icns, jpeg, tiff, gif), sorted: what a desktop
// may offer to open with it.
std::vector<std::string> DecodableMimeTypes();

}  // namespace platform

// Decoded pixels in the raw-image layout; owns them.
class TBitmap {
 public:
  const TRawImage& RawImage() const { return rawImage_; }

 private:
  friend class TPicture;
  TRawImage rawImage_;
  std::vector<uint8_t> pixels_;
};

class TPicture {
 public:
  TPicture();
  ~TPicture();
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // Decodes `fileName`, the decoder chosen by its extension. Throws PictureError.
  void LoadFromFile(const std::string& fileName);
  // The decoded picture as a bitmap; converts on first use. Throws PictureError when nothing is loaded.
  TBitmap& Bitmap();

  // What the last LoadFromFile found, for -v: the file's own format by its bytes, the format its name
  // says, and what the decoder made of it. Kept when the decoding failed.
  struct FileFacts {
    bool read = false;  // the file's bytes were read: `file` tells what they are
    formats::PictureFacts file;
    std::string nameSays;  // "JPEG"; empty for a name of no picture format
    formats::DecodedFacts decoded;
  };
  const FileFacts& Facts() const { return facts_; }

 private:
  struct Decoded;
  std::unique_ptr<Decoded> decoded_;
  std::unique_ptr<TBitmap> bitmap_;
  FileFacts facts_;
};
