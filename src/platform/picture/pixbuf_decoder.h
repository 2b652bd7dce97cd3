// Bytes decoded to a GdkPixbuf by the gdk-pixbuf loader of a named format, with a cap on the dimensions
// a file may declare; one image of an icon file decoded. Defined in picture.cpp; the window icon uses
// them too. Platform-internal: it needs gdk-pixbuf's header.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/icon_file.h"

namespace platform {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;

// Decodes `count` bytes with the loader for `formatName` ("png", "ico", ...) to 8-bit RGB(A). A size beyond
// the limits (picture.h) stops the loader before it takes pixel memory; data that ends early is refused.
// Errors are thrown as PictureError with `what` (a file name) in front.
PixbufPtr DecodeBytes(const std::string& formatName, const uint8_t* bytes, std::size_t count,
                      const std::string& what);

// Decodes one image of an icon file: a PNG entry with the PNG decoder, a bitmap entry as a one-image
// icon with the icon decoder.
PixbufPtr DecodeIconEntry(const uint8_t* data, std::size_t size, const formats::IconEntry& entry,
                          const std::string& what);

}  // namespace platform
