// The picture headers read by their own bytes (formats/picture_facts.h): headers no decoder of ours
// makes (progressive, CMYK and grey JPEG, interlaced PNG, palette and RLE BMP, PNM), every prefix of
// every kind of file read without a read past its end, and offsets that lead back into themselves.
#include "formats/picture_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/byte_writer.h"
#include "harness/ico_writer.h"
#include "harness/png_file.h"

using formats::ContentFormat;
using formats::DecodedFacts;
using formats::DescribePictureFile;
using formats::ReadPictureFacts;
using harness::Bytes;

namespace {

std::string Describe(const Bytes& bytes, const char* nameSays, DecodedFacts decoded = {true, false, -1}) {
  return DescribePictureFile(ReadPictureFacts(bytes.data(), bytes.size()), decoded, nameSays);
}

// A JPEG of only its start, a frame header (SOFn) of `components` and an end.
Bytes JpegHeader(uint8_t frame, uint8_t precision, uint8_t components, bool adobeRgb = false) {
  Bytes out = {0xFF, 0xD8};
  if (adobeRgb) {
    out.insert(out.end(), {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0});
  }
  out.insert(out.end(),
             {0xFF, frame, 0, static_cast<uint8_t>(8 + 3 * components), precision, 0, 20, 0, 30, components});
  for (uint8_t c = 0; c < components; ++c) out.insert(out.end(), {static_cast<uint8_t>(c + 1), 0x11, 0});
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// A BMP header with a BITMAPINFOHEADER.
Bytes BmpHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t colours) {
  Bytes out;
  harness::Append(out, "BM");
  harness::PutLe32(out, 0), harness::PutLe32(out, 0), harness::PutLe32(out, 54);
  harness::PutLe32(out, 40), harness::PutLe32(out, static_cast<uint32_t>(width));
  harness::PutLe32(out, static_cast<uint32_t>(height));
  harness::PutLe16(out, 1), harness::PutLe16(out, bits), harness::PutLe32(out, compression);
  harness::PutLe32(out, 0), harness::PutLe32(out, 2835), harness::PutLe32(out, 2835);
  harness::PutLe32(out, colours), harness::PutLe32(out, 0);
  return out;
}

// A little-endian TIFF whose one directory holds the entries (tag, 16-bit value), its next pointing at
// `next` (0: none; 8: itself).
Bytes TiffHeader(const std::vector<std::pair<uint16_t, uint16_t>>& entries, uint32_t next = 0) {
  Bytes out = {'I', 'I', '*', 0};
  harness::PutLe32(out, 8);
  harness::PutLe16(out, static_cast<uint32_t>(entries.size()));
  for (const auto& [tag, value] : entries) {
    harness::PutLe16(out, tag), harness::PutLe16(out, 3), harness::PutLe32(out, 1);
    harness::PutLe16(out, value), harness::PutLe16(out, 0);
  }
  harness::PutLe32(out, next);
  return out;
}

// The bytes of a literal, embedded NULs too (not its final one).
template <std::size_t N>
Bytes Text(const char (&text)[N]) {
  return Bytes(text, text + N - 1);
}

struct HeaderCase {
  const char* label;
  Bytes bytes;
  const char* nameSays;
  std::string line;
};

TEST(PictureFacts, TellWhatEachHeaderDeclares) {
  Bytes adam7 = harness::PngFile({4, 2, harness::PngColour::kRgb, 8, {Bytes(12), Bytes(12)}, {}, {}});
  adam7[28] = 1;  // the interlace method: the header is all this reader looks at
  const HeaderCase cases[] = {
      {"ProgressiveJpeg", JpegHeader(0xC2, 8, 3), "JPEG",
       "JPEG, 30 x 20, 8-bit YCbCr, progressive, YCbCr made RGB"},
      {"GreyJpeg", JpegHeader(0xC0, 8, 1), "JPEG", "JPEG, 30 x 20, 8-bit grey, baseline, grey made RGB"},
      {"CmykJpeg", JpegHeader(0xC1, 8, 4), "JPEG",
       "JPEG, 30 x 20, 8-bit CMYK, extended sequential, CMYK made RGB"},
      {"TwelveBitJpeg", JpegHeader(0xC1, 12, 3), "JPEG",
       "JPEG, 30 x 20, 12-bit YCbCr, extended sequential, decoded to 8 bits per channel, YCbCr made RGB"},
      {"AdobeRgbJpeg", JpegHeader(0xC0, 8, 3, true), "JPEG", "JPEG, 30 x 20, 8-bit RGB, baseline"},
      {"InterlacedPng", adam7, "PNG", "PNG, 4 x 2, 8-bit RGB, Adam7-interlaced"},
      {"PaletteBmp", BmpHeader(5, 3, 8, 0, 16), "BMP",
       "BMP, 5 x 3, 8 bits per pixel, palette of 16 colours, palette expanded to RGB"},
      {"RleTopDownBmp", BmpHeader(5, -3, 4, 2, 0), "BMP",
       "BMP, 5 x 3, 4 bits per pixel, palette of 16 colours, RLE-compressed (4 bits), rows stored top first, "
       "palette expanded to RGB"},
      {"SixteenBitBmp", BmpHeader(5, 3, 16, 3, 0), "BMP",
       "BMP, 5 x 3, 16 bits per pixel, bit fields, decoded to 8 bits per channel"},
      {"GreyTiff", TiffHeader({{256, 7}, {257, 9}, {258, 16}, {262, 1}, {259, 5}}), "TIFF",
       "TIFF, 7 x 9, 16-bit grey, LZW-compressed, decoded to 8 bits per channel, grey made RGB"},
      {"Ppm", Text("P6\n# made here\n7 9\n65535\n"), "PNM",
       "PNM, 7 x 9, 16-bit RGB, PPM, binary, decoded to 8 bits per channel"},
      {"Pbm", Text("P1 3 2\n"), "PNM",
       "PNM, 3 x 2, 1-bit grey, PBM, text, decoded to 8 bits per channel, grey made RGB"},
      {"Cursor", harness::AssembleIcon({harness::BitmapEntry(Bytes(16, 255), 2, 2)}, 2), "ICO",
       "ICO, 1 image, a cursor"},
      {"IcnsOfNoElements", Text("icns\0\0\0\x08"), "ICNS", "ICNS, 0 elements"},
  };
  for (const HeaderCase& c : cases) EXPECT_EQ(Describe(c.bytes, c.nameSays), c.line) << c.label;
}

// Directories that lead on to one another: each one counted once, a loop back ends the walk.
TEST(PictureFacts, CountTiffPagesOnceEach) {
  const Bytes one = TiffHeader({{256, 7}, {257, 9}});
  Bytes two = TiffHeader({{256, 7}, {257, 9}});  // 8 + 2 + 2 × 12 + 4 = 38: the next one at 38
  harness::SetLe32(two, 34, 38);
  harness::PutLe16(two, 0), harness::PutLe32(two, 8);  // an empty directory, then back to the first
  const struct {
    const char* label;
    Bytes bytes;
    uint32_t pages;
  } cases[] = {{"OnePage", one, 1}, {"ItselfNext", TiffHeader({{256, 7}}, 8), 1}, {"TwoInALoop", two, 2}};
  for (const auto& c : cases) {
    const formats::PictureFacts facts = ReadPictureFacts(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(facts.frames, c.pages) << c.label;
  }
  EXPECT_EQ(Describe(two, "TIFF"), "TIFF, 7 x 9, uncompressed, page 1 of 2");
}

// What the decoder took is said only when it decoded the file; the icon's chosen image always (the choice
// comes before decoding).
TEST(PictureFacts, SayWhatDecodingMadeOfTheFileOnlyWhenItDecodedIt) {
  const Bytes grey = harness::PngFile({2, 1, harness::PngColour::kGrey, 16, {Bytes(4)}, {}, {}});
  EXPECT_EQ(Describe(grey, "PNG", {false, false, -1}), "PNG, 2 x 1, 16-bit grey");
  EXPECT_EQ(
      Describe(grey, "PNG", {true, true, -1}),
      "PNG, 2 x 1, 16-bit grey, decoded to 8 bits per channel, grey made RGB, an opaque alpha channel added");
  const Bytes icon = harness::AssembleIcon(
      {harness::BitmapEntry(Bytes(16, 255), 2, 2), harness::BitmapEntry(Bytes(64, 255), 4, 4)});
  EXPECT_EQ(Describe(icon, "ICO", {false, false, 1}), "ICO, image 2 of 2 (4 x 4, 32 bits) chosen");
  EXPECT_EQ(Describe(icon, "ICO", {false, false, -1}), "ICO, 2 images");
}

// Every prefix of every kind of file, copied to exactly its length (the sanitizer build catches a read
// past it): whatever was not reached stays unknown, and the format is told from the signature alone.
TEST(PictureFacts, ReadEveryPrefixWithinItsBytes) {
  const std::vector<std::pair<Bytes, ContentFormat>> files = {
      {harness::PngFile(
           {3, 3, harness::PngColour::kIndexed, 8, {Bytes(3), Bytes(3), Bytes(3)}, {1, 2, 3}, {0}}),
       ContentFormat::Png},
      {JpegHeader(0xC0, 8, 3, true), ContentFormat::Jpeg},
      {Text("GIF89a\x02\0\x02\0\x91\0\0"
            "abcdefghijkl"
            "!\xF9\x04\x01\0\0\0\0"
            ",\0\0\0\0\x02\0\x02\0\0\x02\x01\0\0;"),
       ContentFormat::Gif},
      {BmpHeader(5, -3, 8, 1, 0), ContentFormat::Bmp},
      {TiffHeader({{256, 7}, {257, 9}, {258, 8}, {262, 3}}), ContentFormat::Tiff},
      {harness::AssembleIcon({harness::BitmapEntry(Bytes(16, 255), 2, 2)}), ContentFormat::Ico},
      {Text("/* XPM */\nstatic char *p[] = {\n\"2 1 2 1\",\n\"a c None\",\n\"b c #FF0000\",\n\"ab\"};\n"),
       ContentFormat::Xpm},
      {Text("P5 7 9 255\n"), ContentFormat::Pnm},
      {Text("icns\0\0\0\x10ic08\0\0\0\x08"), ContentFormat::Icns},
  };
  for (const auto& [file, format] : files) {
    for (std::size_t size = 0; size <= file.size(); ++size) {
      const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
      const formats::PictureFacts facts = ReadPictureFacts(prefix.data(), prefix.size());
      if (facts.format == ContentFormat::Unknown) continue;  // the signature is not all there yet
      EXPECT_EQ(facts.format, format) << formats::ContentFormatName(format) << " of " << size << " bytes";
      (void)DescribePictureFile(facts, {true, true, 0}, formats::ContentFormatName(format));
    }
    const formats::PictureFacts whole = ReadPictureFacts(file.data(), file.size());
    EXPECT_EQ(whole.format, format);
  }
  EXPECT_EQ(ReadPictureFacts(nullptr, 0).format, ContentFormat::Unknown);
}

}  // namespace
