// Picture decoding: an image file decoded by gdk-pixbuf, the decoder chosen by the file name's
// extension, converted to a raw image (32-bit B,G,R,A pixels, or the display's layout for opaque
// pictures; rows top first, 4-byte aligned). Icons yield the image nearest 128 × 128.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/pixel_conversion.h"
#include "platform/raw_image.h"

// A file that cannot be read, decoded or converted.
class PictureError : public PlatformError {
 public:
  explicit PictureError(const std::string& message) : PlatformError("Picture", message) {}
};

// Limits on what a file may ask for: 16384 pixels a side and 64 Mpixels (256 MiB as 32-bit pixels).
// A declared size beyond them is refused before pixel memory is taken: when the decoder announces it,
// or, for XPM and ICNS whose decoders allocate unannounced, from the file's header. Files are read in
// 64 KiB pieces and refused beyond 256 MiB.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = int64_t{64} * 1024 * 1024;
inline constexpr int64_t kMaxPictureFileBytes = int64_t{256} * 1024 * 1024;

// Decoded pixels in the raw-image layout; owns them.
class TBitmap {
 public:
  const TRawImage& RawImage() const { return rawImage_; }

 private:
  friend class TPicture;
  TRawImage rawImage_;
  PixelBuffer pixels_;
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

 private:
  struct Decoded;
  std::unique_ptr<Decoded> decoded_;
  std::unique_ptr<TBitmap> bitmap_;
};
