// A picture file decoded by gdk-pixbuf and converted to a raw image (32-bit B,G,R,A, or the display's
// layout for opaque pictures); icons yield the image nearest 128 × 128, within the limits a file may ask
// for (picture_limits.h). With the error of a file that cannot be a picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/picture_facts.h"
#include "formats/raw_image.h"
#include "platform/error.h"
#include "platform/picture/picture_limits.h"

namespace platform {

// A file that cannot be read, decoded or converted.
class PictureError : public Error {
 public:
  explicit PictureError(const std::string& message) : Error("Picture", message) {}
};

// The image/ MIME types of the installed gdk-pixbuf's formats that decode the picture kinds this program
// reads (by extension: bmp, xpm, png, pnm, ico and cur, icns, jpeg, tiff, gif), sorted: what a desktop
// may offer to open with it.
std::vector<std::string> DecodableMimeTypes();

// Told of what a decode did besides its result, in one line for -v (a decoder process lost and the
// picture decoded again); none by default. Returns the previous reporter.
using PictureNoteReporter = std::function<void(const std::string& note)>;
PictureNoteReporter SetPictureNoteReporter(PictureNoteReporter reporter);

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
  explicit TPicture(platform::PictureLimits limits = platform::kPictureLimits);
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
  platform::PictureLimits limits_;
  std::unique_ptr<Decoded> decoded_;
  std::unique_ptr<TBitmap> bitmap_;
  FileFacts facts_;
};
