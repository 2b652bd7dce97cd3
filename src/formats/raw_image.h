// A decoded picture as the texture module reads it: its pixel layout and its rows (top row first, each
// on a 4-byte boundary). A channel's precision is its number of bits, its shift the position of its
// lowest bit within the pixel (pixels read as little-endian integers).
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats {

struct TRawImageDescription {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t Depth = 0;  // significant bits per pixel (24 for B,G,R,x; 32 with alpha)
  uint8_t BitsPerPixel = 0;
  uint8_t RedPrec = 0;
  uint8_t RedShift = 0;
  uint8_t GreenPrec = 0;
  uint8_t GreenShift = 0;
  uint8_t BluePrec = 0;
  uint8_t BlueShift = 0;
  uint8_t AlphaPrec = 0;
  uint8_t AlphaShift = 0;
  uint32_t BytesPerLine = 0;
};

struct TRawImage {
  TRawImageDescription Description;
  const uint8_t* Data = nullptr;  // owned by whoever made the record (the bitmap of a picture)
  std::size_t DataSize = 0;
};

}  // namespace formats

// The texture module reads them under these names.
using formats::TRawImage;
using formats::TRawImageDescription;
