// The sizes XPM and ICNS headers declare, read before their decoders allocate.
#include "formats/declared_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/picture_files.h"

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

}  // namespace
}  // namespace formats
