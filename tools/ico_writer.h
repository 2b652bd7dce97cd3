// Windows icon (.ico) writer: several square 32-bit images in one file. Images of 256 × 256 are stored
// as PNG (the caller hands in the encoded bytes), the smaller ones as 32-bit B,G,R,A bitmaps with the
// 1-bit AND mask. Needs nothing but the standard library.
#pragma once

#include <cstdint>
#include <vector>

struct IconImage {
  int size = 0;                    // width and height in pixels, 1 to 256
  std::vector<std::uint8_t> rgba;  // straight (not premultiplied) R,G,B,A, top row first; size × size × 4
  std::vector<std::uint8_t> png;   // the same picture PNG-encoded; required for, and only used at, 256
};

// The bytes of an .ico holding `images` in the given order. Throws std::invalid_argument for an empty
// list, a size out of range, pixel data of the wrong length or a 256 image without PNG bytes.
std::vector<std::uint8_t> EncodeIco(const std::vector<IconImage>& images);
