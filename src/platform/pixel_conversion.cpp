// Conversion of decoded R,G,B(,A) rows to the raw-image layouts. This runs for every picture at
// start-up, so the two common cases (R,G,B,A → B,G,R,A and R,G,B → B,G,R,x) have SIMD row loops on
// x86-64; everything else is a plain scalar loop.
#include "platform/pixel_conversion.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TEXSCENE_X86 1
#endif

namespace {

// --- Row converters: `count` source pixels at `in` to `out`. ---------------------------------------

inline uint32_t Load32(const uint8_t* p) {
  // Row pointers carry no alignment promise, and a copy of four bytes is valid at any address
  // where a cast to uint32_t* would not be.
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}

// R,G,B,A bytes read little-endian are 0xAABBGGRR; B,G,R,A are 0xAARRGGBB: swap the low and third byte.
inline uint32_t SwapRedBlue(uint32_t v) {
  // The bytes 10 20 30 FF (hex) load as 0xFF302010: the mask keeps 0xFF002000, blue 30 drops to
  // the low byte and red 10 rises to the third, giving 0xFF102030, stored as 30 20 10 FF.
  return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

void RowRgbaToBgra(const uint8_t* in, uint8_t* out, std::size_t count) {
  std::size_t x = 0;
#ifdef TEXSCENE_X86
  const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  // Each pass reads and writes 16 bytes, so it needs four whole pixels left. For a row of 7 it
  // runs once and leaves x at 4 for the scalar loop, which also does whole rows where SIMD is not
  // built in.
  for (; x + 4 <= count; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
    const __m128i swapped = _mm_or_si128(
        _mm_and_si128(v, greenAlpha),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low), _mm_slli_epi32(_mm_and_si128(v, low), 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), swapped);
  }
#endif
  for (; x < count; ++x) Store32(out + 4 * x, SwapRedBlue(Load32(in + 4 * x)));
}

// Starts at pixel `x` rather than 0 so that the SIMD loop can hand over the rest of its row.
void RowRgbToBgrxScalar(const uint8_t* in, uint8_t* out, std::size_t count, std::size_t x) {
  for (; x < count; ++x) {
    const uint8_t* p = in + 3 * x;
    Store32(out + 4 * x, 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
  }
}

#ifdef TEXSCENE_X86
// Four R,G,B pixels (12 of 16 loaded bytes) to four B,G,R,255 pixels with one byte shuffle.
__attribute__((target("ssse3"))) void RowRgbToBgrxSsse3(const uint8_t* in, uint8_t* out, std::size_t count) {
  // Output byte 0 takes source byte 2 (blue), byte 1 green, byte 2 red. An index of -1 yields
  // zero, which the OR with `alpha` turns into 255.
  const __m128i shuffle = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t x = 0;
  // A 16-byte load at pixel x reads up to byte 3x + 15: stay inside the row (its last one may end the
  // buffer).
  for (; x + 6 <= count; x += 4) {
    // Six pixels left means at least 18 readable bytes; five would give 15, one short of the load.
    // Only 12 bytes are used, hence the step of four: a row of 8 takes one pass and leaves four
    // pixels to the scalar loop.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                     _mm_or_si128(_mm_shuffle_epi8(v, shuffle), alpha));
  }
  RowRgbToBgrxScalar(in, out, count, x);
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// The CPU is asked first because the SSSE3 loop is compiled for that instruction set whatever the
// build's baseline, and would be an illegal instruction on a processor without it.
void RowRgbToBgrx(const uint8_t* in, uint8_t* out, std::size_t count) {
#ifdef TEXSCENE_X86
  if (HasSsse3()) {
    RowRgbToBgrxSsse3(in, out, count);
    return;
  }
#endif
  RowRgbToBgrxScalar(in, out, count, 0);
}

// To 16 bits: keep the top bits of each channel.
template <int GreenBits>
void RowTo16(const uint8_t* in, uint8_t* out, std::size_t count, int channels) {
  // Red sits above green and five bits of blue: shift 11 for RGB565, 10 for RGB555. DescribeLayout
  // states the same shifts, so the two must change together.
  constexpr int kRedShift = 5 + GreenBits;
  for (std::size_t x = 0; x < count; ++x) {
    // `channels` only sets the step between pixels; an alpha byte is skipped. R,G,B 200,100,50
    // becomes 25,25,6 in RGB565, packed as 0xCB26, and 25,12,6 in RGB555, packed as 0x6586.
    const uint8_t* p = in + static_cast<std::size_t>(channels) * x;
    const auto v =
        static_cast<uint16_t>((p[0] >> 3) << kRedShift | (p[1] >> (8 - GreenBits)) << 5 | p[2] >> 3);
    std::memcpy(out + 2 * x, &v, 2);
  }
}

void RowToBgra(const uint8_t* in, uint8_t* out, std::size_t count, bool hasAlpha) {
  if (hasAlpha) {
    RowRgbaToBgra(in, out, count);
  } else {
    RowRgbToBgrx(in, out, count);  // B,G,R,255 is B,G,R,A with every pixel opaque
  }
}

[[noreturn]] void Refuse(const std::string& reason) {
  throw std::invalid_argument("ConvertPixels: " + reason);
}

int BitsPerPixel(PixelLayout layout) {
  return layout == PixelLayout::BGRA32 || layout == PixelLayout::BGRX32 ? 32 : 16;
}

}  // namespace

// Alpha or an icon outranks the display depth, since the 16-bit layouts have no room for alpha.
// Depths other than 15 and 16 fall back to 32-bit pixels.
PixelLayout ChooseLayout(bool hasAlpha, bool isIcon, int displayDepth) {
  if (hasAlpha || isIcon) return PixelLayout::BGRA32;
  switch (displayDepth) {
    case 16:
      return PixelLayout::RGB565;
    case 15:
      return PixelLayout::RGB555;
    default:
      return PixelLayout::BGRX32;
  }
}

TRawImageDescription DescribeLayout(PixelLayout layout, uint32_t width, uint32_t height) {
  TRawImageDescription d;
  d.Width = width;
  d.Height = height;
  d.BitsPerPixel = static_cast<uint8_t>(BitsPerPixel(layout));
  switch (layout) {
    case PixelLayout::BGRA32:
    case PixelLayout::BGRX32:
      // Both layouts take 32 bits a pixel; a depth of 24 says that the fourth byte carries no
      // alpha.
      d.Depth = layout == PixelLayout::BGRA32 ? 32 : 24;
      d.RedPrec = 8, d.RedShift = 16;
      d.GreenPrec = 8, d.GreenShift = 8;
      d.BluePrec = 8, d.BlueShift = 0;
      if (layout == PixelLayout::BGRA32) d.AlphaPrec = 8, d.AlphaShift = 24;
      break;
    case PixelLayout::RGB565:
      d.Depth = 16;
      d.RedPrec = 5, d.RedShift = 11;
      d.GreenPrec = 6, d.GreenShift = 5;
      d.BluePrec = 5, d.BlueShift = 0;
      break;
    case PixelLayout::RGB555:
      d.Depth = 15;
      d.RedPrec = 5, d.RedShift = 10;
      d.GreenPrec = 5, d.GreenShift = 5;
      d.BluePrec = 5, d.BlueShift = 0;
      break;
  }
  // Rounds up to a multiple of 4: three 16-bit pixels are 6 bytes, (6 + 3) / 4 * 4 = 8. The sum is
  // made in 64 bits so that a huge width reaches the check below instead of wrapping.
  const uint64_t rowBytes = (uint64_t{width} * (d.BitsPerPixel / 8) + 3) / 4 * 4;
  if (rowBytes > std::numeric_limits<uint32_t>::max())
    Refuse("rows of " + std::to_string(width) + " pixels are too long");
  d.BytesPerLine = static_cast<uint32_t>(rowBytes);
  return d;
}

ConvertedPixels ConvertPixels(const SourcePixels& source, PixelLayout layout) {
  ConvertedPixels result;
  result.description = DescribeLayout(layout, source.width, source.height);
  // An empty image returns its description before the source is checked, so its pixel pointer may
  // be null.
  if (source.width == 0 || source.height == 0) return result;

  const int channels = source.hasAlpha ? 4 : 3;
  const uint64_t rowBytesIn = uint64_t{source.width} * channels;
  if (source.rowstride < rowBytesIn)
    Refuse("rowstride " + std::to_string(source.rowstride) + " is shorter than a row");
  // The last row counts without its padding, as gdk-pixbuf's byte length does: a 3 × 2 R,G,B image
  // with a rowstride of 12 needs 12 + 9 = 21 bytes, not 24.
  const uint64_t bytesIn = uint64_t{source.rowstride} * (source.height - 1) + rowBytesIn;
  if (source.pixels == nullptr || source.size < bytesIn) Refuse("fewer pixel bytes than the image needs");

  const uint64_t bytesOut = uint64_t{result.description.BytesPerLine} * source.height;
  // Matters where size_t is 32 bits: the 64-bit product is tested before the cast below could cut
  // it short.
  if (bytesOut > std::numeric_limits<std::size_t>::max() / 2) Refuse("image too large");
  result.data.resize(static_cast<std::size_t>(bytesOut));

  const std::size_t strideOut = result.description.BytesPerLine;
  for (uint32_t y = 0; y < source.height; ++y) {
    // Source and output rows have separate strides, and the converters write pixels only, leaving
    // the padding at the end of an output row as resize made it.
    const uint8_t* in = source.pixels + y * source.rowstride;
    uint8_t* out = result.data.data() + y * strideOut;
    switch (layout) {
      case PixelLayout::BGRA32:
      case PixelLayout::BGRX32:
        RowToBgra(in, out, source.width, source.hasAlpha);
        break;
      case PixelLayout::RGB565:
        RowTo16<6>(in, out, source.width, channels);
        break;
      case PixelLayout::RGB555:
        RowTo16<5>(in, out, source.width, channels);
        break;
    }
  }
  return result;
}
