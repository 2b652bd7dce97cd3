// The end-marker check that tells a cut-off JPEG or PNG from a whole one (and both from bytes of
// another format), on real files from gdk-pixbuf's savers and on hand-made JPEG streams with the
// markers that could fool it.
#include "formats/stream_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/picture_files.h"

using testpictures::Bytes;
namespace formats {
namespace {

using Format = StreamEndScanner::Format;

bool CompleteWhole(Format format, const Bytes& bytes) {
  StreamEndScanner scanner(format);
  scanner.Feed(bytes.data(), bytes.size());
  return scanner.Complete();
}

bool EndsEarlyWhole(Format format, const Bytes& bytes) {
  StreamEndScanner scanner(format);
  scanner.Feed(bytes.data(), bytes.size());
  return scanner.EndsEarly();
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

// Every cut of a whole stream ends early (the program refuses such a file before decoding it); the
// whole stream does not.
TEST_P(StreamEndTest, CompleteOnlyWithTheLastByte) {
  const Stream& s = GetParam();
  EXPECT_TRUE(CompleteWhole(s.format, s.bytes));
  EXPECT_TRUE(CompleteByteByByte(s.format, s.bytes));
  EXPECT_FALSE(EndsEarlyWhole(s.format, s.bytes));
  for (std::size_t cut = 0; cut < s.bytes.size(); ++cut) {
    const Bytes part(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    ASSERT_FALSE(CompleteWhole(s.format, part))
        << "complete after " << cut << " of " << s.bytes.size() << " bytes";
    ASSERT_TRUE(EndsEarlyWhole(s.format, part))
        << "not ending early after " << cut << " of " << s.bytes.size() << " bytes";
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
  EXPECT_FALSE(EndsEarlyWhole(Format::Jpeg, jpeg));
}

// Bytes of another format are neither whole nor cut: what they are is the decoder's to say.
TEST(StreamEnd, OtherBytesAreNotCompleteNorCut) {
  const Bytes png = testpictures::Encode(testpictures::Quadrants(8, 8), "png");
  const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'};
  EXPECT_FALSE(CompleteWhole(Format::Jpeg, png));
  EXPECT_FALSE(CompleteWhole(Format::Png, kTrickyJpeg));
  EXPECT_FALSE(EndsEarlyWhole(Format::Jpeg, png));
  EXPECT_FALSE(EndsEarlyWhole(Format::Png, kTrickyJpeg));
  EXPECT_FALSE(EndsEarlyWhole(Format::Jpeg, text));
  EXPECT_FALSE(EndsEarlyWhole(Format::Png, text));
  // A JPEG segment whose length cannot be (below 2): not a stream the scanner can follow.
  EXPECT_FALSE(EndsEarlyWhole(Format::Jpeg, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0x00}));
}

TEST(StreamEnd, OtherFormatsAreNotChecked) {
  EXPECT_TRUE(CompleteWhole(Format::Other, {}));
  EXPECT_FALSE(EndsEarlyWhole(Format::Other, {}));
}

}  // namespace
}  // namespace formats
