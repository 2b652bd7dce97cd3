// PNG files of any colour type the format has (grey, grey with alpha, RGB, RGBA, indexed with or without
// transparency) at 8 or 16 bits a sample, written byte by byte: gdk-pixbuf's own saver writes only 8-bit
// RGB(A). The image data is zlib with stored (uncompressed) deflate blocks, which every decoder reads.
// Header-only; needs nothing but the standard library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/byte_writer.h"

namespace harness {

enum class PngColour : uint8_t { Grey = 0, Rgb = 2, Indexed = 3, GreyAlpha = 4, Rgba = 6 };

// One pixel as the writer takes it: 16-bit samples (an 8-bit file keeps the high byte); for an indexed
// file, `index` into the palette.
struct PngPixel {
  uint16_t r = 0, g = 0, b = 0, a = 0xFFFF;
  uint8_t index = 0;
};

struct PngPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  PngColour colour = PngColour::Rgba;
  uint8_t bitDepth = 8;               // 8 or 16 (indexed: 8)
  std::vector<PngPixel> pixels;       // rows top first
  std::vector<uint8_t> palette;       // indexed: R, G, B of each entry
  std::vector<uint8_t> transparency;  // indexed: tRNS, the alpha of the first entries; empty: none
};

inline uint32_t PngCrc(const uint8_t* bytes, std::size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t at = 0; at < count; ++at) {
    crc ^= bytes[at];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

inline void PutPngChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  const std::size_t start = out.size();
  Append(out, type);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, PngCrc(out.data() + start, out.size() - start));
}

// zlib's stream of `raw` in stored blocks of at most 65535 bytes, with its Adler-32.
inline Bytes StoredZlib(const Bytes& raw) {
  Bytes out = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    const bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    PutLe16(out, static_cast<uint32_t>(n));
    PutLe16(out, static_cast<uint32_t>(~n & 0xFFFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
  PutBe32(out, b << 16 | a);
  return out;
}

inline Bytes EncodePngPicture(const PngPicture& picture) {
  if (picture.pixels.size() != std::size_t{picture.width} * picture.height)
    throw std::invalid_argument("EncodePngPicture: the pixels are not width x height");
  const bool wide = picture.bitDepth == 16;
  Bytes raw;
  const auto sample = [&](uint16_t value) {
    raw.push_back(static_cast<uint8_t>(value >> 8));
    if (wide) raw.push_back(static_cast<uint8_t>(value & 0xFF));
  };
  for (uint32_t y = 0; y < picture.height; ++y) {
    raw.push_back(0);  // filter: none
    for (uint32_t x = 0; x < picture.width; ++x) {
      const PngPixel& p = picture.pixels[std::size_t{y} * picture.width + x];
      switch (picture.colour) {
        case PngColour::Grey:
          sample(p.r);
          break;
        case PngColour::GreyAlpha:
          sample(p.r), sample(p.a);
          break;
        case PngColour::Rgb:
          sample(p.r), sample(p.g), sample(p.b);
          break;
        case PngColour::Rgba:
          sample(p.r), sample(p.g), sample(p.b), sample(p.a);
          break;
        case PngColour::Indexed:
          raw.push_back(p.index);
          break;
      }
    }
  }
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBe32(header, picture.width);
  PutBe32(header, picture.height);
  header.insert(header.end(), {picture.bitDepth, static_cast<uint8_t>(picture.colour), 0, 0, 0});
  PutPngChunk(out, "IHDR", header);
  if (picture.colour == PngColour::Indexed) PutPngChunk(out, "PLTE", picture.palette);
  if (!picture.transparency.empty()) PutPngChunk(out, "tRNS", picture.transparency);
  PutPngChunk(out, "IDAT", StoredZlib(raw));
  PutPngChunk(out, "IEND", {});
  return out;
}

}  // namespace harness
