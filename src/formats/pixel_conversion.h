// Conversion of decoded pixels (8-bit R,G,B or R,G,B,A rows, as gdk-pixbuf hands them out) to the raw
// image the texture module reads. Pure functions over bytes, no toolkit types: fuzzed and benchmarked
// on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "formats/raw_image.h"

namespace formats {

// Decoded pixels: `height` rows of `width` pixels, 3 bytes (R,G,B) or 4 bytes (R,G,B,A) each, rows
// `rowstride` bytes apart. The last row need only hold its pixels: it may be shorter than `rowstride`.
struct SourcePixels {
  const uint8_t* pixels = nullptr;
  std::size_t size = 0;  // bytes available at `pixels`
  std::size_t rowstride = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool hasAlpha = false;
};

// The raw-image layouts we produce. Each is little-endian: a channel's shift is its bit position in
// the pixel read as one integer.
enum class PixelLayout {
  BGRA32,  // 32 bits: B,G,R,A bytes. Red 8/16, Green 8/8, Blue 8/0, Alpha 8/24, Depth 32.
  BGRX32,  // 32 bits: B,G,R,x bytes (x = 255 from R,G,B sources). Red 8/16, Green 8/8, Blue 8/0, Alpha 0/0,
           // Depth 24.
  RGB565,  // 16 bits. Red 5/11, Green 6/5, Blue 5/0, Alpha 0/0, Depth 16.
  RGB555,  // 16 bits, top bit 0. Red 5/10, Green 5/5, Blue 5/0, Alpha 0/0, Depth 15.
};

// The layout of a decoded picture: B,G,R,A for pictures with alpha and for icons; otherwise the
// display's own layout: depth 16 gives 5-6-5, depth 15 gives 5-5-5, and every other depth (24, 32, and
// the rare 8, 30, ...) gives 32-bit B,G,R,x.
PixelLayout ChooseLayout(bool hasAlpha, bool isIcon, int displayDepth);

// The description of a `width` × `height` image in `layout`: rows 4-byte aligned.
TRawImageDescription DescribeLayout(PixelLayout layout, uint32_t width, uint32_t height);

// The bytes of a converted picture. Made uninitialised: the converter writes every byte, so a
// zero-filled buffer would cost one more pass over the picture's memory. Large buffers are mapped
// with transparent huge pages advised: a picture's worth of fresh 4 KiB pages costs far more in page
// faults than the conversion itself.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  explicit PixelBuffer(std::size_t size);  // throws std::bad_alloc
  ~PixelBuffer();
  PixelBuffer(PixelBuffer&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        mapped_(std::exchange(other.mapped_, 0)) {}
  PixelBuffer& operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      bytes_ = std::exchange(other.bytes_, nullptr);
      size_ = std::exchange(other.size_, 0);
      mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
  }
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](std::size_t at) { return bytes_[at]; }
  const uint8_t& operator[](std::size_t at) const { return bytes_[at]; }

 private:
  void Release();
  uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes of the mapping holding bytes_; 0: bytes_ came from new[]
};

// A converted picture: its description and its bytes.
struct ConvertedPixels {
  TRawImageDescription description;
  PixelBuffer data;
};

// The row loops of the two 32-bit conversions: the fastest the processor runs (Best), or one set by
// name, for tests and benchmarks of each. 16-bit layouts always take the plain loops.
enum class RowLoops { Best, Avx2, Sse, Plain };
bool RowLoopsAvailable(RowLoops loops);  // Sse: up to SSSE3

// Converts `source` to `layout`: rows top first, BytesPerLine a multiple of 4, padding bytes zero.
// Pixels without alpha get alpha 255 in B,G,R,A. Throws std::invalid_argument when `source` is
// inconsistent (rowstride shorter than a row, fewer bytes than the rows need, size overflowing).
ConvertedPixels ConvertPixels(const SourcePixels& source, PixelLayout layout,
                              RowLoops loops = RowLoops::Best);

// The same into `out`, which holds `outSize` bytes: at least the description's BytesPerLine × Height
// (DescribeLayout). Throws std::invalid_argument as above, and when `out` is too small or `loops` are
// not available.
void ConvertPixelsInto(const SourcePixels& source, PixelLayout layout, uint8_t* out, std::size_t outSize,
                       RowLoops loops = RowLoops::Best);

}  // namespace formats
