// Decoding bytes to a GdkPixbuf with a gdk-pixbuf loader chosen by format name, with a cap on the
// dimensions a file may declare; and the decoding of one image of an icon file. Platform-internal:
// used by the picture (picture.cpp) and the window icon (window_icon.cpp), and knows neither.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/icon_file.h"
#include "formats/stream_end.h"
#include "platform/picture/picture_limits.h"

namespace platform {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;

// One gdk-pixbuf loader for the format `formatName` ("png", "ico", ...), fed in pieces. A size the
// data announces beyond kMaxPictureSide / kMaxPicturePixels (picture_limits.h) stops the loader before it
// takes pixel memory. Errors are thrown as PictureError with `what` (a file name) in front.
class PixbufDecoder {
 public:
  PixbufDecoder(const std::string& formatName, std::string what);
  ~PixbufDecoder();
  PixbufDecoder(const PixbufDecoder&) = delete;
  PixbufDecoder& operator=(const PixbufDecoder&) = delete;

  void Write(const uint8_t* bytes, std::size_t count);
  // Ends the data; the decoded picture, 8-bit RGB(A). Throws for incomplete or undecodable data.
  PixbufPtr Finish();

 private:
  static void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, void* self);
  static void OnAreaPrepared(GdkPixbufLoader* loader, void* self);
  static void OnAreaUpdated(GdkPixbufLoader* loader, int x, int y, int width, int height, void* self);
  [[noreturn]] void Fail(GError* error);
  GdkPixbufLoader* loader_;
  std::string what_;
  std::string refusal_;  // why the announced size was refused
  bool closed_ = false;
  // Rows the decoder has delivered. The BMP, PNM and icon decoders accept data that ends early
  // without an error and leave the missing rows blank: for them an incomplete file shows as rows never
  // delivered. (Not for every format: a GIF frame may cover only part of the picture.)
  bool checkRows_;
  std::vector<bool> rowsDelivered_;
  formats::StreamEndScanner end_;  // JPEG and PNG: was the end marker there?
};

// Decodes `count` bytes in the format `formatName`.
PixbufPtr DecodeBytes(const std::string& formatName, const uint8_t* bytes, std::size_t count,
                      const std::string& what);

// Decodes one image of an icon file: a PNG entry with the PNG decoder, a bitmap entry as a one-image
// icon with the icon decoder.
PixbufPtr DecodeIconEntry(const uint8_t* data, std::size_t size, const formats::IconEntry& entry,
                          const std::string& what);

}  // namespace platform
