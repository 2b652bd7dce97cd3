// Fuzzes the conversion of decoded pixels to the raw image. The first bytes give the shape (width,
// height, row padding or shortfall, alpha, target layout, bytes held back); the rest are the pixels,
// copied into a buffer of exactly the stated size so that any read past it is caught. Every converted
// pixel is checked against a plain per-pixel reference, padding bytes against zero.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "formats/pixel_conversion.h"
#include "fuzz_support.h"

using namespace formats;  // the code under test

namespace {

constexpr PixelLayout kLayouts[] = {PixelLayout::Bgra32, PixelLayout::Bgrx32, PixelLayout::Rgb565,
                                    PixelLayout::Rgb555};

// The expected bytes of one pixel (R, G, B, A) in `layout`.
void Reference(PixelLayout layout, const uint8_t* rgba, uint8_t* out) {
  const uint8_t r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
  switch (layout) {
    case PixelLayout::Bgra32:
    case PixelLayout::Bgrx32:
      out[0] = b, out[1] = g, out[2] = r, out[3] = a;
      return;
    case PixelLayout::Rgb565: {
      const unsigned v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
      out[0] = v & 0xFF, out[1] = v >> 8;
      return;
    }
    case PixelLayout::Rgb555: {
      const unsigned v = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
      out[0] = v & 0xFF, out[1] = v >> 8;
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const uint32_t width = input.U16() % 1100;  // rows long and short, odd and even
  const uint32_t height = input.Byte() % 40;
  const uint8_t flags = input.Byte();
  const bool hasAlpha = flags & 1;
  const PixelLayout layout = kLayouts[(flags >> 1) & 3];
  const bool shortStride = flags & 8;
  const uint32_t strideDelta = input.Byte() % 17;
  const uint32_t heldBack = input.Byte() % 4;

  const std::size_t channels = hasAlpha ? 4 : 3;
  const std::size_t rowBytes = std::size_t{width} * channels;
  SourcePixels source;
  source.width = width;
  source.height = height;
  source.hasAlpha = hasAlpha;
  source.rowstride = shortStride ? (rowBytes >= strideDelta ? rowBytes - strideDelta : 0) : rowBytes + strideDelta;
  // The last row need only hold its pixels; `heldBack` bytes fewer makes the buffer too short.
  const std::size_t needed = height == 0 || width == 0 ? 0 : source.rowstride * (height - 1) + rowBytes;
  const std::size_t available = needed >= heldBack ? needed - heldBack : 0;
  std::vector<uint8_t> pixels(available);
  for (std::size_t i = 0; i < available; ++i) {
    pixels[i] = input.RestSize() > 0 ? input.Rest()[i % input.RestSize()] ^ static_cast<uint8_t>(i / 251) : 0;
  }
  source.pixels = pixels.empty() ? nullptr : pixels.data();
  source.size = available;

  const bool consistent =
      width == 0 || height == 0 || (source.rowstride >= rowBytes && heldBack == 0 && source.pixels != nullptr);
  ConvertedPixels converted;
  try {
    converted = ConvertPixels(source, layout);
  } catch (const std::invalid_argument&) {
    FUZZ_CHECK(!consistent);
    return 0;
  }
  FUZZ_CHECK(consistent);

  const TRawImageDescription& d = converted.description;
  const TRawImageDescription expected = DescribeLayout(layout, width, height);
  FUZZ_CHECK(d.Width == expected.Width && d.Height == expected.Height && d.Depth == expected.Depth &&
             d.BitsPerPixel == expected.BitsPerPixel && d.BytesPerLine == expected.BytesPerLine);
  FUZZ_CHECK(std::memcmp(&d.RedPrec, &expected.RedPrec, 8) == 0);  // the eight channel bytes
  const std::size_t bytesPerPixel = d.BitsPerPixel / 8;
  FUZZ_CHECK(d.Width == width && d.Height == height && d.BytesPerLine % 4 == 0);
  FUZZ_CHECK(d.BytesPerLine >= width * bytesPerPixel && d.BytesPerLine < width * bytesPerPixel + 4);
  if (width == 0 || height == 0) return 0;
  FUZZ_CHECK(converted.data.size() == std::size_t{d.BytesPerLine} * height);

  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = pixels.data() + y * source.rowstride;
    const uint8_t* out = converted.data.data() + std::size_t{y} * d.BytesPerLine;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = in + x * channels;
      const uint8_t rgba[4] = {p[0], p[1], p[2], hasAlpha ? p[3] : uint8_t{255}};
      uint8_t want[4];
      Reference(layout, rgba, want);
      FUZZ_CHECK(std::memcmp(out + x * bytesPerPixel, want, bytesPerPixel) == 0);
    }
    for (std::size_t pad = width * bytesPerPixel; pad < d.BytesPerLine; ++pad) FUZZ_CHECK(out[pad] == 0);
  }
  return 0;
}
