// XPM: `static char *name[] = { "<width> <height> <colours> <chars per pixel>", ...`. ICNS: "icns", a
// big-endian length, then elements (type, big-endian length counting its 8 header bytes, data; PNG elements
// hold a whole PNG). GIF: "GIF8?a", the screen, then extensions (0x21), frames (0x2C) and the end (0x3B).
// PNG: signature, then IHDR first. JPEG: markers (0xFF, a code, a big-endian length counting itself) up to
// the first scan. BMP: "BM", then a bitmap header. ICO: a directory of entries pointing at PNG streams or
// bitmap headers. PNM: "Pn", then numbers in text. TIFF: a chain of image file directories of tagged
// values.
#include "formats/declared_size.h"

#include <algorithm>
#include <cstring>

#include "formats/bytes.h"

namespace formats {

namespace {

// A decimal number at `at` after blanks; false when there is none. Saturates instead of overflowing.
bool ReadNumber(const uint8_t* data, std::size_t size, std::size_t& at, int64_t& value) {
  while (at < size && (data[at] == ' ' || data[at] == '\t')) ++at;
  if (at >= size || data[at] < '0' || data[at] > '9') return false;
  value = 0;
  for (; at < size && data[at] >= '0' && data[at] <= '9'; ++at) {
    value = value > (int64_t{1} << 40) ? value : value * 10 + (data[at] - '0');
  }
  return true;
}

}  // namespace

std::vector<DeclaredSize> XpmDeclaredSizes(const uint8_t* data, std::size_t size) {
  if (data == nullptr || size == 0) return {};  // memchr must not be given a null pointer
  const void* brace = std::memchr(data, '{', size);
  if (brace == nullptr) return {};
  std::size_t at = static_cast<std::size_t>(static_cast<const uint8_t*>(brace) - data);
  const void* quote = std::memchr(data + at, '"', size - at);
  if (quote == nullptr) return {};
  at = static_cast<std::size_t>(static_cast<const uint8_t*>(quote) - data) + 1;
  DeclaredSize declared;
  if (!ReadNumber(data, size, at, declared.width) || !ReadNumber(data, size, at, declared.height)) return {};
  return {declared};
}

std::vector<DeclaredSize> IcnsDeclaredSizes(const uint8_t* data, std::size_t size) {
  std::vector<DeclaredSize> sizes;
  if (size < 8 || std::memcmp(data, "icns", 4) != 0) return sizes;
  std::size_t at = 8;
  while (size - at >= 8) {
    const uint32_t length = Be32(data + at + 4);
    if (length < 8 || length > size - at) break;
    const uint8_t* element = data + at + 8;
    const std::size_t elementSize = length - 8;
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4).
    if (elementSize >= 24 && HasPngSignature(element, elementSize) &&
        std::memcmp(element + 12, "IHDR", 4) == 0) {
      sizes.push_back({Be32(element + 16), Be32(element + 20)});
    }
    at += length;
  }
  return sizes;
}

std::vector<DeclaredSize> GifDeclaredSizes(const uint8_t* data, std::size_t size) {
  std::vector<DeclaredSize> sizes;
  if (size < 13 || std::memcmp(data, "GIF8", 4) != 0) return sizes;
  sizes.push_back({Le16(data + 6), Le16(data + 8)});
  const auto colourTable = [](uint8_t flags) {
    return flags & 0x80 ? std::size_t{3} << ((flags & 7) + 1) : 0;
  };
  std::size_t at = 13 + colourTable(data[10]);
  // Past the sub-blocks from `at`; false when the bytes end first.
  const auto skipSubBlocks = [&] {
    while (at < size && data[at] != 0) at += data[at] + std::size_t{1};
    return at++ < size;
  };
  // Other bytes between blocks are skipped, as the decoder skips them.
  while (at < size && data[at] != 0x3B) {
    const uint8_t block = data[at++];
    if (block == 0x21) {
      if (at >= size) break;
      const uint8_t label = data[at++];
      // The decoder reads the first sub-block of a graphic control (F9) or application (FF) extension as
      // that extension's data, even when it is empty: only a later empty one ends the extension.
      if ((label == 0xF9 || label == 0xFF) && at < size) at += data[at] + std::size_t{1};
      if (!skipSubBlocks()) break;
    }
    if (block == 0x2C) {
      if (size - at < 9) break;
      sizes.push_back({Le16(data + at + 4), Le16(data + at + 6)});
      at += 9 + colourTable(data[at + 8]);
      if (++at > size || !skipSubBlocks()) break;
    }
  }
  return sizes;
}

}  // namespace formats

namespace formats {

namespace {

// A 32-bit little-endian signed value's magnitude (bitmap heights below 0 mean top-down rows).
int64_t LeMagnitude32(const uint8_t* p) {
  const int64_t value = static_cast<int32_t>(Le32(p));
  return value < 0 ? -value : value;
}

// The size in a bitmap's header: BITMAPCOREHEADER (12 bytes, 16-bit sides) or a later one (32-bit).
bool BitmapHeaderSize(const uint8_t* header, std::size_t size, DeclaredSize& declared) {
  if (size < 12) return false;
  const uint32_t headerBytes = Le32(header);
  if (headerBytes == 12) {
    declared = {Le16(header + 4), Le16(header + 6)};
    return true;
  }
  if (headerBytes < 16) return false;
  declared = {LeMagnitude32(header + 4), LeMagnitude32(header + 8)};
  return true;
}

}  // namespace

std::vector<DeclaredSize> PngDeclaredSizes(const uint8_t* data, std::size_t size) {
  // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4).
  if (size < 24 || !HasPngSignature(data, size) || std::memcmp(data + 12, "IHDR", 4) != 0) return {};
  return {{Be32(data + 16), Be32(data + 20)}};
}

std::vector<DeclaredSize> JpegDeclaredSizes(const uint8_t* data, std::size_t size) {
  std::vector<DeclaredSize> sizes;
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return sizes;
  std::size_t at = 2;
  while (at + 1 < size) {
    if (data[at] != 0xFF) break;  // not a marker where one must be
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    at += 2;
    // Markers without a segment: TEM and the restart markers; the end of the image and the first scan
    // end the headers.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA || size - at < 2) break;
    const std::size_t length = static_cast<std::size_t>(Be16(data + at));
    // SOFn: all of 0xC0–0xCF but DHT (C4), JPG (C8) and DAC (CC). Precision (1), height (2), width (2).
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && length >= 7 && size - at >= 7) sizes.push_back({Be16(data + at + 5), Be16(data + at + 3)});
    if (length < 2) break;
    at += length;
  }
  return sizes;
}

std::vector<DeclaredSize> BmpDeclaredSizes(const uint8_t* data, std::size_t size) {
  // The file header: "BM", file size (4), reserved (4), pixel offset (4); the bitmap header follows.
  DeclaredSize declared;
  if (size < 14 || data[0] != 'B' || data[1] != 'M' || !BitmapHeaderSize(data + 14, size - 14, declared))
    return {};
  return {declared};
}

std::vector<DeclaredSize> IconDeclaredSizes(const uint8_t* data, std::size_t size) {
  std::vector<DeclaredSize> sizes;
  // ICONDIR (6 bytes: reserved 0, type 1 or 2, count), then 16-byte entries (bytes at 8, offset at 12).
  if (size < 6 || Le16(data) != 0 || (Le16(data + 2) != 1 && Le16(data + 2) != 2)) return sizes;
  const std::size_t count = Le16(data + 4);
  for (std::size_t i = 0; i < count && 6 + (i + 1) * 16 <= size; ++i) {
    const uint8_t* entry = data + 6 + i * 16;
    const uint64_t offset = Le32(entry + 12);
    if (offset >= size) continue;
    const std::size_t available = std::min<uint64_t>(Le32(entry + 8), size - offset);
    const uint8_t* image = data + offset;
    DeclaredSize declared;
    if (HasPngSignature(image, available)) {
      const std::vector<DeclaredSize> png = PngDeclaredSizes(image, available);
      sizes.insert(sizes.end(), png.begin(), png.end());
    } else if (BitmapHeaderSize(image, available, declared)) {
      declared.height /= 2;  // the colour rows, then as many rows of the mask
      sizes.push_back(declared);
    }
  }
  return sizes;
}

std::vector<DeclaredSize> PnmDeclaredSizes(const uint8_t* data, std::size_t size) {
  if (size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6') return {};
  std::size_t at = 2;
  // Past blanks, line ends and comments ("#" to the end of the line) to the next number.
  const auto number = [&](int64_t& value) {
    for (;;) {
      while (at < size && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n' ||
                           data[at] == '\f' || data[at] == '\v'))
        ++at;
      if (at >= size || data[at] != '#') break;
      while (at < size && data[at] != '\n') ++at;
    }
    return ReadNumber(data, size, at, value);
  };
  DeclaredSize declared;
  if (!number(declared.width) || !number(declared.height)) return {};
  return {declared};
}

std::vector<DeclaredSize> TiffDeclaredSizes(const uint8_t* data, std::size_t size) {
  std::vector<DeclaredSize> sizes;
  if (size < 8) return sizes;
  const bool little = std::memcmp(data, "II*\0", 4) == 0;
  if (!little && std::memcmp(data, "MM\0*", 4) != 0) return sizes;
  const auto u16 = [little](const uint8_t* p) -> uint32_t {
    return little ? Le16(p) : static_cast<uint32_t>(Be16(p));
  };
  const auto u32 = [little](const uint8_t* p) { return little ? Le32(p) : Be32(p); };
  // A directory: a count (2), 12-byte entries (tag, type, count, value), the next directory's offset (4).
  // A chain that loops is cut off: at most one directory for every 18 bytes of the file.
  uint64_t next = u32(data + 4);
  for (std::size_t directories = 0; next != 0 && next + 2 <= size && directories < size / 18; ++directories) {
    const uint8_t* directory = data + next;
    const std::size_t entries = u16(directory);
    if (next + 2 + entries * 12 + 4 > size) break;
    DeclaredSize declared;
    for (std::size_t i = 0; i < entries; ++i) {
      const uint8_t* entry = directory + 2 + i * 12;
      const uint32_t tag = u16(entry);
      const uint32_t type = u16(entry + 2);
      if (tag != 256 && tag != 257) continue;
      // SHORT (3) or LONG (4), held in the value field itself.
      const int64_t value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : 0;
      (tag == 256 ? declared.width : declared.height) = value;
    }
    sizes.push_back(declared);
    next = u32(directory + 2 + entries * 12);
  }
  return sizes;
}

}  // namespace formats
