// The end-marker check that tells a cut-off JPEG or PNG from a whole one, on real files from
// gdk-pixbuf's savers and on hand-made JPEG streams with the markers that could fool it.
#include "formats/stream_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/picture_files.h"

using testpictures::Bytes;
namespace formats {
namespace {

using Format = StreamEndScanner::Format;

bool CompleteWhole(Format format, const Bytes& bytes) {
  StreamEndScanner scanner(format);
  scanner.Feed(bytes.data(), bytes.size());
  return scanner.Complete();
}

bool CompleteByteByByte(Format format, const Bytes& bytes) {
  StreamEndScanner scanner(format);
  for (uint8_t byte : bytes) scanner.Feed(&byte, 1);
  return scanner.Complete();
}

// SOI, an APP1 segment whose contents hold FF D9 (as an embedded thumbnail does), a scan with a
// stuffed FF 00, a restart marker and fill bytes, then EOI.
const Bytes kTrickyJpeg = {0xFF, 0xD8,                                      // SOI
                           0xFF, 0xE1, 0x00, 0x06, 0xFF, 0xD8, 0xFF, 0xD9,  // APP1 with a thumbnail's SOI/EOI
                           0xFF, 0xDA, 0x00, 0x03, 0x01,                    // SOS header
                           0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56,        // coded data, stuffing, RST0
                           0xFF, 0xFF, 0xD9};                               // fill byte, EOI

struct Stream {
  const char* name;
  Format format;
  Bytes bytes;
};

class StreamEndTest : public ::testing::TestWithParam<Stream> {};

TEST_P(StreamEndTest, CompleteOnlyWithTheLastByte) {
  const Stream& s = GetParam();
  EXPECT_TRUE(CompleteWhole(s.format, s.bytes));
  EXPECT_TRUE(CompleteByteByByte(s.format, s.bytes));
  for (std::size_t cut = 0; cut < s.bytes.size(); ++cut) {
    ASSERT_FALSE(
        CompleteWhole(s.format, Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(cut))))
        << "complete after " << cut << " of " << s.bytes.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamEndTest,
    ::testing::Values(
        Stream{"Jpeg", Format::Jpeg, testpictures::Encode(testpictures::Quadrants(40, 24), "jpeg")},
        Stream{"Png", Format::Png, testpictures::Encode(testpictures::Quadrants(40, 24, 128), "png")},
        Stream{"HandMadeJpeg", Format::Jpeg, kTrickyJpeg}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamEnd, BytesAfterTheEndDoNotMatter) {
  Bytes jpeg = kTrickyJpeg;
  jpeg.insert(jpeg.end(), {0x00, 0x11, 0xFF});
  EXPECT_TRUE(CompleteWhole(Format::Jpeg, jpeg));
}

TEST(StreamEnd, OtherBytesAreNotComplete) {
  const Bytes png = testpictures::Encode(testpictures::Quadrants(8, 8), "png");
  EXPECT_FALSE(CompleteWhole(Format::Jpeg, png));
  EXPECT_FALSE(CompleteWhole(Format::Png, kTrickyJpeg));
}

TEST(StreamEnd, OtherFormatsAreNotChecked) {
  EXPECT_TRUE(CompleteWhole(Format::Other, {}));
}

}  // namespace
}  // namespace formats
