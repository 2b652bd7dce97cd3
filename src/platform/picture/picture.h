// Picture decoding on gdk-pixbuf. The folder picture/ owns turning a picture file into a raw image:
// the picture and its bitmap (here), the gdk-pixbuf loader driven with a cap on declared sizes and the
// decoding of one icon image (pixbuf_decoder.h, also used by the window icon), and the limits a file
// may ask for with the error of a file that cannot be a picture (picture_limits.h). File bytes that
// need no decoder are read by the formats library.
//
// Here: an image file decoded by gdk-pixbuf, the decoder chosen by the file name's extension,
// converted to a raw image (32-bit B,G,R,A pixels, or the display's layout for opaque pictures; rows
// top first, 4-byte aligned). Icons yield the image nearest 128 × 128.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/pixel_conversion.h"
#include "formats/raw_image.h"
#include "platform/picture/picture_limits.h"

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

 private:
  struct Decoded;
  std::unique_ptr<Decoded> decoded_;
  std::unique_ptr<TBitmap> bitmap_;
};
