// Which rows of the texture module's pixel-layout table a decoded file can reach, measured: pictures of
// every kind the program reads (PNG of each colour type at 8 and 16 bits, JPEG, GIF, BMP, TIFF, ICO, CUR,
// XPM, PNM, ICNS where the installed gdk-pixbuf decodes it) decoded through TPicture, their layouts looked
// up in TextureFormats, on a 24-bit screen and on a 16-bit one. The conversion yields 32-bit B,G,R,A for
// pictures with alpha and icons, and otherwise the display's layout: 32-bit B,G,R,x on 24 bits (row 4),
// 5-6-5 on 16 bits (no row: the message box). Rows 2, 3, 5 and 6 are reached by no file. The table of
// what each file got is printed (docs/pictures.md quotes it).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "harness/picture_files.h"
#include "harness/png_file.h"
#include "harness/temp_dir.h"
#include "oglTextur.h"
#include "platform/picture/picture.h"
#include "program_driver.h"
#include "support/needs_display.h"

namespace {

using harness::Bytes;
using harness::PngColour;
using harness::PngPicture;

// A 4 × 4 PNG of `colour` at `depth` bits: every sample the same value pattern, alpha half opaque where
// there is alpha.
Bytes Png(PngColour colour, uint8_t depth) {
  PngPicture picture{4, 4, colour, depth, {}, {}, {}};
  const int samples = colour == PngColour::kGrey        ? 1
                      : colour == PngColour::kGreyAlpha ? 2
                      : colour == PngColour::kRgb       ? 3
                      : colour == PngColour::kRgba      ? 4
                                                        : 1;
  for (uint32_t y = 0; y < picture.height; ++y) {
    Bytes row;
    if (colour == PngColour::kIndexed) {
      // Packed indices of `depth` bits: 0, 1, 0, 1.
      const int perByte = 8 / depth;
      for (int x = 0; x < 4; x += perByte) {
        uint8_t byte = 0;
        for (int i = 0; i < perByte; ++i) byte = static_cast<uint8_t>(byte << depth | ((x + i + y) & 1));
        row.push_back(byte);
      }
    } else {
      for (int x = 0; x < 4; ++x) {
        for (int s = 0; s < samples; ++s) {
          const bool alpha =
              (colour == PngColour::kGreyAlpha && s == 1) || (colour == PngColour::kRgba && s == 3);
          const uint8_t value = alpha ? 128 : static_cast<uint8_t>(40 * (x + y) + 30 * s);
          for (int b = 0; b < depth / 8; ++b) row.push_back(value);
        }
      }
    }
    picture.rows.push_back(row);
  }
  if (colour == PngColour::kIndexed) picture.palette = {255, 0, 0, 0, 0, 255};
  return harness::PngFile(picture);
}

Bytes WithTransparentEntry(PngPicture picture) {
  picture.transparency = {0};
  return harness::PngFile(picture);
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

struct Fixture {
  std::string label;
  std::string fileName;
  Bytes bytes;
};

std::vector<Fixture> Fixtures() {
  using testpictures::Encode;
  using testpictures::Quadrants;
  PngPicture indexed{4, 4, PngColour::kIndexed, 8, {}, {255, 0, 0, 0, 0, 255}, {}};
  for (int y = 0; y < 4; ++y) indexed.rows.push_back({0, 1, 0, 1});
  std::vector<Fixture> fixtures = {
      {"PNG grey, 8 bits", "grey8.png", Png(PngColour::kGrey, 8)},
      {"PNG grey, 16 bits", "grey16.png", Png(PngColour::kGrey, 16)},
      {"PNG grey and alpha, 8 bits", "greyalpha8.png", Png(PngColour::kGreyAlpha, 8)},
      {"PNG grey and alpha, 16 bits", "greyalpha16.png", Png(PngColour::kGreyAlpha, 16)},
      {"PNG indexed, 1 bit", "indexed1.png", Png(PngColour::kIndexed, 1)},
      {"PNG indexed, 8 bits", "indexed8.png", harness::PngFile(indexed)},
      {"PNG indexed with a transparent entry", "indexedtrns.png", WithTransparentEntry(indexed)},
      {"PNG RGB, 8 bits", "rgb8.png", Png(PngColour::kRgb, 8)},
      {"PNG RGB, 16 bits", "rgb16.png", Png(PngColour::kRgb, 16)},
      {"PNG RGBA, 8 bits", "rgba8.png", Png(PngColour::kRgba, 8)},
      {"PNG RGBA, 16 bits", "rgba16.png", Png(PngColour::kRgba, 16)},
      {"JPEG", "photo.jpg", Encode(Quadrants(16, 16), "jpeg")},
      {"BMP, 24 bits", "picture.bmp", Encode(Quadrants(16, 16), "bmp")},
      {"TIFF, RGB", "scan.tif", Encode(Quadrants(16, 16), "tiff")},
      {"ICO, one 32-bit bitmap image", "icon.ico",
       harness::AssembleIcon({testpictures::BitmapIconImage(Quadrants(16, 16, 0))})},
      {"ICO, bitmap and PNG images", "multi.ico",
       harness::AssembleIcon({testpictures::BitmapIconImage(Quadrants(16, 16)),
                              testpictures::PngIconImage(Quadrants(128, 128))})},
      {"CUR", "pointer.cur", harness::AssembleIcon({testpictures::BitmapIconImage(Quadrants(32, 32, 0))}, 2)},
      {"GIF", "anim.gif", testpictures::EncodeGif(Quadrants(8, 8))},
      {"XPM", "sprite.xpm", testpictures::EncodeXpm(Quadrants(8, 8))},
      {"PPM", "grab.ppm", testpictures::EncodePpm(Quadrants(8, 8))},
      {"PGM", "grey.pgm", Text("P2\n2 2\n255\n0 64\n128 255\n")},
      {"PBM", "mask.pbm", Text("P1\n2 2\n0 1\n1 0\n")},
      {"ICNS", "app.icns", testpictures::EncodeIcns(Encode(Quadrants(256, 256), "png"))},
  };
  return fixtures;
}

// The row of TextureFormats a description matches (1 to 6), 0 for none; the table's own lookup would
// show the message box for none.
int TableRow(const TRawImageDescription& d) {
  for (std::size_t row = 0; row < TextureFormats.size(); ++row) {
    const TTextureFormatEntry& e = TextureFormats[row];
    if (e.BitsPerPixel == d.BitsPerPixel && e.RedPrec == d.RedPrec && e.RedShift == d.RedShift &&
        e.GreenPrec == d.GreenPrec && e.GreenShift == d.GreenShift && e.BluePrec == d.BluePrec &&
        e.BlueShift == d.BlueShift && e.AlphaPrec == d.AlphaPrec && e.AlphaShift == d.AlphaShift)
      return static_cast<int>(row) + 1;
  }
  return 0;
}

struct Outcome {
  int decoded = 0;
  std::map<int, int> rows;  // row (0: none) → how many files
};

// Decodes every fixture with the display `display` as GDK's default; prints a line for each.
Outcome Measure(GdkDisplay* display, int depth) {
  gdk_display_manager_set_default_display(gdk_display_manager_get(), display);
  harness::TempDir folder;
  Outcome outcome;
  for (const Fixture& fixture : Fixtures()) {
    const std::string path = folder.Write(fixture.fileName, fixture.bytes);
    TPicture picture;
    try {
      picture.LoadFromFile(path);
    } catch (const platform::PictureError& error) {
      std::printf("%2d-bit screen: %-40s not decoded here: %s\n", depth, fixture.label.c_str(),
                  error.Reason().c_str());
      continue;
    }
    const TRawImageDescription d = picture.Bitmap().RawImage().Description;
    const int row = TableRow(d);
    ++outcome.decoded;
    ++outcome.rows[row];
    std::printf("%2d-bit screen: %-40s %2u bits per pixel, alpha %u/%u: %s\n", depth, fixture.label.c_str(),
                unsigned{d.BitsPerPixel}, unsigned{d.AlphaPrec}, unsigned{d.AlphaShift},
                row != 0 ? ("row " + std::to_string(row)).c_str() : "no row");
  }
  return outcome;
}

class TextureRows : public testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init_check(nullptr, nullptr); }
};

TEST_F(TextureRows, OnA24BitScreenOnlyRows1And4AreReached) {
  GdkDisplay* display = gdk_display_get_default();
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(gdk_visual_get_depth(gdk_screen_get_system_visual(gdk_screen_get_default())), 24);
  const Outcome outcome = Measure(display, 24);
  // A measurement of nothing shows nothing: all but ICNS decode on every gdk-pixbuf we meet (2.44 has no
  // ICNS loader).
  ASSERT_GE(outcome.decoded, static_cast<int>(Fixtures().size()) - 1);
  std::set<int> reached;
  for (const auto& [row, count] : outcome.rows) reached.insert(row);
  EXPECT_EQ(reached, (std::set<int>{1, 4}));
}

TEST_F(TextureRows, OnA16BitScreenOpaquePicturesReachNoRow) {
  driver::VirtualXServer server({"-noreset", "-screen", "0", "320x240x16"});
  GdkDisplay* previous = gdk_display_get_default();
  GdkDisplay* display = gdk_display_open(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  const Outcome outcome = Measure(display, 16);
  gdk_display_manager_set_default_display(gdk_display_manager_get(), previous);
  gdk_display_close(display);
  ASSERT_GE(outcome.decoded, static_cast<int>(Fixtures().size()) - 1);
  std::set<int> reached;
  for (const auto& [row, count] : outcome.rows) reached.insert(row);
  EXPECT_EQ(reached, (std::set<int>{0, 1}));
}

}  // namespace
