// The icon directory reader and the choice of the image nearest 128 × 128, on bytes made here.
#include "formats/icon_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness/ico_writer.h"

using harness::AssembleIcon;
using harness::Bytes;
using IconImage = harness::IconEntry;

namespace formats {
namespace {

// --- Choosing the image -------------------------------------------------------------------------------

struct ChoiceCase {
  const char* name;
  std::vector<IconEntry> entries;  // width, height, bit count
  int screenDepth;
  // Index into entries of the image that must win, counted in directory order.
  std::size_t chosen;
};

// The shared default depth keeps cases about size free of any influence from depth: at screen
// depth 24, two 32-bit entries are both 8 away.
IconEntry E(uint32_t width, uint32_t height, uint32_t bits = 32) {
  IconEntry entry;
  entry.width = width, entry.height = height, entry.bitCount = bits;
  return entry;
}

class IconChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(IconChoiceTest, PicksTheEntryNearest128) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(ChooseIconEntry(c.entries, c.screenDepth), c.chosen);
}

// The cases fix the ranking: distance of the width from 128, then of the height, then of the depth
// from the screen's, and last the earlier position. 96 × 96 and 160 × 128 tie on width, 32 away
// each, so the heights decide, 32 against 0, and index 1 wins. 128 × 128 at 4 bits still beats 127
// × 128 at 24, because depth counts only between equal sizes. At screen depth 24 an unknown depth
// is 24 away and loses to 32 bits, which is 8 away.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconChoiceTest,
    ::testing::Values(
        ChoiceCase{"Exact128", {E(16, 16), E(32, 32), E(48, 48), E(128, 128), E(256, 256)}, 24, 3},
        ChoiceCase{"SmallerBeatsFartherLarger", {E(256, 256), E(64, 64)}, 24, 1},
        ChoiceCase{"LargerBeatsFartherSmaller", {E(48, 48), E(192, 192)}, 24, 1},
        ChoiceCase{"WidthBeforeHeight", {E(48, 128), E(256, 48)}, 24, 0},
        ChoiceCase{"HeightBreaksAWidthTie", {E(96, 96), E(160, 128)}, 24, 1},
        ChoiceCase{"EqualDistanceEitherSideIsATie", {E(160, 160), E(96, 96)}, 24, 0},
        ChoiceCase{"DepthNearestTheScreen", {E(128, 128, 8), E(128, 128, 32), E(128, 128, 24)}, 24, 2},
        ChoiceCase{"DepthNearestA32BitScreen", {E(128, 128, 8), E(128, 128, 32), E(128, 128, 24)}, 32, 1},
        ChoiceCase{"DepthOnlyAfterSize", {E(128, 128, 4), E(127, 128, 24)}, 24, 0},
        ChoiceCase{"FullTieKeepsTheEarlier", {E(64, 64, 32), E(128, 128, 32), E(128, 128, 32)}, 24, 1},
        ChoiceCase{"UnknownDepthCountsAsZero", {E(128, 128, 0), E(128, 128, 32)}, 24, 1},
        ChoiceCase{"SingleEntry", {E(16, 16, 1)}, 24, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Reading the directory ----------------------------------------------------------------------------

// The start of a bitmap image: a BITMAPINFOHEADER with `bits` bits per pixel, then some bytes.
Bytes BitmapImage(uint16_t bits) {
  Bytes image(48, 0);
  // Low byte of the header's own size, 40; the three bytes above it stay zero.
  image[0] = 40;
  // The bit count is a little-endian 16-bit field at offset 14 of the header.
  image[14] = bits & 0xFF, image[15] = bits >> 8;
  return image;
}

// The start of a PNG image: signature and IHDR with the given bit depth and colour type.
Bytes PngImage(uint8_t bitDepth, uint8_t colourType) {
  // PNG integers are big-endian: the chunk length is 13, and 0, 0, 1, 0 makes width and height 256
  // each.
  Bytes image = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                 'I',  'H', 'D', 'R', 0,    0,    1,    0,    0, 0, 1, 0};
  // Depth and colour type land at bytes 24 and 25. The zeros after them are compression, filter,
  // interlace and a four-byte CRC that is not computed.
  image.insert(image.end(), {bitDepth, colourType, 0, 0, 0, 0, 0, 0, 0});
  return image;
}

TEST(IconDirectory, ReadsSizesDepthsAndKinds) {
  Bytes file = AssembleIcon({{BitmapImage(32), 16, 16, 32},
                             {BitmapImage(8), 48, 32, 0},  // depth left to the bitmap header
                             {PngImage(8, 6), 256, 256, 0},
                             {PngImage(8, 2), 255, 1, 0}});
  const IconDirectory directory = ParseIconDirectory(file.data(), file.size());
  EXPECT_FALSE(directory.isCursor);
  // Stops the test here on a wrong count, since the lines below index four entries.
  ASSERT_EQ(directory.entries.size(), 4u);
  const auto& e = directory.entries;
  EXPECT_EQ((std::vector{e[0].width, e[0].height, e[0].bitCount}), (std::vector<uint32_t>{16, 16, 32}));
  EXPECT_EQ((std::vector{e[1].width, e[1].height, e[1].bitCount}), (std::vector<uint32_t>{48, 32, 8}));
  // A width or height byte of 0 stands for 256.
  EXPECT_EQ((std::vector{e[2].width, e[2].height, e[2].bitCount}), (std::vector<uint32_t>{256, 256, 32}));
  // The size comes from the directory entry, as this PNG's own header says 256 × 256. The depth
  // comes from the PNG: colour type 2 has three channels of 8 bits, 24 in all, where type 6 above
  // has four and gives 32.
  EXPECT_EQ((std::vector{e[3].width, e[3].height, e[3].bitCount}), (std::vector<uint32_t>{255, 1, 24}));
  EXPECT_FALSE(e[0].isPng);
  EXPECT_TRUE(e[2].isPng);
  // Image data starts right behind the 6-byte header and four 16-byte entries, at 70; the first
  // image is 48 bytes long, so the second starts at 118.
  EXPECT_EQ(e[0].offset, 6u + 4 * 16);
  EXPECT_EQ(e[1].offset, e[0].offset + e[0].size);
  EXPECT_EQ(e[3].offset + e[3].size, file.size());
}

TEST(IconDirectory, CursorDepthComesFromTheImageNotTheHotSpot) {
  // The 2 is the file type that marks a cursor.
  Bytes file = AssembleIcon({{BitmapImage(24), 32, 32, 0}}, 2);
  file[6 + 6] = 9;  // hot-spot y where an icon keeps its bit count
  const IconDirectory directory = ParseIconDirectory(file.data(), file.size());
  EXPECT_TRUE(directory.isCursor);
  // Taking the directory field for a depth would give 9 here.
  EXPECT_EQ(directory.entries[0].bitCount, 24u);
}

struct BadDirectory {
  const char* name;
  Bytes bytes;
  // A fragment of the expected message, so that a refusal for some other cause does not pass.
  const char* reason;
};

// A valid 70-byte file to damage: 6 bytes of header, one 16-byte entry, and a 48-byte image at
// offset 22. An image size of 49 therefore ends one byte past the file, and an offset of 10 falls
// inside the directory. In the wrapping case 0xFFFFFFE0 + 0x30 is 16 in 32 bits, which would look
// as if it lay within the file.
Bytes OneEntry() {
  return AssembleIcon({{BitmapImage(32), 16, 16, 32}});
}
// Overwrites in place and never grows the file, so at plus the number of values must stay within
// it. Multi-byte fields are given low byte first.
Bytes Patched(Bytes bytes, std::size_t at, std::vector<uint8_t> values) {
  std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

class BadDirectoryTest : public ::testing::TestWithParam<BadDirectory> {};

TEST_P(BadDirectoryTest, IsRefused) {
  const BadDirectory& c = GetParam();
  try {
    ParseIconDirectory(c.bytes.data(), c.bytes.size());
    // Reached only when nothing was thrown. An exception of another type passes the handler below
    // and fails the test as well.
    FAIL() << "accepted";
  } catch (const IconFormatError& error) {
    EXPECT_NE(std::strstr(error.what(), c.reason), nullptr) << error.what();
  }
}

// Entry fields: bytes at 6 + 8 (size) and 6 + 12 (offset).
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDirectoryTest,
    ::testing::Values(
        BadDirectory{"Empty", {}, "too short"}, BadDirectory{"ShortHeader", {0, 0, 1, 0}, "too short"},
        BadDirectory{"ReservedNotZero", Patched(OneEntry(), 0, {1}), "not an icon"},
        BadDirectory{"UnknownType", Patched(OneEntry(), 2, {3}), "not an icon"},
        BadDirectory{"ZeroEntries", {0, 0, 1, 0, 0, 0}, "no images"},
        BadDirectory{"DirectoryPastTheEnd", Patched(OneEntry(), 4, {200}), "longer than the file"},
        BadDirectory{"EmptyImage", Patched(OneEntry(), 14, {0, 0, 0, 0}), "empty"},
        BadDirectory{"ImageInsideTheDirectory", Patched(OneEntry(), 18, {10, 0, 0, 0}), "overlaps"},
        BadDirectory{"ImagePastTheEnd", Patched(OneEntry(), 14, {49, 0, 0, 0}), "outside the file"},
        BadDirectory{"OffsetPastTheEnd", Patched(OneEntry(), 18, {0, 1, 0, 0}), "outside the file"},
        // offset + size wraps around in 32 bits
        BadDirectory{"OffsetPlusSizeWraps", Patched(OneEntry(), 14, {0x30, 0, 0, 0, 0xE0, 0xFF, 0xFF, 0xFF}),
                     "outside the file"}),
    [](const auto& info) { return std::string(info.param.name); });

// The second image is extracted because its offset has to change: it lies behind two entries and
// another image in the source, but behind one entry in the new file. The first image has 8 bits,
// so a mix-up would show in the depth.
TEST(IconDirectory, SingleImageIconHoldsJustThatImage) {
  const Bytes image = BitmapImage(32);
  const Bytes file = AssembleIcon({{BitmapImage(8), 16, 16, 8}, {image, 256, 256, 32}});
  const IconDirectory directory = ParseIconDirectory(file.data(), file.size());
  const Bytes icon = SingleImageIcon(file.data(), file.size(), directory.entries[1]);
  const IconDirectory single = ParseIconDirectory(icon.data(), icon.size());
  ASSERT_EQ(single.entries.size(), 1u);
  EXPECT_EQ(single.entries[0].width, 256u);
  EXPECT_EQ(single.entries[0].bitCount, 32u);
  // Comparing up to the end of the file also catches stray bytes after the image.
  EXPECT_EQ(Bytes(icon.begin() + single.entries[0].offset, icon.end()), image);
}

}  // namespace
}  // namespace formats
