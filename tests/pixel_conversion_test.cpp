// The conversion of decoded rows to the raw image: the 16-bit layouts of 15- and 16-bit displays, the
// choice of layout, the 32-bit rows against the per-pixel formula, and inconsistent sources.
#include "formats/pixel_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace formats {
namespace {

// A 3 × 2 R,G,B picture exactly as gdk-pixbuf lays it out: rows 12 bytes apart, the last one only 9.
const uint8_t kRgb3x2[] = {255, 0,   0,   0, 255, 0,   0, 0, 255, 0xAA, 0xAA, 0xAA,  //
                           255, 255, 255, 8, 4,   248, 0, 0, 0};
// Its size is 21 bytes, 12 for the first row and 9 for the last. The refusal test copies it and
// spoils one field at a time.
const SourcePixels kSource3x2{kRgb3x2, sizeof kRgb3x2, 12, 3, 2, false};

// Puts a pixel together low byte first, whatever the host's byte order: bytes 0x00, 0xF8 read as
// 0xF800.
uint16_t Pixel16(const ConvertedPixels& out, int x, int y) {
  return static_cast<uint16_t>(out.data[y * out.description.BytesPerLine + 2 * x] |
                               out.data[y * out.description.BytesPerLine + 2 * x + 1] << 8);
}

TEST(PixelConversion, Depth16GivesPacked565) {
  const ConvertedPixels out = ConvertPixels(kSource3x2, ChooseLayout(false, false, 16));
  const TRawImageDescription& d = out.description;
  EXPECT_EQ(d.BitsPerPixel, 16);
  EXPECT_EQ(d.Depth, 16);
  // Pairs of width and shift: red 5 bits at 11, green 6 at 5, blue 5 at 0, no alpha. The extra
  // parentheses keep the commas from splitting the macro's arguments.
  EXPECT_EQ((std::array{d.RedPrec, d.RedShift, d.GreenPrec, d.GreenShift, d.BluePrec, d.BlueShift,
                        d.AlphaPrec, d.AlphaShift}),
            (std::array<uint8_t, 8>{5, 11, 6, 5, 5, 0, 0, 0}));
  EXPECT_EQ(d.BytesPerLine, 8u);  // 6 bytes of pixels, padded to 4
  // Two rows of 8 bytes. A wrong size has to end the test here, since the reads below index into
  // the data.
  ASSERT_EQ(out.data.size(), 16u);
  EXPECT_EQ(Pixel16(out, 0, 0), 0xF800);
  EXPECT_EQ(Pixel16(out, 1, 0), 0x07E0);
  EXPECT_EQ(Pixel16(out, 2, 0), 0x001F);
  EXPECT_EQ(Pixel16(out, 0, 1), 0xFFFF);
  // The source pixel is 8, 4, 248, and the top bits are kept: 8 >> 3 = 1, 4 >> 2 = 1, 248 >> 3 =
  // 31. Scaling 248 by 31/255 and rounding would give 30.
  EXPECT_EQ(Pixel16(out, 1, 1), (1 << 11) | (1 << 5) | 31);
  // The source's own row padding is 0xAA, so padding copied along with the pixels would show here.
  EXPECT_EQ(out.data[6], 0);  // padding
  EXPECT_EQ(out.data[7], 0);
}

TEST(PixelConversion, Depth15GivesPacked555) {
  const ConvertedPixels out = ConvertPixels(kSource3x2, ChooseLayout(false, false, 15));
  EXPECT_EQ(out.description.BitsPerPixel, 16);
  EXPECT_EQ(out.description.Depth, 15);
  EXPECT_EQ(out.description.RedShift, 10);
  EXPECT_EQ(out.description.GreenPrec, 5);
  EXPECT_EQ(Pixel16(out, 0, 0), 0x7C00);
  EXPECT_EQ(Pixel16(out, 1, 0), 0x03E0);
  // White leaves bit 15 clear, as three 5-bit channels fill only bits 0 to 14.
  EXPECT_EQ(Pixel16(out, 0, 1), 0x7FFF);
}

TEST(PixelConversion, LayoutByAlphaIconAndDepth) {
  struct Case {
    bool hasAlpha, isIcon;
    int depth;
    PixelLayout layout;
  };
  // Alpha or an icon outweighs depth 16; without either, only 15 and 16 give a 16-bit layout, and
  // even depth 8 gets 32-bit rows.
  for (const Case& c :
       {Case{true, false, 16, PixelLayout::Bgra32}, Case{false, true, 16, PixelLayout::Bgra32},
        Case{false, false, 24, PixelLayout::Bgrx32}, Case{false, false, 32, PixelLayout::Bgrx32},
        Case{false, false, 8, PixelLayout::Bgrx32}, Case{false, false, 16, PixelLayout::Rgb565},
        Case{false, false, 15, PixelLayout::Rgb555}}) {
    EXPECT_EQ(ChooseLayout(c.hasAlpha, c.isIcon, c.depth), c.layout)
        << c.hasAlpha << c.isIcon << " " << c.depth;
  }
}

// The 32-bit rows against the per-pixel formula, on rows of several widths, and a last row that ends
// the buffer exactly (AddressSanitizer builds catch any read past it).
TEST(PixelConversion, WideRowsMatchThePerPixelFormula) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(7);
  for (const bool alpha : {false, true}) {
    for (const uint32_t width : {1u, 5u, 6u, 7u, 9u, 10u, 25u, 37u, 64u}) {
      const int channels = alpha ? 4 : 3;
      const uint32_t height = 3;
      // Rounded up to 4, plus 8 bytes of gap: 5 RGB pixels take 15 bytes, so rows start 24 apart.
      const std::size_t rowstride = (width * channels + 3) / 4 * 4 + 8;
      std::vector<uint8_t> bytes(rowstride * (height - 1) + width * channels);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
      const ConvertedPixels out = ConvertPixels({bytes.data(), bytes.size(), rowstride, width, height, alpha},
                                                alpha ? PixelLayout::Bgra32 : PixelLayout::Bgrx32);
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t* in = &bytes[y * rowstride + x * channels];
          const uint8_t* got = &out.data[y * out.description.BytesPerLine + 4 * x];
          // Red and blue swap places, and a source without alpha gets 255. A plain 255 would make
          // the conditional an int, which the braces reject as narrowing.
          const uint8_t want[4] = {in[2], in[1], in[0], alpha ? in[3] : uint8_t{255}};
          ASSERT_EQ(std::memcmp(got, want, 4), 0)
              << "width " << width << " alpha " << alpha << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(PixelConversion, InconsistentSourceIsRefused) {
  SourcePixels shortStride = kSource3x2;
  // One byte less than the 9 that three RGB pixels need.
  shortStride.rowstride = 8;
  EXPECT_THROW(ConvertPixels(shortStride, PixelLayout::Bgrx32), std::invalid_argument);
  SourcePixels tooFewBytes = kSource3x2;
  // One byte short of the 21 needed.
  tooFewBytes.size = 20;
  EXPECT_THROW(ConvertPixels(tooFewBytes, PixelLayout::Bgrx32), std::invalid_argument);
  SourcePixels noPixels = kSource3x2;
  noPixels.pixels = nullptr;
  EXPECT_THROW(ConvertPixels(noPixels, PixelLayout::Bgrx32), std::invalid_argument);
}

}  // namespace
}  // namespace formats
