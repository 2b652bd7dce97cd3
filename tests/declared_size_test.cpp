// The sizes picture headers declare, read before any decoder sees the file: XPM, ICNS and GIF, whose
// decoders allocate unannounced, and every other kind, for decoders in processes of their own.
#include "formats/declared_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/ico_writer.h"
#include "harness/picture_files.h"

using testpictures::Bytes;

namespace formats {
namespace {

std::vector<std::pair<int64_t, int64_t>> Pairs(const std::vector<DeclaredSize>& sizes) {
  std::vector<std::pair<int64_t, int64_t>> pairs;
  for (const DeclaredSize& size : sizes) pairs.emplace_back(size.width, size.height);
  return pairs;
}

std::vector<std::pair<int64_t, int64_t>> Xpm(const std::string& text) {
  return Pairs(XpmDeclaredSizes(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(DeclaredSize, XpmValuesString) {
  using P = std::vector<std::pair<int64_t, int64_t>>;
  EXPECT_EQ(Xpm("/* XPM */\nstatic char *x[] = {\n/* values */\n\"30 20 4 1\",\n"), (P{{30, 20}}));
  EXPECT_EQ(Xpm("static char *x[]={\"\t7  9 1 1\""), (P{{7, 9}}));
  // Absurd numbers saturate instead of overflowing; they are refused as too large all the same.
  EXPECT_GT(Xpm("{\"99999999999999999999999 1 1 1\"")[0].first, int64_t{1} << 40);
  EXPECT_EQ(Xpm("{\"wide 20 1 1\""), P{});
  EXPECT_EQ(Xpm("{\"30\""), P{});
  EXPECT_EQ(Xpm("no array here \"30 20\""), P{});
  EXPECT_EQ(Xpm(""), P{});
}

TEST(DeclaredSize, IcnsPngElements) {
  using P = std::vector<std::pair<int64_t, int64_t>>;
  const Bytes png = testpictures::Encode(testpictures::Quadrants(24, 16), "png");
  // Two PNG elements after one element of another kind.
  Bytes icns = {'i', 'c', 'n', 's', 0, 0, 0, 0, 'i', 's', '3', '2', 0, 0, 0, 12, 1, 2, 3, 4};
  for (int i = 0; i < 2; ++i) {
    const Bytes element = testpictures::EncodeIcns(png);
    icns.insert(icns.end(), element.begin() + 8, element.end());
  }
  EXPECT_EQ(Pairs(IcnsDeclaredSizes(icns.data(), icns.size())), (P{{24, 16}, {24, 16}}));
  // An element whose length runs past the end stops the walk.
  Bytes cut = icns;
  cut.resize(cut.size() - 1);
  EXPECT_EQ(Pairs(IcnsDeclaredSizes(cut.data(), cut.size())), (P{{24, 16}}));
  EXPECT_EQ(Pairs(IcnsDeclaredSizes(png.data(), png.size())), P{});
}

// The screen, then every frame, past extensions and colour tables; a frame may be larger than the screen.
TEST(DeclaredSize, GifScreenAndFrames) {
  using P = std::vector<std::pair<int64_t, int64_t>>;
  // With a transparent colour: a graphic control extension before the frame.
  const Bytes one = testpictures::EncodeGif(testpictures::Quadrants(6, 4, 0));
  const auto gif = [](const Bytes& bytes) { return Pairs(GifDeclaredSizes(bytes.data(), bytes.size())); };
  EXPECT_EQ(gif(one), (P{{6, 4}, {6, 4}}));
  // A second frame with a colour table of its own, 9000 × 3 on the 6 × 4 screen.
  Bytes two(one.begin(), one.end() - 1);
  two.insert(two.end(), {0x2C, 0, 0, 0, 0, 0x28, 0x23, 3, 0, 0x80, 1, 2, 3, 4, 5, 6, 2, 1, 0, 0, 0x3B});
  EXPECT_EQ(gif(two), (P{{6, 4}, {6, 4}, {9000, 3}}));
  // Cut inside the second frame's descriptor, and inside its data: the frames read so far.
  EXPECT_EQ(gif(Bytes(two.begin(), two.end() - 14)), (P{{6, 4}, {6, 4}}));
  EXPECT_EQ(gif(Bytes(two.begin(), two.end() - 3)), (P{{6, 4}, {6, 4}, {9000, 3}}));
  EXPECT_EQ(gif(Bytes(one.begin(), one.begin() + 12)), P{});
  // A graphic control extension whose own data block is empty: the decoder takes the sub-blocks after it
  // as the extension's too (here one that looks like a frame descriptor), up to the next empty one, and
  // then the real frame.
  Bytes hidden(one.begin(), one.begin() + 13 + 12);
  hidden.insert(hidden.end(), {0x21, 0xF9, 0, 10, 0x2C, 0, 0, 0, 0, 6, 0, 4, 0, 0, 0});
  hidden.insert(hidden.end(), {0x2C, 0, 0, 0, 0, 0x28, 0x23, 3, 0, 0, 2, 1, 0, 0, 0x3B});
  EXPECT_EQ(gif(hidden), (P{{6, 4}, {9000, 3}}));
  EXPECT_EQ(gif(testpictures::Encode(testpictures::Quadrants(2, 2), "png")), P{});
}

using P = std::vector<std::pair<int64_t, int64_t>>;
using Reader = std::vector<DeclaredSize> (*)(const uint8_t*, std::size_t);

P Read(Reader reader, const Bytes& bytes) {
  return Pairs(reader(bytes.data(), bytes.size()));
}

// Real files of each kind, as the encoders write them, declare their own size; another kind's bytes,
// cut headers and nothing declare none.
TEST(DeclaredSize, EachKindOfRealFile) {
  using testpictures::Encode;
  using testpictures::Quadrants;
  const Bytes png = Encode(Quadrants(24, 16), "png");
  const Bytes jpeg = Encode(Quadrants(40, 30), "jpeg");
  const Bytes bmp = Encode(Quadrants(21, 13), "bmp");
  const Bytes tiff = Encode(Quadrants(17, 9), "tiff");
  const Bytes ppm = testpictures::EncodePpm(Quadrants(7, 5));
  const Bytes icon = testpictures::AssembleIcon(
      {testpictures::BitmapIconImage(Quadrants(16, 16)), testpictures::PngIconImage(Quadrants(32, 32))});
  const struct {
    const char* name;
    Reader reader;
    const Bytes& file;
    P sizes;
  } cases[] = {
      {"png", PngDeclaredSizes, png, {{24, 16}}}, {"jpeg", JpegDeclaredSizes, jpeg, {{40, 30}}},
      {"bmp", BmpDeclaredSizes, bmp, {{21, 13}}}, {"tiff", TiffDeclaredSizes, tiff, {{17, 9}}},
      {"ppm", PnmDeclaredSizes, ppm, {{7, 5}}},   {"ico", IconDeclaredSizes, icon, {{16, 16}, {32, 32}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.reader, c.file), c.sizes);
    EXPECT_EQ(Read(c.reader, Bytes(c.file.begin(), c.file.begin() + 5)), P{});
    EXPECT_EQ(Read(c.reader, Bytes{}), P{});
    for (const auto& other : cases) {
      if (&other != &c) {
        EXPECT_EQ(Read(c.reader, other.file), P{}) << "the bytes of " << other.name;
      }
    }
  }
}

// Sizes far beyond what any decoder should be given, as hostile headers write them.
TEST(DeclaredSize, HostileHeaders) {
  EXPECT_EQ(Read(PngDeclaredSizes, testpictures::PngClaiming(100000, 100000)), (P{{100000, 100000}}));
  EXPECT_EQ(Read(BmpDeclaredSizes, testpictures::BmpClaiming(65535, 1)), (P{{65535, 1}}));
  // A bitmap stored top-down has a negative height; a core header has 16-bit sides.
  Bytes topDown = testpictures::BmpClaiming(30, 40);
  harness::SetLe32(topDown, 22, static_cast<uint32_t>(-40));
  EXPECT_EQ(Read(BmpDeclaredSizes, topDown), (P{{30, 40}}));
  const Bytes core = {'B', 'M', 0, 0, 0, 0,    0,    0,    0,    0, 26, 0,  0,
                      0,   12,  0, 0, 0, 0x10, 0x27, 0x20, 0x4E, 1, 0,  24, 0};
  EXPECT_EQ(Read(BmpDeclaredSizes, core), (P{{10000, 20000}}));
  // An icon's bitmap counts the mask's rows in its height.
  testpictures::IconImage bitmap = testpictures::BitmapIconImage(testpictures::Quadrants(16, 16));
  harness::SetLe32(bitmap.bytes, 4, 100000);
  harness::SetLe32(bitmap.bytes, 8, 200000);
  const Bytes hostileIcon =
      testpictures::AssembleIcon({bitmap, {testpictures::PngClaiming(70000, 3), 0, 0, 32}});
  EXPECT_EQ(Read(IconDeclaredSizes, hostileIcon), (P{{100000, 100000}, {70000, 3}}));
  // JPEG: a frame header after other segments and fill bytes; progressive (SOF2) too; none after the scan.
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0,    0, 0xFF, 0xFF, 0xC2, 0,    11,   8,
                      0xFF, 0xFF, 0xEA, 0x60, 1, 1, 0x11, 0, 0xFF, 0xDA, 0,    2,    0xFF, 0xC0,
                      0,    11,   8,    0,    1, 0, 1,    1, 1,    0x11, 0,    0xFF, 0xD9};
  EXPECT_EQ(Read(JpegDeclaredSizes, jpeg), (P{{60000, 65535}}));
  // PNM with comments between the numbers; TIFF big-endian with SHORT values, two directories.
  const std::string pnm = "P5\n# made by hand\n 90000\t# wide\n90000 255\n";
  EXPECT_EQ(Read(PnmDeclaredSizes, Bytes(pnm.begin(), pnm.end())), (P{{90000, 90000}}));
  const Bytes tiff = {'M',  'M', 0, 42, 0, 0, 0, 8, 0, 2, 1, 0, 0, 3, 0, 0, 0, 1, 0x4E,
                      0x20, 0,   0, 1,  1, 0, 3, 0, 0, 0, 1, 0, 5, 0, 0, 0, 0, 0, 38,
                      0,    1,   1, 1,  0, 4, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Read(TiffDeclaredSizes, tiff), (P{{20000, 5}, {0, 65536}}));
  // A directory chain that points back at itself ends.
  Bytes loop = tiff;
  loop[37] = 8;
  EXPECT_LE(Read(TiffDeclaredSizes, loop).size(), loop.size() / 18);
}

}  // namespace
}  // namespace formats
