// Conversion of decoded R,G,B(,A) rows to the raw-image layouts: one plain loop a row for each pair
// of source and layout.
#include "formats/pixel_conversion.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "formats/bytes.h"

namespace formats {
namespace {

// Row converters: `count` source pixels at `in` to `out`. The raw image's layouts are bytes in memory,
// the same on every CPU: each byte is written on its own, never a whole word in the machine's order.
void RowRgbaToBgra(const uint8_t* in, uint8_t* out, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x) {
    const uint8_t* p = in + 4 * x;
    uint8_t* q = out + 4 * x;
    q[0] = p[2];
    q[1] = p[1];
    q[2] = p[0];
    q[3] = p[3];
  }
}

void RowRgbToBgrx(const uint8_t* in, uint8_t* out, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x) {
    const uint8_t* p = in + 3 * x;
    uint8_t* q = out + 4 * x;
    q[0] = p[2];
    q[1] = p[1];
    q[2] = p[0];
    q[3] = 255;
  }
}

// To 16 bits: keep the top bits of each channel; the pixel is a little-endian 16-bit integer.
template <int GreenBits>
void RowTo16(const uint8_t* in, uint8_t* out, std::size_t count, int channels) {
  constexpr int kRedShift = 5 + GreenBits;
  for (std::size_t x = 0; x < count; ++x) {
    const uint8_t* p = in + static_cast<std::size_t>(channels) * x;
    const uint32_t v = uint32_t{p[0]} >> 3 << kRedShift | uint32_t{p[1]} >> (8 - GreenBits) << 5 | p[2] >> 3;
    PutLe16(out + 2 * x, v);
  }
}

[[noreturn]] void Reject(const std::string& reason) {
  throw std::invalid_argument("ConvertPixels: " + reason);
}

// Each layout's depth, bits per pixel and channels (precision, shift), in PixelLayout's order.
constexpr TRawImageDescription kLayouts[] = {
    {0, 0, 32, 32, 8, 16, 8, 8, 8, 0, 8, 24, 0},  // Bgra32
    {0, 0, 24, 32, 8, 16, 8, 8, 8, 0, 0, 0, 0},   // Bgrx32
    {0, 0, 16, 16, 5, 11, 6, 5, 5, 0, 0, 0, 0},   // Rgb565
    {0, 0, 15, 16, 5, 10, 5, 5, 5, 0, 0, 0, 0},   // Rgb555
};

// The description of `source` in `layout`, once `source` has been checked against what its rows need.
TRawImageDescription CheckedDescription(const SourcePixels& source, PixelLayout layout) {
  const TRawImageDescription description = DescribeLayout(layout, source.width, source.height);
  if (source.width == 0 || source.height == 0) return description;
  const uint64_t rowBytesIn = uint64_t{source.width} * (source.hasAlpha ? 4 : 3);
  if (source.rowstride < rowBytesIn)
    Reject("rowstride " + std::to_string(source.rowstride) + " is shorter than a row");
  const uint64_t bytesIn = uint64_t{source.rowstride} * (source.height - 1) + rowBytesIn;
  if (source.pixels == nullptr || source.size < bytesIn) Reject("fewer pixel bytes than the image needs");
  if (uint64_t{description.BytesPerLine} * source.height > std::numeric_limits<std::size_t>::max() / 2)
    Reject("image too large");
  return description;
}

// The rows of a checked `source` into `out` (description.BytesPerLine × height bytes).
void ConvertRows(const SourcePixels& source, PixelLayout layout, const TRawImageDescription& description,
                 uint8_t* out) {
  const int channels = source.hasAlpha ? 4 : 3;
  const std::size_t strideOut = description.BytesPerLine;
  const std::size_t rowBytesOut = std::size_t{source.width} * (description.BitsPerPixel / 8);
  for (uint32_t y = 0; y < source.height; ++y) {
    const uint8_t* in = source.pixels + y * source.rowstride;
    uint8_t* row = out + y * strideOut;
    switch (layout) {
      case PixelLayout::Bgra32:
      case PixelLayout::Bgrx32:
        // B,G,R,255 is B,G,R,A with every pixel opaque: both 32-bit layouts take the same rows.
        if (source.hasAlpha) {
          RowRgbaToBgra(in, row, source.width);
        } else {
          RowRgbToBgrx(in, row, source.width);
        }
        break;
      case PixelLayout::Rgb565:
        RowTo16<6>(in, row, source.width, channels);
        break;
      case PixelLayout::Rgb555:
        RowTo16<5>(in, row, source.width, channels);
        break;
    }
    std::memset(row + rowBytesOut, 0, strideOut - rowBytesOut);  // the row's padding
  }
}

}  // namespace

PixelLayout ChooseLayout(bool hasAlpha, bool isIcon, int displayDepth) {
  if (hasAlpha || isIcon) return PixelLayout::Bgra32;
  return displayDepth == 16   ? PixelLayout::Rgb565
         : displayDepth == 15 ? PixelLayout::Rgb555
                              : PixelLayout::Bgrx32;
}

TRawImageDescription DescribeLayout(PixelLayout layout, uint32_t width, uint32_t height) {
  TRawImageDescription d = kLayouts[static_cast<int>(layout)];
  d.Width = width;
  d.Height = height;
  const uint64_t rowBytes = (uint64_t{width} * (d.BitsPerPixel / 8) + 3) / 4 * 4;
  if (rowBytes > std::numeric_limits<uint32_t>::max())
    Reject("rows of " + std::to_string(width) + " pixels are too long");
  d.BytesPerLine = static_cast<uint32_t>(rowBytes);
  return d;
}

ConvertedPixels ConvertPixels(const SourcePixels& source, PixelLayout layout) {
  ConvertedPixels result;
  result.description = CheckedDescription(source, layout);
  if (source.width == 0 || source.height == 0) return result;
  result.data.resize(std::size_t{result.description.BytesPerLine} * source.height);
  ConvertRows(source, layout, result.description, result.data.data());
  return result;
}

void ConvertPixelsInto(const SourcePixels& source, PixelLayout layout, uint8_t* out, std::size_t outSize) {
  const TRawImageDescription description = CheckedDescription(source, layout);
  if (source.width == 0 || source.height == 0) return;
  if (out == nullptr || outSize / description.BytesPerLine < source.height)
    Reject("the output holds fewer bytes than the image");
  ConvertRows(source, layout, description, out);
}

}  // namespace formats
