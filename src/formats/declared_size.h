// The picture sizes a file's header declares, for the formats whose gdk-pixbuf decoders take pixel memory
// without announcing the size first (XPM, ICNS, GIF frames), so that absurd sizes are refused in time.
// Pure functions over bytes, no toolkit types (fuzzed).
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

}  // namespace formats
