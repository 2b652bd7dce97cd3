// The icon directory: ICONDIR (reserved 0, type 1 = icon / 2 = cursor, count), then `count` 16-byte
// ICONDIRENTRY records (width, height, colours, reserved, planes or hot-spot x, bit count or hot-spot y,
// bytes, offset), all little-endian. The file comes from outside: nothing is trusted before it is checked.
#include "formats/icon_file.h"

#include <cstring>
#include <string>
#include <tuple>

#include "formats/bytes.h"

namespace formats {
namespace {

constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kEntryBytes = 16;

// Bits per pixel a PNG stream declares in its IHDR (bit depth × channels), 0 when unreadable.
uint32_t PngBitCount(const uint8_t* image, uint32_t size) {
  // Signature (8), chunk length (4), "IHDR" (4), width (4), height (4), bit depth (1), colour type (1).
  if (size < 26 || std::memcmp(image + 12, "IHDR", 4) != 0) return 0;
  // Channels by colour type: grey, none, RGB, palette, grey + alpha, none, RGBA.
  constexpr uint32_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  return image[25] < 7 ? kChannels[image[25]] * image[24] : 0;
}

[[noreturn]] void Refuse(const std::string& reason) {
  throw IconFormatError(reason);
}

void CheckEntryInside(const IconEntry& entry, std::size_t fileSize, std::size_t directoryEnd,
                      std::size_t index) {
  const std::string which = "image " + std::to_string(index + 1);
  if (entry.size == 0) Refuse(which + " is empty");
  if (entry.offset < directoryEnd) Refuse(which + " overlaps the icon directory");
  if (uint64_t{entry.offset} + entry.size > fileSize) Refuse(which + " lies outside the file");
}

}  // namespace

IconDirectory ParseIconDirectory(const uint8_t* data, std::size_t size) {
  if (data == nullptr || size < kHeaderBytes) Refuse("file too short for an icon header");
  const uint16_t type = Le16(data + 2);
  if (Le16(data) != 0 || (type != 1 && type != 2)) Refuse("not an icon or cursor file");
  const std::size_t count = Le16(data + 4);
  if (count == 0) Refuse("the icon holds no images");
  const std::size_t directoryEnd = kHeaderBytes + count * kEntryBytes;
  if (directoryEnd > size)
    Refuse("icon directory of " + std::to_string(count) + " entries is longer than the file");

  IconDirectory directory;
  directory.isCursor = type == 2;
  directory.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t* record = data + kHeaderBytes + i * kEntryBytes;
    IconEntry entry;
    entry.width = record[0] == 0 ? 256 : record[0];
    entry.height = record[1] == 0 ? 256 : record[1];
    entry.size = Le32(record + 8);
    entry.offset = Le32(record + 12);
    CheckEntryInside(entry, size, directoryEnd, i);
    const uint8_t* image = data + entry.offset;
    entry.isPng = HasPngSignature(image, entry.size);
    const uint32_t declared = directory.isCursor ? 0 : Le16(record + 6);
    // Else the PNG's, or the BITMAPINFOHEADER's biBitCount (0 when either is too short).
    entry.bitCount = declared != 0      ? declared
                     : entry.isPng      ? PngBitCount(image, entry.size)
                     : entry.size >= 16 ? Le16(image + 14)
                                        : 0;
    directory.entries.push_back(entry);
  }
  return directory;
}

std::size_t ChooseIconEntry(const std::vector<IconEntry>& entries, int screenDepth) {
  constexpr int64_t kWanted = 128;
  const auto distance = [](int64_t value, int64_t target) {
    return value > target ? value - target : target - value;
  };
  const auto key = [&](const IconEntry& e) {
    return std::tuple(distance(e.width, kWanted), distance(e.height, kWanted),
                      distance(e.bitCount, screenDepth));
  };
  std::size_t best = 0;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (key(entries[i]) < key(entries[best])) best = i;  // strictly nearer: on a full tie the earlier stays
  }
  return best;
}

std::vector<uint8_t> SingleImageIcon(const uint8_t* data, std::size_t size, const IconEntry& entry) {
  CheckEntryInside(entry, size, kHeaderBytes + kEntryBytes, 0);
  constexpr uint32_t kImageOffset = kHeaderBytes + kEntryBytes;
  std::vector<uint8_t> icon(kImageOffset + std::size_t{entry.size});
  uint8_t* p = icon.data();
  PutLe16(p + 0, 0);
  PutLe16(p + 2, 1);  // an icon, also for a cursor's image: the hot spot is of no use here
  PutLe16(p + 4, 1);
  p[6] = static_cast<uint8_t>(entry.width & 0xFF);  // 256 is written as 0
  p[7] = static_cast<uint8_t>(entry.height & 0xFF);
  p[8] = 0;  // colour count: read from the bitmap header by decoders
  p[9] = 0;
  PutLe16(p + 10, 1);  // planes
  PutLe16(p + 12, entry.bitCount);
  PutLe32(p + 14, entry.size);
  PutLe32(p + 18, kImageOffset);
  std::memcpy(p + kImageOffset, data + entry.offset, entry.size);
  return icon;
}

}  // namespace formats
