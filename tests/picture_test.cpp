// TPicture against real gdk-pixbuf decoders and real files: the raw-image layout and pixels each kind
// of file yields on the 24-bit test display, and bad files,
// each of which must end in platform::PictureError without a crash, a hang or unbounded memory.
#include "platform/picture/picture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "formats/icon_file.h"
#include "harness/picture_files.h"
#include "harness/temp_dir.h"
#include "oglTextur.h"
#include "support/contained_run.h"
#include "support/needs_display.h"

using namespace testpictures;
using harness::TempDir;

namespace {

// The display depth decides the layout of opaque pictures: the suite runs on a 24-bit Xvfb screen.
class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!testdisplay::Available()) return;  // every test is skipped (support/needs_display.h)
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
    ASSERT_EQ(gdk_visual_get_depth(gdk_screen_get_system_visual(gdk_screen_get_default())), 24)
        << "the tests expect a 24-bit screen";
  }
};
[[maybe_unused]] const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

bool SameLayout(const TRawImageDescription& d, const TTextureFormatEntry& row) {
  return d.BitsPerPixel == row.BitsPerPixel && d.RedPrec == row.RedPrec && d.RedShift == row.RedShift &&
         d.GreenPrec == row.GreenPrec && d.GreenShift == row.GreenShift && d.BluePrec == row.BluePrec &&
         d.BlueShift == row.BlueShift && d.AlphaPrec == row.AlphaPrec && d.AlphaShift == row.AlphaShift;
}

// Pixel (x, y) of a 32-bit B,G,R,A / B,G,R,x raw image; alpha 255 when the layout has none.
Rgba PixelAt(const TRawImage& raw, int x, int y) {
  const uint8_t* p = raw.Data + static_cast<std::size_t>(y) * raw.Description.BytesPerLine + 4 * x;
  return {p[2], p[1], p[0], raw.Description.AlphaPrec != 0 ? p[3] : uint8_t{255}};
}

// --- Files that decode ------------------------------------------------------------------------------

struct GoodFile {
  const char* name;
  const char* fileName;
  std::function<Bytes(const Image&)> encode;
  Image image;  // what the file shows
  // The TextureFormats row its layout must match (1-based); 0: row 1 where the installed decoder gives
  // the picture an alpha channel, else the display's opaque row 4 (the decoders differ between releases).
  int row;
  int tolerance;                  // per channel, for lossy formats
  const char* decoder = nullptr;  // gdk-pixbuf's name for its decoder, for row 0
  // A kind that not every gdk-pixbuf decodes (2.44 has no ICNS loader): our name for it, which is also
  // its extension, and the MIME type its format lists. Where the installed gdk-pixbuf has no format for
  // either, the load must fail with exactly the program's reason for that.
  const char* optionalKind = nullptr;
  const char* mimeType = nullptr;
};

Bytes Png(const Image& image) {
  return Encode(image, "png");
}
Bytes Jpeg(const Image& image) {
  return Encode(image, "jpeg", {{"quality", "100"}});
}

// An icon of several sizes, `chosen` among them: each image a quadrant picture of its own size.
std::function<Bytes(const Image&)> IconOf(std::vector<std::pair<int, bool>> sizesAndPng, unsigned type = 1) {
  return [=](const Image&) {
    std::vector<IconImage> images;
    for (const auto& [size, png] : sizesAndPng) {
      const Image image = Quadrants(size, size, png ? 255 : 128);
      images.push_back(png ? PngIconImage(image) : BitmapIconImage(image));
    }
    return AssembleIcon(images, type);
  };
}

std::vector<GoodFile> GoodFiles() {
  return {
      {"PngWithAlpha", "alpha.png", Png, Quadrants(64, 48, 128), 1, 0},
      {"PngOpaque", "opaque.png", Png, Quadrants(64, 48), 4, 0},
      {"Jpeg", "photo.jpg", Jpeg, Quadrants(64, 48), 4, 8},
      {"JpegUpperCaseJfif", "photo.JFIF", Jpeg, Quadrants(64, 48), 4, 8},
      {"Bmp", "picture.bmp", [](const Image& i) { return Encode(i, "bmp"); }, Quadrants(30, 20), 4, 0},
      {"GifTransparent", "anim.gif", EncodeGif, Quadrants(30, 20, 0), 1, 0},
      // An opaque TIFF: gdk-pixbuf 2.42's decoder gives it an alpha channel (row 1), glycin's does not.
      {"Tiff", "scan.tiff", [](const Image& i) { return Encode(i, "tiff"); }, Quadrants(30, 20), 0, 0,
       "tiff"},
      {"Ppm", "grab.ppm", EncodePpm, Quadrants(30, 20), 4, 0},
      {"XpmTransparent", "sprite.xpm", EncodeXpm, Quadrants(30, 20, 0), 1, 0},
      {"Icns", "app.icns", [](const Image& i) { return EncodeIcns(Png(i)); }, Quadrants(256, 256, 128), 1, 0,
       nullptr, "icns", "image/x-icns"},
      // Nearest 128 × 128: the 128 bitmap, not the PNG-compressed 256 one.
      {"IconBitmapEntry", "multi.ico",
       IconOf({{16, false}, {32, false}, {48, false}, {128, false}, {256, true}}), Quadrants(128, 128, 128),
       1, 0},
      // An opaque PNG entry still gives B,G,R,A: icons always do.
      {"IconPngEntry", "big.ico", IconOf({{32, false}, {144, true}, {256, true}}), Quadrants(144, 144), 1, 0},
      {"Cursor", "pointer.cur", IconOf({{32, false}}, 2), Quadrants(32, 32, 128), 1, 0},
  };
}

class GoodFileTest : public ::testing::TestWithParam<GoodFile> {};

TEST_P(GoodFileTest, DecodesToTheExpectedLayoutAndPixels) {
  const GoodFile& c = GetParam();
  TempDir dir;
  const Bytes bytes = c.encode(c.image);
  const std::string path = dir.Write(c.fileName, bytes);
  TPicture picture;
  if (c.optionalKind != nullptr && InstalledFormat(c.optionalKind, c.mimeType).empty()) {
    try {
      picture.LoadFromFile(path);
      ADD_FAILURE() << "decoded, yet this gdk-pixbuf has no format for " << c.optionalKind;
    } catch (const platform::PictureError& error) {
      EXPECT_EQ(error.what(),
                "Picture: " + path + ": no decoder for the " + c.optionalKind + " format in this gdk-pixbuf");
    }
    return;
  }
  const int row = c.row != 0 ? c.row : DecoderGivesAlpha(c.decoder, bytes) ? 1 : 4;

  picture.LoadFromFile(path);
  const TRawImage& raw = picture.Bitmap().RawImage();
  const TRawImageDescription& d = raw.Description;

  ASSERT_EQ(d.Width, static_cast<uint32_t>(c.image.width));
  ASSERT_EQ(d.Height, static_cast<uint32_t>(c.image.height));
  EXPECT_TRUE(SameLayout(d, TextureFormats[row - 1])) << "expected row " << row;
  EXPECT_EQ(d.Depth, row == 1 ? 32 : 24);
  EXPECT_EQ(d.BytesPerLine % 4, 0u);
  EXPECT_GE(d.BytesPerLine, d.Width * 4);
  EXPECT_EQ(raw.DataSize, std::size_t{d.BytesPerLine} * d.Height);
  ASSERT_NE(raw.Data, nullptr);
  // Quadrant centres: red must be top left (top row first), transparency as in the file.
  for (const auto& [xy, expected] : QuadrantSamples(c.image)) {
    const Rgba got = PixelAt(raw, xy.first, xy.second);
    EXPECT_TRUE(Near(got, expected, c.tolerance))
        << "pixel (" << xy.first << "," << xy.second << ") is " << got << ", expected " << expected;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GoodFileTest, ::testing::ValuesIn(GoodFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// A GIF frame may cover only part of the picture: the rest is transparent, and the file is whole.
TEST(Picture, GifFrameSmallerThanThePicture) {
  Bytes gif = EncodeGif(Quadrants(4, 4));
  gif[6] = 10, gif[8] = 10;                 // logical screen 10 × 10
  const std::size_t frame = 6 + 7 + 4 * 3;  // after header, screen descriptor and colour table
  ASSERT_EQ(gif[frame], 0x2C);
  gif[frame + 1] = 2, gif[frame + 3] = 3;  // the 4 × 4 frame at (2, 3)
  TempDir dir;
  TPicture picture;
  picture.LoadFromFile(dir.Write("frame.gif", gif));
  const TRawImage& raw = picture.Bitmap().RawImage();
  ASSERT_EQ(raw.Description.Width, 10u);
  ASSERT_EQ(raw.Description.Height, 10u);
  EXPECT_EQ(PixelAt(raw, 2, 3), kRed);
  EXPECT_EQ(PixelAt(raw, 5, 6), kYellow);
  EXPECT_EQ(PixelAt(raw, 0, 0).a, 0);
  EXPECT_EQ(PixelAt(raw, 9, 9).a, 0);
}

// Limits handed in are the ones checked, by the same code as the program's: the announced size (PNG),
// the header read first (XPM), the icon's own entry, and the file's size.
TEST(Picture, TheLimitsHandedInAreTheOnesChecked) {
  const platform::PictureLimits small{32, 32 * 24, 16384};
  TempDir dir;
  struct Case {
    const char* file;
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"wide.png", Png(Quadrants(40, 20)), "beyond the limit of 32 pixels a side"},
      {"many.png", Png(Quadrants(30, 30)), "beyond the limit of 32 pixels a side"},
      {"wide.xpm", EncodeXpm(Quadrants(40, 20, 0)), "beyond the limit of 32 pixels a side"},
      {"big.ico", IconOf({{48, false}})(Quadrants(48, 48, 128)), "beyond the limit of 32 pixels a side"},
      {"large.ppm", EncodePpm(Quadrants(80, 80)), "is larger than 0 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.Write(c.file, c.bytes);
    TPicture limited(small);
    try {
      limited.LoadFromFile(path);
      ADD_FAILURE() << "decoded under the small limits";
    } catch (const platform::PictureError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
    TPicture shipped;
    EXPECT_NO_THROW(shipped.LoadFromFile(path));
  }
}

TEST(Picture, BitmapWithoutALoadedPictureThrows) {
  TPicture picture;
  EXPECT_THROW(picture.Bitmap(), platform::PictureError);
}

TEST(Picture, FailedLoadKeepsThePreviousPicture) {
  TempDir dir;
  TPicture picture;
  picture.LoadFromFile(dir.Write("first.png", Png(Quadrants(8, 6))));
  EXPECT_THROW(picture.LoadFromFile(dir.Path("missing.png")), platform::PictureError);
  EXPECT_EQ(picture.Bitmap().RawImage().Description.Width, 8u);
}

// --- Files that must fail ----------------------------------------------------------------------------

// What the installed decoder says of the bytes the program hands it for the file at a path: its error
// when it refuses them, nothing when it takes them.
using DecoderVerdict = std::function<std::optional<std::string>(const std::string& path)>;

struct BadFile {
  const char* name;
  // Makes the file (or whatever stands at the path) in the directory; returns the path to load.
  std::function<std::string(const TempDir&)> make;
  // A piece of the platform::PictureError's message, which must begin with our "Picture: <path>: " (the
  // file's name as the reason: any decoder's words after that).
  const char* reason;
  // For a file cut short in a format without an end marker (BMP, PNM, icon bitmaps), where the
  // program's own check comes after the decoder's: where the installed decoder refuses the bytes, its
  // own error is the reason; where it takes them and leaves rows out (gdk-pixbuf 2.42), `reason` is.
  DecoderVerdict decoderVerdict = nullptr;
};

Bytes ValidPng() {
  return Png(Quadrants(64, 48, 128));
}

// A 1 × 1 GIF whose frame declares width × height.
Bytes GifFrameClaiming(uint16_t width, uint16_t height) {
  Bytes gif = EncodeGif(Quadrants(1, 1));
  const std::size_t frame = 13 + 12 + 5;  // header and screen, 4-colour table, separator and position
  gif[frame] = width & 0xFF, gif[frame + 1] = width >> 8, gif[frame + 2] = height & 0xFF;
  gif[frame + 3] = height >> 8;
  return gif;
}

// A little-endian TIFF directory for an 8-bit RGB picture of width × height, without its pixels.
Bytes TiffClaiming(uint32_t width, uint32_t height) {
  Bytes tiff = {'I', 'I', 42, 0};
  PutLe32(tiff, 8);
  const std::vector<std::pair<unsigned, uint32_t>> tags = {{256, width}, {257, height}, {258, 8},
                                                           {259, 1},     {262, 2},      {273, 200},
                                                           {277, 3},     {278, height}, {279, 1000}};
  PutLe16(tiff, static_cast<unsigned>(tags.size()));
  for (const auto& [tag, value] : tags) {
    PutLe16(tiff, tag), PutLe16(tiff, 4 /* LONG */), PutLe32(tiff, 1), PutLe32(tiff, value);
  }
  PutLe32(tiff, 0);
  tiff.resize(256, 0);
  return tiff;
}

// A real JPEG whose frame header (SOF0) claims width × height.
Bytes JpegClaiming(uint16_t width, uint16_t height) {
  Bytes jpeg = Jpeg(Quadrants(64, 48));
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = height >> 8, jpeg[i + 6] = height & 0xFF, jpeg[i + 7] = width >> 8,
               jpeg[i + 8] = width & 0xFF;
      return jpeg;
    }
  }
  throw std::runtime_error("no SOF marker in the JPEG");
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The verdict of the installed gdk-pixbuf's decoder for `extension` (or `mimeType`) on the file's bytes
// as `fed` makes them into what the program hands that decoder.
DecoderVerdict VerdictOf(
    const char* extension, const char* mimeType,
    std::function<Bytes(const Bytes&)> fed = [](const Bytes& file) { return file; }) {
  return [=](const std::string& path) {
    const std::string format = InstalledFormat(extension, mimeType);
    if (format.empty()) throw std::runtime_error(std::string("no decoder for ") + extension + " installed");
    return DecoderRefusal(format, fed(ReadBytes(path)));
  };
}

// The one-image icon the program builds from an icon file's first entry, for the icon decoder.
Bytes FirstEntryAsIcon(const Bytes& file) {
  const formats::IconDirectory directory = formats::ParseIconDirectory(file.data(), file.size());
  return formats::SingleImageIcon(file.data(), file.size(), directory.entries.at(0));
}

// The first three quarters of a file: one cut short.
Bytes ThreeQuarters(Bytes bytes) {
  bytes.resize(bytes.size() * 3 / 4);
  return bytes;
}

std::function<std::string(const TempDir&)> File(const char* name, std::function<Bytes()> bytes) {
  return [=](const TempDir& dir) { return dir.Write(name, bytes()); };
}

std::vector<BadFile> BadFiles() {
  const auto icon = [] { return AssembleIcon({BitmapIconImage(Quadrants(16, 16, 128))}); };
  return {
      {"Missing", [](const TempDir& dir) { return dir.Path("missing.png"); }, "No such file"},
      {"Empty", File("empty.png", [] { return Bytes{}; }), "empty"},
      {"TruncatedPng",
       File("cut.png",
            [] {
              Bytes b = ValidPng();
              b.resize(b.size() - 20);
              return b;
            }),
       "ends before the picture is complete"},
      {"CorruptPng",
       File("noise.png",
            [] {
              Bytes b = ValidPng();
              for (std::size_t i = 40; i < b.size() - 12; ++i) b[i] ^= 0x5A;
              return b;
            }),
       "noise.png"},
      // A JPEG or PNG cut short is refused by its missing end marker before a decoder sees it, whatever
      // the decoder (gdk-pixbuf 2.42's pad the picture without complaint, glycin's fail in their words).
      {"TruncatedJpeg", File("cut.jpg", [] { return ThreeQuarters(Jpeg(Quadrants(64, 48))); }),
       "ends before the picture is complete"},
      {"TruncatedBmp", File("cut.bmp", [] { return ThreeQuarters(Encode(Quadrants(64, 48), "bmp")); }),
       "ends before the picture is complete", VerdictOf("bmp", "image/bmp")},
      {"TruncatedPpm", File("cut.ppm", [] { return ThreeQuarters(EncodePpm(Quadrants(64, 48))); }),
       "ends before the picture is complete", VerdictOf("ppm", "image/x-portable-pixmap")},
      {"TruncatedGif", File("cut.gif", [] { return ThreeQuarters(EncodeGif(Quadrants(64, 48))); }),
       "cut.gif"},
      {"HugePng", File("huge.png", [] { return PngClaiming(100000, 100000); }), "beyond the limit"},
      {"HugeJpeg", File("huge.jpg", [] { return JpegClaiming(60000, 60000); }), "beyond the limit"},
      // 65535 × 1 is few pixels but a side beyond 16384.
      {"WideBmp", File("wide.bmp", [] { return BmpClaiming(65535, 1); }), "beyond the limit"},
      {"HugeBmp", File("huge.bmp", [] { return BmpClaiming(30000, 30000); }), "beyond the limit"},
      {"HugeGifScreen", File("huge.gif", [] { return GifClaiming(65535, 65535); }), "beyond the limit"},
      // A small screen, and a frame whose memory the GIF decoder takes unannounced (it aborted the
      // program once malloc failed).
      {"GifWithHugeFrame", File("frame.gif", [] { return GifFrameClaiming(65535, 65535); }),
       "beyond the limit"},
      {"HugeTiff", File("huge.tif", [] { return TiffClaiming(20000, 20000); }), "beyond the limit"},
      {"HugePpm", File("huge.ppm", [] { return Text("P6 90000 90000 255\n"); }), "beyond the limit"},
      // The XPM and ICNS decoders announce no size before they allocate: their headers are read first.
      {"HugeXpm",
       File("huge.xpm", [] { return Text("/* XPM */\nstatic char *p[] = {\n\"20000 20000 1 1\",\n"); }),
       "beyond the limit"},
      {"IcnsWithHugePng", File("huge.icns", [] { return EncodeIcns(PngClaiming(20000, 20000)); }),
       "beyond the limit"},
      {"PngNamedJpg", File("mislabelled.jpg", ValidPng), "mislabelled.jpg"},
      // A decoder that goes by the content (glycin's) would decode a GIF here, at the size it declares.
      {"GifNamedPng", File("animated.png", [] { return GifClaiming(65535, 65535); }), "not a png file"},
      {"JpegNamedTif", File("photo.tif", [] { return Jpeg(Quadrants(64, 48)); }), "not a tiff file"},
      {"UnknownExtension", File("vector.svg", ValidPng), "unknown picture file extension"},
      {"NoExtension", File("README", ValidPng), "unknown picture file extension"},
      {"Directory",
       [](const TempDir& dir) {
         mkdir(dir.Path("folder.png").c_str(), 0755);
         return dir.Path("folder.png");
       },
       "is a directory"},
      // Opening a FIFO for reading would wait for a writer: it must be refused, not block.
      {"Fifo",
       [](const TempDir& dir) {
         mkfifo(dir.Path("pipe.png").c_str(), 0644);
         return dir.Path("pipe.png");
       },
       "not a regular file"},
      // Tests run as root, so a chmod 000 file is still readable; this process's memory at address 0
      // is not (reading /proc/self/mem there fails with EIO).
      {"Unreadable",
       [](const TempDir& dir) {
         std::filesystem::create_symlink("/proc/self/mem", dir.Path("memory.png"));
         return dir.Path("memory.png");
       },
       "cannot be read"},
      {"IconWithoutEntries", File("none.ico", [] { return Bytes{0, 0, 1, 0, 0, 0}; }), "no images"},
      {"IconEntryOutsideFile",
       File("outside.ico",
            [=] {
              Bytes b = icon();
              b[18] = 0xFF, b[19] = 0xFF;
              return b;
            }),
       "outside the file"},
      {"IconDirectoryPastEnd",
       File("short.ico",
            [=] {
              Bytes b = icon();
              b[4] = 200;
              return b;
            }),
       "longer than the file"},
      // The directory agrees with the file, but the bitmap inside ends half way.
      {"IconEntryCutShort",
       File("cut.ico",
            [] {
              IconImage image = BitmapIconImage(Quadrants(32, 32, 128));
              image.bytes.resize(image.bytes.size() / 2);
              return AssembleIcon({image});
            }),
       "ends before the picture is complete", VerdictOf("ico", "image/x-icon", FirstEntryAsIcon)},
      // A PNG entry that ends half way: refused by its missing end marker, whatever the decoder.
      {"IconPngEntryCutShort",
       File("cut-png.ico",
            [] {
              IconImage image = PngIconImage(Quadrants(32, 32, 128));
              image.bytes.resize(image.bytes.size() / 2);
              return AssembleIcon({image});
            }),
       "ends before the picture is complete"},
      {"IconCorruptBitmap",
       File("garbage.ico",
            [=] {
              Bytes b = icon();
              std::fill(b.begin() + 22, b.begin() + 62, 0xEE);
              return b;
            }),
       "garbage.ico"},
      {"CursorNamedIco", File("wrong.ico", [] { return Bytes{0, 0, 7, 0, 1, 0}; }), "not an icon"},
  };
}

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFileTest, EndsInPictureError) {
  const BadFile& c = GetParam();
  TempDir dir;
  const std::string path = c.make(dir);
  const auto load = [&] {
    try {
      TPicture picture;
      picture.LoadFromFile(path);
      picture.Bitmap();
      std::fprintf(stderr, "loaded without an error\n");
      return 1;
    } catch (const platform::PictureError& error) {
      const std::string prefix = "Picture: " + path + ": ";
      std::string reason = c.reason;
      if (c.decoderVerdict) {
        if (const std::optional<std::string> refusal = c.decoderVerdict(path))
          reason = !refusal->empty() ? *refusal : "not a decodable image";
      }
      const std::string message = error.what();
      if (message.starts_with(prefix) && message.find(reason) != std::string::npos) return 0;
      std::fprintf(stderr, "message \"%s\" does not begin with \"%s\" or lacks \"%s\"\n", message.c_str(),
                   prefix.c_str(), reason.c_str());
      return 2;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "not a platform::PictureError: %s\n", error.what());
      return 3;
    }
  };
  // A signal: the load died (SIGALRM: it hung); a code: see the piece's message.
  EXPECT_CONTAINED(load, rlim_t{768} << 20);
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A refused picture harms no other ------------------------------------------------------------------

// Where gdk-pixbuf decodes through glycin, a decoder in another process that is handed a header declaring
// a huge size takes that memory and aborts, and the next picture then fails on the dead connection. Each
// refusal here is followed at once by a valid picture, which must decode every time.
TEST(Picture, ARefusedPictureHarmsNoOther) {
  TempDir dir;
  const std::string valid = dir.Write("valid.jpg", Jpeg(Quadrants(64, 48)));
  const std::vector<std::string> refused = {
      dir.Write("huge.png", PngClaiming(100000, 100000)),
      dir.Write("huge-png.ico", AssembleIcon({{PngClaiming(100000, 100000), 0, 0, 32}})),
      dir.Write("huge.jpg", JpegClaiming(60000, 60000)),
      dir.Write("gif.png", GifClaiming(65535, 65535)),
      dir.Write("huge.tif", TiffClaiming(20000, 20000)),
  };
  for (int round = 0; round < 3; ++round) {
    for (const std::string& path : refused) {
      SCOPED_TRACE(path);
      TPicture picture;
      EXPECT_THROW(picture.LoadFromFile(path), platform::PictureError);
      TPicture next;
      EXPECT_NO_THROW(next.LoadFromFile(valid));
    }
  }
}

bool DecodesThroughGlycin() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/libglycin") != std::string::npos) return true;
  }
  return false;
}

// The processes below this one (glycin's sandbox and the decoders in it).
std::vector<pid_t> Descendants() {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t parent = 0;
    if (rest >> state >> parent) parents[std::stoi(name)] = parent;
  }
  std::vector<pid_t> found = {getpid()};
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const auto& [pid, parent] : parents) {
      if (parent == found[i]) found.push_back(pid);
    }
  }
  found.erase(found.begin());
  return found;
}

// A decoder process that dies between two pictures (as one does that runs out of memory) costs the next
// picture nothing: the decode that meets the closed connection is tried once more, and -v says so.
TEST(Picture, ALostDecoderProcessIsReplaced) {
  if (!DecodesThroughGlycin()) GTEST_SKIP() << "gdk-pixbuf decodes in this process here (no glycin)";
  TempDir dir;
  const std::string valid = dir.Write("valid.jpg", Jpeg(Quadrants(64, 48)));
  std::vector<std::string> notes;
  const platform::PictureNoteReporter previous =
      platform::SetPictureNoteReporter([&notes](const std::string& note) { notes.push_back(note); });
  for (int round = 0; round < 6; ++round) {
    TPicture first;
    ASSERT_NO_THROW(first.LoadFromFile(valid));
    const std::vector<pid_t> decoders = Descendants();
    ASSERT_FALSE(decoders.empty()) << "no decoder process below this one";
    for (const pid_t pid : decoders) kill(pid, SIGKILL);
    TPicture next;
    EXPECT_NO_THROW(next.LoadFromFile(valid)) << "round " << round;
  }
  platform::SetPictureNoteReporter(previous);
  for (const std::string& note : notes) {
    EXPECT_TRUE(note.starts_with(valid + ": ")) << note;
    EXPECT_TRUE(note.ends_with("; decoded again by a new decoder process")) << note;
  }
}

}  // namespace
