// Conversion of decoded R,G,B(,A) rows to the raw-image layouts. This runs for every picture at
// start-up, so the two common cases (R,G,B,A → B,G,R,A and R,G,B → B,G,R,x) have SIMD row loops on
// x86-64 (AVX2 where the processor has it, else SSSE3), chosen once; everything else is a
// plain scalar loop.
#include "formats/pixel_conversion.h"

#include <sys/mman.h>

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TEXSCENE_X86 1
#endif

namespace formats {

namespace {

// --- Row converters: `count` source pixels at `in` to `out`. ---------------------------------------

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}

// R,G,B,A bytes read little-endian are 0xAABBGGRR; B,G,R,A are 0xAARRGGBB: swap the low and third byte.
inline uint32_t SwapRedBlue(uint32_t v) {
  return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

void RowRgbaToBgraScalar(const uint8_t* in, uint8_t* out, std::size_t count, std::size_t x) {
  for (; x < count; ++x) Store32(out + 4 * x, SwapRedBlue(Load32(in + 4 * x)));
}

void RowRgbToBgrxScalar(const uint8_t* in, uint8_t* out, std::size_t count, std::size_t x) {
  for (; x < count; ++x) {
    const uint8_t* p = in + 3 * x;
    Store32(out + 4 * x, 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
  }
}

using RowConverter = void (*)(const uint8_t* in, uint8_t* out, std::size_t count);

void RowRgbaToBgraPlain(const uint8_t* in, uint8_t* out, std::size_t count) {
  RowRgbaToBgraScalar(in, out, count, 0);
}
void RowRgbToBgrxPlain(const uint8_t* in, uint8_t* out, std::size_t count) {
  RowRgbToBgrxScalar(in, out, count, 0);
}

#ifdef TEXSCENE_X86
// SSSE3: eight R,G,B,A pixels (two 16-byte vectors) per step, red and blue swapped by one byte
// shuffle each.
__attribute__((target("ssse3"))) void RowRgbaToBgraSsse3(const uint8_t* in, uint8_t* out, std::size_t count) {
  const __m128i shuffle = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  std::size_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_shuffle_epi8(a, shuffle));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16), _mm_shuffle_epi8(b, shuffle));
  }
  for (; x + 4 <= count; x += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_shuffle_epi8(a, shuffle));
  }
  RowRgbaToBgraScalar(in, out, count, x);
}

// Four R,G,B pixels (12 of 16 loaded bytes) to four B,G,R,255 pixels with one byte shuffle.
__attribute__((target("ssse3"))) void RowRgbToBgrxSsse3(const uint8_t* in, uint8_t* out, std::size_t count) {
  const __m128i shuffle = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t x = 0;
  // A 16-byte load at pixel x reads up to byte 3x + 15: stay inside the row (its last one may end the
  // buffer).
  for (; x + 6 <= count; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                     _mm_or_si128(_mm_shuffle_epi8(v, shuffle), alpha));
  }
  RowRgbToBgrxScalar(in, out, count, x);
}

// AVX2: sixteen R,G,B,A pixels (two 32-byte vectors) per step, red and blue swapped by one byte shuffle
// each; pixels never straddle the 16-byte lanes.
__attribute__((target("avx2"))) void RowRgbaToBgraAvx2(const uint8_t* in, uint8_t* out, std::size_t count) {
  const __m256i shuffle = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                           2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  std::size_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * x + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_shuffle_epi8(a, shuffle));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x + 32), _mm256_shuffle_epi8(b, shuffle));
  }
  for (; x + 8 <= count; x += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_shuffle_epi8(a, shuffle));
  }
  RowRgbaToBgraScalar(in, out, count, x);
}

// AVX2: eight R,G,B pixels per step: the 12-byte halves go to the two 16-byte lanes (loads at pixel x
// and x + 4), then one in-lane byte shuffle makes eight B,G,R,255 pixels.
__attribute__((target("avx2"))) void RowRgbToBgrxAvx2(const uint8_t* in, uint8_t* out, std::size_t count) {
  const __m256i shuffle = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,  //
                                           2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t x = 0;
  // The upper load at pixel x + 4 reads up to byte 3x + 27: stay inside the row.
  for (; x + 10 <= count; x += 8) {
    const __m128i lowHalf = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
    const __m128i highHalf = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x + 12));
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lowHalf), highHalf, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x),
                        _mm256_or_si256(_mm256_shuffle_epi8(v, shuffle), alpha));
  }
  RowRgbToBgrxScalar(in, out, count, x);
}
#endif

struct RowConverters {
  RowConverter rgbaToBgra = &RowRgbaToBgraPlain;
  RowConverter rgbToBgrx = &RowRgbToBgrxPlain;
};

bool HasSse() {
#ifdef TEXSCENE_X86
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
#else
  return false;
#endif
}

bool HasAvx2() {
#ifdef TEXSCENE_X86
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

RowConverters ConvertersFor(RowLoops loops) {
  RowConverters chosen;
  if (loops == RowLoops::Best)
    loops = HasAvx2() ? RowLoops::Avx2 : HasSse() ? RowLoops::Sse : RowLoops::Plain;
#ifdef TEXSCENE_X86
  if (loops == RowLoops::Sse) {
    chosen.rgbaToBgra = &RowRgbaToBgraSsse3;
    chosen.rgbToBgrx = &RowRgbToBgrxSsse3;
  } else if (loops == RowLoops::Avx2) {
    chosen.rgbaToBgra = &RowRgbaToBgraAvx2;
    chosen.rgbToBgrx = &RowRgbToBgrxAvx2;
  }
#endif
  return chosen;
}

// To 16 bits: keep the top bits of each channel.
template <int GreenBits>
void RowTo16(const uint8_t* in, uint8_t* out, std::size_t count, int channels) {
  constexpr int kRedShift = 5 + GreenBits;
  for (std::size_t x = 0; x < count; ++x) {
    const uint8_t* p = in + static_cast<std::size_t>(channels) * x;
    const auto v =
        static_cast<uint16_t>((p[0] >> 3) << kRedShift | (p[1] >> (8 - GreenBits)) << 5 | p[2] >> 3);
    std::memcpy(out + 2 * x, &v, 2);
  }
}

[[noreturn]] void Refuse(const std::string& reason) {
  throw std::invalid_argument("ConvertPixels: " + reason);
}

int BitsPerPixel(PixelLayout layout) {
  return layout == PixelLayout::BGRA32 || layout == PixelLayout::BGRX32 ? 32 : 16;
}

// Buffers from this size on are mapped, aligned to and advised for 2 MiB huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

PixelBuffer::PixelBuffer(std::size_t size) : size_(size) {
  if (size < kHugePage) {
    bytes_ = new uint8_t[size];
    return;
  }
  // Room to align the start to a huge page; what lies outside the buffer is unmapped again.
  const std::size_t pages = (size + 4095) / 4096 * 4096;
  void* mapping =
      mmap(nullptr, pages + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapping);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapping, aligned - start);
  if (const uintptr_t end = start + pages + kHugePage; end > aligned + pages) {
    munmap(reinterpret_cast<void*>(aligned + pages), end - (aligned + pages));
  }
  bytes_ = reinterpret_cast<uint8_t*>(aligned);
  mapped_ = pages;
#ifdef MADV_HUGEPAGE
  madvise(bytes_, mapped_, MADV_HUGEPAGE);  // advice only: without huge pages it still works
#endif
}

PixelBuffer::~PixelBuffer() {
  Release();
}

void PixelBuffer::Release() {
  if (mapped_ != 0) {
    munmap(bytes_, mapped_);
  } else {
    delete[] bytes_;
  }
  bytes_ = nullptr;
  size_ = mapped_ = 0;
}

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
  const uint64_t rowBytes = (uint64_t{width} * (d.BitsPerPixel / 8) + 3) / 4 * 4;
  if (rowBytes > std::numeric_limits<uint32_t>::max())
    Refuse("rows of " + std::to_string(width) + " pixels are too long");
  d.BytesPerLine = static_cast<uint32_t>(rowBytes);
  return d;
}

bool RowLoopsAvailable(RowLoops loops) {
  switch (loops) {
    case RowLoops::Avx2:
      return HasAvx2();
    case RowLoops::Sse:
      return HasSse();
    case RowLoops::Best:
    case RowLoops::Plain:
      return true;
  }
  return false;
}

namespace {

// The description of `source` in `layout`, once `source` has been checked against what its rows need.
TRawImageDescription CheckedDescription(const SourcePixels& source, PixelLayout layout, RowLoops loops) {
  const TRawImageDescription description = DescribeLayout(layout, source.width, source.height);
  if (!RowLoopsAvailable(loops)) Refuse("the requested row loops are not available on this processor");
  if (source.width == 0 || source.height == 0) return description;
  const uint64_t rowBytesIn = uint64_t{source.width} * (source.hasAlpha ? 4 : 3);
  if (source.rowstride < rowBytesIn)
    Refuse("rowstride " + std::to_string(source.rowstride) + " is shorter than a row");
  const uint64_t bytesIn = uint64_t{source.rowstride} * (source.height - 1) + rowBytesIn;
  if (source.pixels == nullptr || source.size < bytesIn) Refuse("fewer pixel bytes than the image needs");
  if (uint64_t{description.BytesPerLine} * source.height > std::numeric_limits<std::size_t>::max() / 2)
    Refuse("image too large");
  return description;
}

// The rows of a checked `source` into `out` (description.BytesPerLine × height bytes).
void ConvertRows(const SourcePixels& source, PixelLayout layout, const TRawImageDescription& description,
                 uint8_t* out, RowLoops loops) {
  const int channels = source.hasAlpha ? 4 : 3;
  const std::size_t strideOut = description.BytesPerLine;
  const std::size_t rowBytesOut = std::size_t{source.width} * (description.BitsPerPixel / 8);
  const RowConverters converters = ConvertersFor(loops);
  // B,G,R,255 is B,G,R,A with every pixel opaque: both 32-bit layouts take the same rows.
  const RowConverter toBgra = source.hasAlpha ? converters.rgbaToBgra : converters.rgbToBgrx;
  for (uint32_t y = 0; y < source.height; ++y) {
    const uint8_t* in = source.pixels + y * source.rowstride;
    uint8_t* row = out + y * strideOut;
    switch (layout) {
      case PixelLayout::BGRA32:
      case PixelLayout::BGRX32:
        toBgra(in, row, source.width);
        break;
      case PixelLayout::RGB565:
        RowTo16<6>(in, row, source.width, channels);
        break;
      case PixelLayout::RGB555:
        RowTo16<5>(in, row, source.width, channels);
        break;
    }
    std::memset(row + rowBytesOut, 0, strideOut - rowBytesOut);  // the row's padding
  }
}

}  // namespace

ConvertedPixels ConvertPixels(const SourcePixels& source, PixelLayout layout, RowLoops loops) {
  ConvertedPixels result;
  result.description = CheckedDescription(source, layout, loops);
  if (source.width == 0 || source.height == 0) return result;
  result.data = PixelBuffer(std::size_t{result.description.BytesPerLine} * source.height);
  ConvertRows(source, layout, result.description, result.data.data(), loops);
  return result;
}

void ConvertPixelsInto(const SourcePixels& source, PixelLayout layout, uint8_t* out, std::size_t outSize,
                       RowLoops loops) {
  const TRawImageDescription description = CheckedDescription(source, layout, loops);
  if (source.width == 0 || source.height == 0) return;
  if (out == nullptr || outSize / description.BytesPerLine < source.height)
    Refuse("the output holds fewer bytes than the image");
  ConvertRows(source, layout, description, out, loops);
}

}  // namespace formats
