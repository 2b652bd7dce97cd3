// Conversion of decoded pixels (8-bit R,G,B or R,G,B,A rows, as gdk-pixbuf hands them out) to the raw
// image the texture module reads. Pure functions over bytes, no toolkit types: fuzzed and benchmarked
// on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/raw_image.h"

namespace formats {

// Decoded pixels: `height` rows of `width` pixels, 3 bytes (R,G,B) or 4 bytes (R,G,B,A) each, rows
// `rowstride` bytes apart. The last row need only hold its pixels: it may be shorter than `rowstride`.
struct SourcePixels {
  const uint8_t* pixels = nullptr;
  std::size_t size = 0;  // bytes available at `pixels`
  std::size_t rowstride = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool hasAlpha = false;
};

// The raw-image layouts we produce, little-endian: a channel's shift is its bit position in the pixel
// read as one integer.
enum class PixelLayout {
  Bgra32,  // B,G,R,A bytes: depth 32
  Bgrx32,  // B,G,R,x bytes (x = 255 from R,G,B sources): depth 24, no alpha
  Rgb565,  // 16 bits: depth 16
  Rgb555,  // 16 bits, top bit 0: depth 15
};

// The layout of a decoded picture: B,G,R,A for pictures with alpha and for icons; otherwise the display's:
// depth 16 gives 5-6-5, depth 15 gives 5-5-5, and every other depth gives 32-bit B,G,R,x.
PixelLayout ChooseLayout(bool hasAlpha, bool isIcon, int displayDepth);

// The description of a `width` × `height` image in `layout`: rows 4-byte aligned.
TRawImageDescription DescribeLayout(PixelLayout layout, uint32_t width, uint32_t height);

// A converted picture: its description and its bytes.
struct ConvertedPixels {
  TRawImageDescription description;
  std::vector<uint8_t> data;  // BytesPerLine × Height
};

// Converts `source` to `layout`, padding bytes zero, alpha 255 where the source has none. Throws
// std::invalid_argument when `source` is inconsistent (rowstride, byte count, size overflowing).
ConvertedPixels ConvertPixels(const SourcePixels& source, PixelLayout layout);

// The same into `out` of `outSize` bytes (throws also when it is too small): the seam
// bench/conversion_bench times the conversion with, apart from the allocation.
void ConvertPixelsInto(const SourcePixels& source, PixelLayout layout, uint8_t* out, std::size_t outSize);

}  // namespace formats
