// XPM: `static char *name[] = { "<width> <height> <colours> <chars per pixel>", ...`. ICNS: "icns", a
// big-endian length, then elements (type, big-endian length counting its 8 header bytes, data; PNG elements
// hold a whole PNG). GIF: "GIF8?a", the screen, then extensions (0x21), frames (0x2C) and the end (0x3B).
#include "formats/declared_size.h"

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
