// Windows icon and cursor files (.ico, .cur): the directory read from the file's bytes with every count,
// offset and size checked against the file, the choice of the image to show, and the one-image icon
// that hands a bitmap entry to an icon decoder. Pure functions over bytes, no toolkit types (fuzzed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace formats {

// Bytes that are not a usable icon directory.
class IconFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct IconEntry {
  uint32_t width = 0;   // 1..256 (the directory's byte 0 stands for 256)
  uint32_t height = 0;  // 1..256
  // Bits per pixel: the directory's for icons when given, else read from the image's own header
  // (cursors keep their hot spot in the directory's place); 0 when unknown.
  uint32_t bitCount = 0;
  uint32_t offset = 0;  // of the image's bytes in the file; offset + size lies inside the file
  uint32_t size = 0;
  bool isPng = false;  // PNG-compressed image; otherwise a bitmap (BITMAPINFOHEADER, pixels, mask)
};

struct IconDirectory {
  bool isCursor = false;
  std::vector<IconEntry> entries;  // at least one
};

// Reads the directory of an .ico or .cur file. Throws IconFormatError for a wrong header, no entries, or
// a directory or an entry's bytes not inside the file (an empty entry, one overlapping the directory).
IconDirectory ParseIconDirectory(const uint8_t* data, std::size_t size);

// The image to show: width nearest 128, then height nearest 128, then bit count nearest
// `screenDepth`; on a full tie the earlier entry. Returns its index; `entries` must not be empty.
std::size_t ChooseIconEntry(const std::vector<IconEntry>& entries, int screenDepth);

// A complete .ico file holding only `entry` (a bitmap entry of the file `data`): what an icon decoder
// needs to decode just that image.
std::vector<uint8_t> SingleImageIcon(const uint8_t* data, std::size_t size, const IconEntry& entry);

// The bytes of `entry` in the file `data` (for a PNG entry, a complete PNG file).
inline const uint8_t* EntryBytes(const uint8_t* data, const IconEntry& entry) {
  return data + entry.offset;
}

}  // namespace formats
