// The raw image the conversion makes, as the texture module's table hands it to GL: each layout's
// pixels read back through the description (channels of the pixel read as a little-endian integer, as
// the raw image defines them) and through the GL format of the row the table finds (GL_UNSIGNED_BYTE
// components in memory order) give the decoded colours, on whatever CPU this runs. Pure bytes: the
// big-endian stage of ./test runs it under emulation too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/pixel_conversion.h"
#include "oglTextur.h"

using namespace platform::gl;

namespace {

using formats::ConvertedPixels;
using formats::ConvertPixels;
using formats::PixelLayout;
using formats::SourcePixels;

struct Colour {
  int r, g, b, a;
  bool operator==(const Colour&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Colour& c) {
  return out << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// Primaries, and colours whose four channels all differ, so that a swap of any two channels shows.
const std::vector<Colour> kColours = {{0xFF, 0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00, 0x80},
                                      {0x00, 0x00, 0xFF, 0x40}, {0x12, 0x56, 0x9A, 0xDE},
                                      {0xF8, 0x84, 0x08, 0x01}, {0x80, 0x40, 0x20, 0x10}};

// One row of the colours, R,G,B(,A) as the decoder hands them out.
std::vector<uint8_t> DecodedRow(bool alpha) {
  std::vector<uint8_t> row;
  for (const Colour& c : kColours) {
    row.insert(row.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b)});
    if (alpha) row.push_back(static_cast<uint8_t>(c.a));
  }
  return row;
}

ConvertedPixels Convert(const std::vector<uint8_t>& row, bool alpha, PixelLayout layout) {
  const auto width = static_cast<uint32_t>(kColours.size());
  const SourcePixels source{row.data(), row.size(), row.size(), width, 1, alpha};
  return ConvertPixels(source, layout);
}

// The pixel at `x` as the raw image's description reads it: its bytes as a little-endian integer, each
// channel `prec` bits from `shift` (a channel of no bits reads as opaque).
Colour ByDescription(const ConvertedPixels& image, uint32_t x) {
  const TRawImageDescription& d = image.description;
  const std::size_t bytes = d.BitsPerPixel / 8;
  uint32_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value |= uint32_t{image.data[x * bytes + i]} << (8 * i);
  const auto channel = [&](uint8_t prec, uint8_t shift, int whenAbsent) {
    return prec == 0 ? whenAbsent : static_cast<int>((value >> shift) & ((1u << prec) - 1));
  };
  return {channel(d.RedPrec, d.RedShift, 0), channel(d.GreenPrec, d.GreenShift, 0),
          channel(d.BluePrec, d.BlueShift, 0), channel(d.AlphaPrec, d.AlphaShift, 255)};
}

// The pixel at `x` as GL reads it with `format` (GL_UNSIGNED_BYTE: one byte a component, in the
// format's order in memory); a format without alpha reads as opaque.
Colour ByGlFormat(const ConvertedPixels& image, uint32_t x, const TGLTextureFormat& format) {
  EXPECT_EQ(format.PixelType, GL_UNSIGNED_BYTE);
  const uint8_t* p = &image.data[x * (image.description.BitsPerPixel / 8)];
  const bool opaque = format.InternalFormat == GL_RGB8;
  switch (format.PixelFormat) {
    case GL_BGRA:
      return {p[2], p[1], p[0], opaque ? 255 : p[3]};
    case GL_RGBA:
      return {p[0], p[1], p[2], opaque ? 255 : p[3]};
    case GL_BGR:
      return {p[2], p[1], p[0], 255};
    default:
      ADD_FAILURE() << "no reading of GL pixel format " << format.PixelFormat;
      return {};
  }
}

// The decoded colour with each channel cut to the layout's precision.
Colour Expected(const Colour& c, const TRawImageDescription& d, bool alpha) {
  return {c.r >> (8 - d.RedPrec), c.g >> (8 - d.GreenPrec), c.b >> (8 - d.BluePrec),
          d.AlphaPrec == 0 || !alpha ? 255 : c.a >> (8 - d.AlphaPrec)};
}

struct LayoutCase {
  const char* name;
  PixelLayout layout;
  bool alpha;
  int tableRow;  // the row the table gives the description (0: none, the message box)
};
const LayoutCase kLayouts[] = {
    {"Bgra32 from R,G,B,A", PixelLayout::Bgra32, true, 1},
    {"Bgra32 from R,G,B (an icon)", PixelLayout::Bgra32, false, 1},
    {"Bgrx32 from R,G,B", PixelLayout::Bgrx32, false, 4},
    {"Rgb565 from R,G,B", PixelLayout::Rgb565, false, 0},
    {"Rgb555 from R,G,B", PixelLayout::Rgb555, false, 0},
};

TEST(TextureFormats, EveryLayoutReadsBackThroughItsDescription) {
  for (const LayoutCase& c : kLayouts) {
    const ConvertedPixels image = Convert(DecodedRow(c.alpha), c.alpha, c.layout);
    for (uint32_t x = 0; x < kColours.size(); ++x) {
      EXPECT_EQ(ByDescription(image, x), Expected(kColours[x], image.description, c.alpha))
          << c.name << ", pixel " << x;
    }
  }
}

TEST(TextureFormats, TheTablesRowHandsGlTheDecodedColours) {
  for (const LayoutCase& c : kLayouts) {
    const ConvertedPixels image = Convert(DecodedRow(c.alpha), c.alpha, c.layout);
    const int row = TextureFormatRow(image.description);
    ASSERT_EQ(row, c.tableRow) << c.name;
    if (row == 0) continue;
    const TGLTextureFormat format = TextureFormats[row - 1].Format;  // a copy: the table is packed
    for (uint32_t x = 0; x < kColours.size(); ++x) {
      const Colour& want = kColours[x];
      EXPECT_EQ(ByGlFormat(image, x, format), (Colour{want.r, want.g, want.b, c.alpha ? want.a : 255}))
          << c.name << ", pixel " << x;
    }
  }
}

}  // namespace
