// Bytes decoded to a GdkPixbuf by the gdk-pixbuf loader of a named format, with a cap on the dimensions
// a file may declare; one image of an icon file decoded. Defined in picture.cpp; the window icon uses
// them too. Platform-internal: it needs gdk-pixbuf's header.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/declared_size.h"
#include "formats/icon_file.h"
#include "platform/picture/picture_limits.h"

namespace platform {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;

// The kinds of picture we decode. Each is decoded by the installed gdk-pixbuf's format that lists one of
// its extensions or MIME types, whatever that format's name in this release (2.44 calls its XPM loader
// "legacy-xpm" and lists only its MIME type for it, and has no ICNS loader at all).
enum class PictureKind { Bmp, Xpm, Png, Pnm, Ico, Icns, Jpeg, Tiff, Gif };
// A decoder that chooses by content (glycin's do) would decode whatever the bytes are, unannounced sizes
// and all: the bytes must begin with one of the kind's signatures, and the sizes its header declares are
// read before any decoder is made.
struct PictureKindInfo {
  PictureKind kind;
  std::string_view name;                     // for messages
  std::vector<std::string_view> extensions;  // a file name ending so is this kind; gdk-pixbuf's format
                                             // for it lists one of them
  std::string_view mimeType;                 // or, where none does, this
  std::vector<std::string_view> signatures;  // the file begins with one of them
  std::vector<formats::DeclaredSize> (*declaredSizes)(const uint8_t* data, std::size_t size);
};
using namespace std::string_view_literals;  // signatures hold NUL bytes
inline const PictureKindInfo kPictureKinds[] = {
    {PictureKind::Bmp, "bmp", {"bmp"}, "image/bmp", {"BM"}, formats::BmpDeclaredSizes},
    {PictureKind::Xpm, "xpm", {"xpm"}, "image/x-xpixmap", {"/* XPM */"}, formats::XpmDeclaredSizes},
    {PictureKind::Png, "png", {"png"}, "image/png", {"\x89PNG\r\n\x1A\n"}, formats::PngDeclaredSizes},
    {PictureKind::Pnm,
     "pnm",
     {"pbm", "pgm", "ppm"},
     "image/x-portable-anymap",
     {"P1", "P2", "P3", "P4", "P5", "P6"},
     formats::PnmDeclaredSizes},
    {PictureKind::Ico,
     "ico",
     {"ico", "cur"},
     "image/x-icon",
     {"\0\0\1\0"sv, "\0\0\2\0"sv},
     formats::IconDeclaredSizes},
    {PictureKind::Icns, "icns", {"icns"}, "image/x-icns", {"icns"}, formats::IcnsDeclaredSizes},
    {PictureKind::Jpeg,
     "jpeg",
     {"jpeg", "jpg", "jpe", "jfif"},
     "image/jpeg",
     {"\xFF\xD8\xFF"},
     formats::JpegDeclaredSizes},
    {PictureKind::Tiff,
     "tiff",
     {"tiff", "tif"},
     "image/tiff",
     {"II*\0"sv, "MM\0*"sv},
     formats::TiffDeclaredSizes},
    {PictureKind::Gif, "gif", {"gif"}, "image/gif", {"GIF87a", "GIF89a"}, formats::GifDeclaredSizes},
};

// The name of the installed gdk-pixbuf's format for `kind` (an enabled one listing one of its
// extensions, else its MIME type); empty when this gdk-pixbuf has none.
std::string DecoderName(PictureKind kind);

// Decodes `count` bytes as a `kind` picture to 8-bit RGB(A). Bytes without the kind's signature, or whose
// header declares a size beyond the limits (picture.h), reach no decoder; a size beyond them that a
// decoder announces stops the loader before it takes pixel memory; data that ends early is refused (a JPEG or
// PNG without its end marker before any decoder sees it, the others by the rows a decoder that took it left
// out). Errors are thrown as PictureError with `what` (a file name) in front; a kind the installed gdk-pixbuf
// cannot decode is "no decoder for the <kind> format in this gdk-pixbuf".
PixbufPtr DecodeBytes(PictureKind kind, const uint8_t* bytes, std::size_t count, const std::string& what,
                      const PictureLimits& limits = kPictureLimits);

// Decodes one image of an icon file: a PNG entry with the PNG decoder, a bitmap entry as a one-image
// icon with the icon decoder.
PixbufPtr DecodeIconEntry(const uint8_t* data, std::size_t size, const formats::IconEntry& entry,
                          const std::string& what, const PictureLimits& limits = kPictureLimits);

}  // namespace platform
