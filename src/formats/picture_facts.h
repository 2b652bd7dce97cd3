// What a picture file holds by its own bytes, whatever its name says: the format its signature shows and
// what its header declares (size, bit depth, colour type, palette, transparency, frames, icon images),
// and the line -v writes of it with what decoding made of it. Pure functions over bytes, no toolkit
// types (fuzzed); every read is bounded by the file's size, and a header that is cut short leaves the
// facts it did not reach unknown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/icon_file.h"

namespace formats {

// The formats told by their signature. Unknown: none of them (text, noise, a format we do not read).
enum class ContentFormat { Unknown, Png, Jpeg, Gif, Bmp, Tiff, Ico, Xpm, Pnm, Icns };

// The name a format goes by in messages ("PNG", "JPEG", ...); empty for Unknown.
std::string_view ContentFormatName(ContentFormat format);

// How a picture stores its colours.
enum class ColourType { Unknown, Grey, GreyAlpha, Rgb, Rgba, Indexed, YCbCr, Cmyk };

struct PictureFacts {
  ContentFormat format = ContentFormat::Unknown;
  uint32_t width = 0;  // 0: not declared, or the header was cut short
  uint32_t height = 0;
  ColourType colour = ColourType::Unknown;
  // Bits per channel (PNG, JPEG, TIFF: per sample); for BMP, bits per pixel. 0: not known.
  uint32_t bitDepth = 0;
  bool bitsPerPixel = false;     // bitDepth counts a whole pixel's bits (BMP), not a channel's
  uint32_t paletteSize = 0;      // colours of the palette (PNG PLTE, GIF's table, BMP, XPM); 0: none
  bool transparency = false;     // a transparent colour or index (tRNS, GIF, XPM's None), or alpha samples
  uint32_t frames = 0;           // GIF images, TIFF directories; 0: not counted
  std::string detail;            // what else the header says ("progressive", "RLE-compressed", ...)
  std::vector<IconEntry> icons;  // ICO: the directory's images
};

// The facts of a file's bytes.
PictureFacts ReadPictureFacts(const uint8_t* data, std::size_t size);

// What the decoder gave for the file: whether it gave a picture, whether with an alpha channel, and for
// an icon which image of the directory it chose (-1: none).
struct DecodedFacts {
  bool decoded = false;
  bool alpha = false;
  int iconImage = -1;
};

// The -v line of a picture before its table row: the file's own format and what decoding made of it
// ("PNG, 16 x 16, 16-bit grey, decoded to 8 bits per channel, grey made RGB"); and, when the bytes are
// another format than the name says (`nameSays`: "JPEG", empty for a name of no picture format), that
// instead ("the file holds a GIF picture; its name says JPEG"). Empty when there is nothing to say: no
// picture by its bytes nor by its name.
std::string DescribePictureFile(const PictureFacts& facts, const DecodedFacts& decoded,
                                std::string_view nameSays);

}  // namespace formats
