// Windows icon (.ico) and cursor (.cur) files written byte by byte, for the sample pictures, the tests
// and the fuzz seeds: the directory of entries, and an entry's 32-bit bitmap (a BITMAPINFOHEADER whose
// height counts the colour rows and the mask rows together, the B,G,R,A rows bottom first, then the
// 1-bit AND mask, set where a pixel is fully transparent, its rows padded to 32 bits). PNG entries are
// encoded by the caller. Header-only; needs nothing but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/byte_writer.h"

namespace harness {

// One image of an icon file: its bytes and what the directory says of it.
struct IconEntry {
  Bytes bytes;
  int width = 0, height = 0, bitCount = 32;
};

// How a bitmap entry is written beyond what every reader needs.
struct BitmapStyle {
  bool clearTransparent = false;  // fully transparent pixels get colour 0 (else their colour is kept)
  bool declareSize = false;       // the header's image size is filled in (else 0: implied)
};

// A bitmap entry of straight R,G,B,A rows, top row first (width × height × 4 bytes).
inline IconEntry BitmapEntry(const Bytes& rgba, int width, int height, BitmapStyle style = {}) {
  if (width < 1 || height < 1 || rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    throw std::invalid_argument("icon pixel data does not match its size " + std::to_string(width) + " x " +
                                std::to_string(height));
  }
  const uint32_t maskRow = (static_cast<uint32_t>(width) + 31) / 32 * 4;
  const uint32_t imageSize =
      static_cast<uint32_t>(width * height * 4) + maskRow * static_cast<uint32_t>(height);
  const auto at = [&](int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; };
  Bytes out;
  PutLe32(out, 40), PutLe32(out, width), PutLe32(out, 2u * height);
  PutLe16(out, 1), PutLe16(out, 32), PutLe32(out, 0 /* BI_RGB */),
      PutLe32(out, style.declareSize ? imageSize : 0);
  PutLe32(out, 0), PutLe32(out, 0), PutLe32(out, 0), PutLe32(out, 0);  // resolutions, colours
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = at(x, y);
      if (style.clearTransparent && p[3] == 0) {
        out.insert(out.end(), {0, 0, 0, 0});
      } else {
        out.insert(out.end(), {p[2], p[1], p[0], p[3]});
      }
    }
  }
  for (int y = height - 1; y >= 0; --y) {
    Bytes row(maskRow, 0);
    for (int x = 0; x < width; ++x) {
      if (at(x, y)[3] == 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return {out, width, height, 32};
}

// An .ico (type 1) or .cur (type 2) file of the given entries, in order. A width or height of 256 or
// more is written as 0.
inline Bytes AssembleIcon(const std::vector<IconEntry>& entries, unsigned type = 1) {
  if (entries.size() > 0xFFFF) throw std::invalid_argument("too many icon images");
  Bytes out;
  PutLe16(out, 0), PutLe16(out, type), PutLe16(out, static_cast<uint32_t>(entries.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
  for (const IconEntry& entry : entries) {
    out.push_back(static_cast<uint8_t>(entry.width >= 256 ? 0 : entry.width));
    out.push_back(static_cast<uint8_t>(entry.height >= 256 ? 0 : entry.height));
    out.insert(out.end(), {0, 0});                 // palette size, reserved
    PutLe16(out, type == 1 ? 1 : 0);               // planes, or the cursor's hot-spot x
    PutLe16(out, type == 1 ? entry.bitCount : 0);  // bit count, or the hot-spot y
    PutLe32(out, static_cast<uint32_t>(entry.bytes.size()));
    PutLe32(out, offset);
    offset += static_cast<uint32_t>(entry.bytes.size());
  }
  for (const IconEntry& entry : entries) out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
  return out;
}

}  // namespace harness
