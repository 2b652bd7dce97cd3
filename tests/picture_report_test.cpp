// What -v says of each picture file before its table row: the file's own format by its bytes (size, bit
// depth, colour type, palette, transparency, frames, icon images) and what the installed gdk-pixbuf's
// decoder made of it, for real files of every kind decoded through LoadTextureFromFile on a real GL
// context; a file whose bytes are another format than its name says. Where a decoder's own choice shows
// (whether it gives an alpha channel), the expectation asks that decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "harness/picture_files.h"
#include "harness/png_file.h"
#include "harness/temp_dir.h"
#include "oglTextur.h"
#include "support/gl_context.h"
#include "support/needs_display.h"

using namespace testpictures;
using harness::PngColour;
using harness::PngPicture;

namespace {

// A 16 × 16 PNG of `colour`: a grey or colour ramp, the right half half transparent where the type has
// alpha; indexed pictures take four colours, with tRNS making the last one transparent when asked.
Bytes RampPng(PngColour colour, uint8_t bitDepth, bool transparency = false) {
  PngPicture picture{16, 16, colour, bitDepth, {}, {}, {}};
  const auto sample = [bitDepth](Bytes& row, uint16_t value) {
    row.push_back(static_cast<uint8_t>(value >> 8));
    if (bitDepth == 16) row.push_back(static_cast<uint8_t>(value & 0xFF));
  };
  for (uint32_t y = 0; y < 16; ++y) {
    Bytes row;
    for (uint32_t x = 0; x < 16; ++x) {
      const auto r = static_cast<uint16_t>(x * 4096), g = static_cast<uint16_t>(y * 4096);
      const uint16_t b = 0x8000, a = x >= 8 ? 0x8000 : 0xFFFF;
      switch (colour) {
        case PngColour::kGrey:
          sample(row, r);
          break;
        case PngColour::kGreyAlpha:
          sample(row, r), sample(row, a);
          break;
        case PngColour::kRgb:
          sample(row, r), sample(row, g), sample(row, b);
          break;
        case PngColour::kRgba:
          sample(row, r), sample(row, g), sample(row, b), sample(row, a);
          break;
        case PngColour::kIndexed:
          row.push_back(static_cast<uint8_t>((x / 4) % 4));
          break;
      }
    }
    picture.rows.push_back(row);
  }
  if (colour == PngColour::kIndexed) {
    picture.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    if (transparency) picture.transparency = {255, 255, 255, 0};
  }
  return harness::PngFile(picture);
}

// `frames` copies of a GIF's one image, as an animation holds them.
Bytes AnimatedGif(const Bytes& gif, int frames) {
  // EncodeGif: header, table, optional control extension (8 bytes), the image from 0x2C, then 0x3B.
  Bytes out(gif.begin(), gif.end() - 1);
  const auto image = std::find(gif.begin() + 13 + 12, gif.end(), uint8_t{0x2C});
  for (int frame = 1; frame < frames; ++frame) out.insert(out.end(), image, gif.end() - 1);
  out.push_back(0x3B);
  return out;
}

Bytes FiveImageIcon() {
  std::vector<IconImage> images;
  for (int side : {16, 32, 64, 48, 24}) images.push_back(BitmapIconImage(Quadrants(side, side, 128)));
  return AssembleIcon(images);
}

// The decoder gdk-pixbuf has for a kind, as the program finds it (by extension, else by MIME type).
struct Decoder {
  const char* extension;
  const char* mimeType;
};

struct ReportCase {
  const char* label;
  const char* fileName;
  std::function<Bytes()> bytes;
  Decoder decoder;  // whose alpha channel the line may name; {nullptr}: none decodes the file
  // The line, given whether the decoder gives the picture an alpha channel.
  std::function<std::string(bool alpha)> line;
};

void PrintTo(const ReportCase& c, std::ostream* out) {
  *out << c.label;
}

const std::string kTransparentIndexed = "palette of 4 colours with transparency (tRNS)";

const ReportCase kCases[] = {
    {"Png8Rgba",
     "baum.png",
     [] { return Encode(Quadrants(16, 16, 128), "png"); },
     {"png", "image/png"},
     [](bool) { return "PNG, 16 x 16, 8-bit RGBA"; }},
    {"Png8Rgb",
     "baum.png",
     [] { return Encode(Quadrants(16, 16), "png"); },
     {"png", "image/png"},
     [](bool) { return "PNG, 16 x 16, 8-bit RGB"; }},
    {"Png16Rgba",
     "baum.png",
     [] { return RampPng(PngColour::kRgba, 16); },
     {"png", "image/png"},
     [](bool) { return "PNG, 16 x 16, 16-bit RGBA, decoded to 8 bits per channel"; }},
    {"Png16Grey",
     "baum.png",
     [] { return RampPng(PngColour::kGrey, 16); },
     {"png", "image/png"},
     [](bool) { return "PNG, 16 x 16, 16-bit grey, decoded to 8 bits per channel, grey made RGB"; }},
    {"Png8Grey",
     "baum.png",
     [] { return RampPng(PngColour::kGrey, 8); },
     {"png", "image/png"},
     [](bool) { return "PNG, 16 x 16, 8-bit grey, grey made RGB"; }},
    {"Png8GreyAlpha",
     "baum.png",
     [] { return RampPng(PngColour::kGreyAlpha, 8); },
     {"png", "image/png"},
     [](bool) { return "PNG, 16 x 16, 8-bit grey with alpha, grey made RGB"; }},
    {"PngIndexed",
     "baum.png",
     [] { return RampPng(PngColour::kIndexed, 8); },
     {"png", "image/png"},
     [](bool alpha) {
       return std::string("PNG, 16 x 16, 8-bit indexed, palette of 4 colours, palette expanded to ") +
              (alpha ? "RGBA" : "RGB");
     }},
    {"PngIndexedTransparent",
     "baum.png",
     [] { return RampPng(PngColour::kIndexed, 8, true); },
     {"png", "image/png"},
     [](bool alpha) {
       return "PNG, 16 x 16, 8-bit indexed, " + kTransparentIndexed + ", palette expanded to " +
              (alpha ? "RGBA" : "RGB");
     }},
    {"Jpeg",
     "Wald.jpg",
     [] { return Encode(Quadrants(16, 8), "jpeg"); },
     {"jpg", "image/jpeg"},
     [](bool) { return "JPEG, 16 x 8, 8-bit YCbCr, baseline, YCbCr made RGB"; }},
    {"GifOfThreeFrames",
     "leaf.gif",
     [] { return AnimatedGif(EncodeGif(Quadrants(16, 16, 0)), 3); },
     {"gif", "image/gif"},
     [](bool alpha) {
       return std::string(
                  "GIF, 16 x 16, palette of 4 colours, one transparent, frame 1 of 3, palette "
                  "expanded to ") +
              (alpha ? "RGBA" : "RGB");
     }},
    {"Bmp",
     "Wald.bmp",
     [] { return Encode(Quadrants(16, 16), "bmp"); },
     {"bmp", "image/bmp"},
     [](bool) { return "BMP, 16 x 16, 24 bits per pixel"; }},
    {"Tiff",
     "Wald.tiff",
     [] {
       return Encode(Quadrants(16, 16), "tiff", {{"compression", "1"}});
     },
     {"tiff", "image/tiff"},
     [](bool alpha) {
       return std::string("TIFF, 16 x 16, 8-bit RGB, uncompressed") +
              (alpha ? ", an opaque alpha channel added" : "");
     }},
    {"IcoOfFiveImages",
     "project1.ico",
     FiveImageIcon,
     {"ico", "image/x-icon"},
     [](bool) { return "ICO, image 3 of 5 (64 x 64, 32 bits) chosen"; }},
    {"Xpm",
     "leaf.xpm",
     [] { return EncodeXpm(Quadrants(16, 16, 0)); },
     {"xpm", "image/x-xpixmap"},
     [](bool alpha) {
       return std::string(
                  "XPM, 16 x 16, 4 colours, one transparent (None), 1 character a pixel, palette "
                  "expanded to ") +
              (alpha ? "RGBA" : "RGB");
     }},
    // The decoder is still the name's: a JPEG decoder cannot read a GIF, and nothing is decoded.
    {"GifNamedJpeg",
     "Wald.jpg",
     [] { return EncodeGif(Quadrants(16, 16)); },
     {nullptr, nullptr},
     [](bool) { return "the file holds a GIF picture (16 x 16, palette of 4 colours); its name says JPEG"; }},
    {"PngNamedText",
     "notes.txt",
     [] { return Encode(Quadrants(16, 16), "png"); },
     {nullptr, nullptr},
     [](bool) {
       return "the file holds a PNG picture (16 x 16, 8-bit RGB); its name says no picture format";
     }},
    {"NoiseNamedPng",
     "baum.png",
     [] {
       return Bytes{'n', 'o', 'i', 's', 'e'};
     },
     {nullptr, nullptr},
     [](bool) { return "the file's bytes are of no picture format known here; its name says PNG"; }},
    // A text file under a text file's name is no picture by either: nothing to say before the row line.
    {"TextNamedText",
     "notes.txt",
     [] { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; },
     {nullptr, nullptr},
     nullptr},
};

class PictureReportTest : public testing::TestWithParam<ReportCase> {
 protected:
  void SetUp() override { TestGLContext(); }
};

TEST_P(PictureReportTest, SaysTheFilesOwnFormatAndWhatDecodingMadeOfIt) {
  const ReportCase& c = GetParam();
  const Bytes bytes = c.bytes();
  bool alpha = false;
  if (c.decoder.extension != nullptr) {
    const std::string decoder = InstalledFormat(c.decoder.extension, c.decoder.mimeType);
    if (decoder.empty()) GTEST_SKIP() << "this gdk-pixbuf has no decoder for " << c.decoder.extension;
    // An icon's image is a 32-bit bitmap: decoded by the icon decoder with its alpha.
    if (std::string(c.decoder.extension) != "ico") alpha = DecoderGivesAlpha(decoder.c_str(), bytes);
  }
  harness::TempDir dir;
  const std::string path = dir.Write(c.fileName, bytes);
  std::vector<TextureFileReport> reports;
  const TextureFileReporter previous =
      SetTextureFileReporter([&](const TextureFileReport& report) { reports.push_back(report); });
  {
    TTexturBuffer texture;
    texture.LoadTextureFromFile(path);
  }
  SetTextureFileReporter(previous);
  ASSERT_EQ(reports.size(), 1u);
  const TextureFileReport& report = reports[0];
  EXPECT_EQ(DescribeTextureFileContent(report), c.line ? path + ": " + c.line(alpha) : "");
  // Decoded files took a table row; the others were passed over.
  EXPECT_EQ(report.row != 0, c.decoder.extension != nullptr) << DescribeTextureFile(report);
}

INSTANTIATE_TEST_SUITE_P(Files, PictureReportTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReportCase>& info) { return info.param.label; });

}  // namespace
