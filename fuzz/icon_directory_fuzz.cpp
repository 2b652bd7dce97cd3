// Fuzzes the icon directory reader, the entry choice and the one-image icon built for the bitmap
// decoder. The input is the icon file itself.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "formats/bytes.h"
#include "formats/icon_file.h"
#include "fuzz_support.h"

using namespace formats;  // the code under test

namespace {

// The choice's key: distances from 128 × 128 and from the screen depth.
std::tuple<int64_t, int64_t, int64_t> Key(const IconEntry& e, int depth) {
  const auto distance = [](int64_t a, int64_t b) { return a > b ? a - b : b - a; };
  return {distance(e.width, 128), distance(e.height, 128), distance(e.bitCount, depth)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  IconDirectory directory;
  try {
    directory = ParseIconDirectory(data, size);
  } catch (const IconFormatError&) {
    return 0;
  }
  // What was accepted lies inside the file, past the directory.
  FUZZ_CHECK(size >= 6);
  const std::size_t count = data[4] | std::size_t{data[5]} << 8;
  FUZZ_CHECK(directory.entries.size() == count && count > 0);
  const std::size_t directoryEnd = 6 + 16 * count;
  for (const IconEntry& entry : directory.entries) {
    FUZZ_CHECK(entry.width >= 1 && entry.width <= 256 && entry.height >= 1 && entry.height <= 256);
    FUZZ_CHECK(entry.size > 0 && entry.offset >= directoryEnd);
    FUZZ_CHECK(uint64_t{entry.offset} + entry.size <= size);
  }

  for (const int depth : {16, 24, 32}) {
    const std::size_t chosen = ChooseIconEntry(directory.entries, depth);
    FUZZ_CHECK(chosen < directory.entries.size());
    // Nothing nearer, and nothing as near earlier on.
    const auto best = Key(directory.entries[chosen], depth);
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
      FUZZ_CHECK(!(Key(directory.entries[i], depth) < best));
      if (i < chosen) FUZZ_CHECK(Key(directory.entries[i], depth) != best);
    }

    const IconEntry& entry = directory.entries[chosen];
    if (entry.isPng) {
      FUZZ_CHECK(HasPngSignature(EntryBytes(data, entry), entry.size));
      continue;
    }
    // The one-image icon reads back as one entry with the same image bytes.
    const std::vector<uint8_t> icon = SingleImageIcon(data, size, entry);
    FUZZ_CHECK(icon.size() == 22 + std::size_t{entry.size});
    const IconDirectory single = ParseIconDirectory(icon.data(), icon.size());
    FUZZ_CHECK(single.entries.size() == 1 && !single.isCursor);
    const IconEntry& copy = single.entries[0];
    FUZZ_CHECK(copy.width == entry.width && copy.height == entry.height && copy.size == entry.size);
    FUZZ_CHECK(copy.offset == 22 && Le32(icon.data() + 18) == 22 && !copy.isPng);
    if (entry.bitCount != 0 && entry.bitCount <= 0xFFFF) FUZZ_CHECK(copy.bitCount == entry.bitCount);
    FUZZ_CHECK(std::memcmp(icon.data() + 22, EntryBytes(data, entry), entry.size) == 0);
  }
  return 0;
}
