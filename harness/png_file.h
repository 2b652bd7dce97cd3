// PNG files of every colour type and bit depth, written by hand (gdk-pixbuf's saver writes 8-bit RGB and
// RGBA only): grey, grey with alpha, indexed with and without a transparent entry, RGB and RGBA, at 8 and
// 16 bits. The pixel data is deflate's stored blocks: valid, uncompressed. Header-only; needs the byte
// writer only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "harness/byte_writer.h"

namespace harness {

inline uint32_t PngCrc(const uint8_t* bytes, std::size_t count, uint32_t crc = 0xFFFFFFFFu) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  for (std::size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

inline void PutPngChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBe32(out, PngCrc(typed.data(), typed.size()) ^ 0xFFFFFFFFu);
}

// PNG colour types.
enum class PngColour : uint8_t { kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgba = 6 };

struct PngPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  PngColour colour = PngColour::kRgb;
  uint8_t bitDepth = 8;
  std::vector<Bytes> rows;  // each row's samples, packed as PNG stores them (no filter byte)
  Bytes palette;            // indexed: R,G,B a entry
  Bytes transparency;       // tRNS: for indexed, an alpha a palette entry
};

// The file: signature, IHDR, PLTE and tRNS where given, one IDAT of stored deflate blocks, IEND.
inline Bytes PngFile(const PngPicture& picture) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBe32(header, picture.width);
  PutBe32(header, picture.height);
  header.push_back(picture.bitDepth);
  header.push_back(static_cast<uint8_t>(picture.colour));
  header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filtering, no interlace
  PutPngChunk(out, "IHDR", header);
  if (!picture.palette.empty()) PutPngChunk(out, "PLTE", picture.palette);
  if (!picture.transparency.empty()) PutPngChunk(out, "tRNS", picture.transparency);
  Bytes raw;
  for (const Bytes& row : picture.rows) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), row.begin(), row.end());
  }
  Bytes zlib = {0x78, 0x01};
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
    zlib.push_back(at + length >= raw.size() ? 1 : 0);  // the last block
    PutLe16(zlib, static_cast<uint32_t>(length));
    PutLe16(zlib, static_cast<uint32_t>(~length & 0xFFFF));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    if (raw.empty()) break;
  }
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
  PutBe32(zlib, b << 16 | a);
  PutPngChunk(out, "IDAT", zlib);
  PutPngChunk(out, "IEND", {});
  return out;
}

}  // namespace harness
