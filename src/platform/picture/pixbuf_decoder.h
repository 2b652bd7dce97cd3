// Decoding bytes to a GdkPixbuf with a gdk-pixbuf loader chosen by format name, with a cap on the
// dimensions a file may declare; and the decoding of one image of an icon file. Used by the picture
// (picture.cpp) and the window icon (window_icon.cpp), and knows neither.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/icon_file.h"
#include "platform/picture/picture_limits.h"

namespace platform {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;

// Decodes `count` bytes with the gdk-pixbuf loader for the format `formatName` ("png", "ico", ...) to
// 8-bit RGB(A). A size the data announces beyond kMaxPictureSide / kMaxPicturePixels (picture_limits.h)
// stops the loader before it takes pixel memory. Errors are thrown as PictureError with `what` (a file
// name) in front.
PixbufPtr DecodeBytes(const std::string& formatName, const uint8_t* bytes, std::size_t count,
                      const std::string& what);

// Decodes one image of an icon file: a PNG entry with the PNG decoder, a bitmap entry as a one-image
// icon with the icon decoder.
PixbufPtr DecodeIconEntry(const uint8_t* data, std::size_t size, const formats::IconEntry& entry,
                          const std::string& what);

}  // namespace platform
