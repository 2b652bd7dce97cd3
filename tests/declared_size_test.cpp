// The sizes XPM, ICNS and GIF headers declare, read before their decoders allocate.
#include "formats/declared_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace formats
