// The picture sizes a file's header declares, read before any decoder sees the file, so that absurd sizes
// are refused in time: some decoders take pixel memory without announcing the size first (gdk-pixbuf's
// XPM, ICNS, GIF frames), and a decoder in another process (glycin's) takes it before the announced size
// can be refused. Pure functions over bytes, no toolkit types (fuzzed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace formats {

struct DeclaredSize {
  int64_t width = 0;
  int64_t height = 0;
};

// XPM: the width and height of the values string, the first string of the array. Empty when not found.
std::vector<DeclaredSize> XpmDeclaredSizes(const uint8_t* data, std::size_t size);

// ICNS: the IHDR size of each PNG element. Elements of other kinds have fixed sizes and are skipped.
std::vector<DeclaredSize> IcnsDeclaredSizes(const uint8_t* data, std::size_t size);

// GIF: the logical screen's size, then each frame's, up to the end or the first block cut short.
std::vector<DeclaredSize> GifDeclaredSizes(const uint8_t* data, std::size_t size);

// PNG: the IHDR's width and height. Empty when the stream does not begin with a PNG signature and IHDR.
std::vector<DeclaredSize> PngDeclaredSizes(const uint8_t* data, std::size_t size);

// JPEG: the size in each frame header (SOF0 to SOF15) before the first scan.
std::vector<DeclaredSize> JpegDeclaredSizes(const uint8_t* data, std::size_t size);

// BMP: the size in the bitmap header after the "BM" file header (a height below 0 means top-down rows).
std::vector<DeclaredSize> BmpDeclaredSizes(const uint8_t* data, std::size_t size);

// ICO and CUR: each image's own header (a PNG's IHDR; a bitmap's header, whose height counts the mask's
// rows too), for the images inside the file.
std::vector<DeclaredSize> IconDeclaredSizes(const uint8_t* data, std::size_t size);

// PBM, PGM, PPM ("P1" to "P6"): the header's width and height, past blanks and comments.
std::vector<DeclaredSize> PnmDeclaredSizes(const uint8_t* data, std::size_t size);

// TIFF (either byte order): ImageWidth and ImageLength of each image file directory in the chain.
std::vector<DeclaredSize> TiffDeclaredSizes(const uint8_t* data, std::size_t size);

}  // namespace formats
