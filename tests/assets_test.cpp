// The committed sample pictures and icons, decoded with gdk-pixbuf's real decoders: sizes, the quarter
// turn of the background, real transparency around the tree and the leaf, and the icon files' six
// 32-bit entries (256 stored as PNG, the rest as bitmaps with an AND mask).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "formats/bytes.h"

namespace fs = std::filesystem;

namespace {

// Set when the tests are built, so the committed files are found whatever the working directory
// is.
const fs::path kSource = TEXSCENE_SOURCE_DIR;

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector and no error; the test then fails at its size
// check or when decoding.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct PixbufDeleter {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

// Decodes with the named gdk-pixbuf decoder; empty on failure, with the reason in `error`.
Pixbuf Decode(const Bytes& bytes, const char* type, std::string& error) {
  GError* gerror = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &gerror);
  Pixbuf pixbuf;
  // A successful write is not enough: closing tells the decoder that the data has ended, and a
  // truncated picture may be reported only then.
  if (loader != nullptr && gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &gerror) &&
      gdk_pixbuf_loader_close(loader, &gerror)) {
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf it returns. The extra reference keeps the picture alive after the
    // loader is released below.
    if (decoded != nullptr) pixbuf.reset(GDK_PIXBUF(g_object_ref(decoded)));
  } else if (loader != nullptr) {
    // A loader must be closed before its last reference goes. Passing null for the error keeps the
    // reason of the first failure in `gerror`.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  if (gerror != nullptr) {
    error = gerror->message;
    g_error_free(gerror);
  }
  if (loader != nullptr) g_object_unref(loader);
  return pixbuf;
}

int Alpha(const Pixbuf& pixbuf, int x, int y) {
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  // Assumes four bytes per pixel with alpha last, so the picture must have an alpha channel. Rows
  // may be padded, hence the rowstride: with a rowstride of 1024, pixel (1, 2) has its alpha at 2
  // * 1024 + 4 + 3 = 2055.
  return pixels[y * gdk_pixbuf_get_rowstride(pixbuf.get()) + x * 4 + 3];
}

// Transparent in all four corners, and with opaque pixels somewhere.
void ExpectCutOut(const Pixbuf& pixbuf, const std::string& what) {
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get())) << what;
  const int w = gdk_pixbuf_get_width(pixbuf.get()), h = gdk_pixbuf_get_height(pixbuf.get());
  // Alpha values are never negative, so a sum of 0 means that each corner is 0.
  EXPECT_EQ(
      Alpha(pixbuf, 0, 0) + Alpha(pixbuf, w - 1, 0) + Alpha(pixbuf, 0, h - 1) + Alpha(pixbuf, w - 1, h - 1),
      0)
      << what;
  int opaque = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) opaque += Alpha(pixbuf, x, y) == 255;
  }
  // More than an eighth of the area: over 32 pixels at 16 x 16, over 8192 at 256 x 256. A fully
  // transparent picture would pass the corner check alone.
  EXPECT_GT(opaque, w * h / 8) << what;
}

// A picture of assets/ as shipped, read from its file, which holds fewer than `maxBytes`, and decoded
// with the named decoder: empty on failure, with the reason in `error`.
Pixbuf DecodeAsset(const char* name, const char* type, std::size_t maxBytes, std::string& error) {
  const Bytes bytes = ReadBytes(kSource / "assets" / name);
  EXPECT_LT(bytes.size(), maxBytes) << name;
  return Decode(bytes, type, error);
}

// `at` is not checked against the size here; the caller keeps the whole field inside `b`.
unsigned Le16(const Bytes& b, std::size_t at) {
  return formats::Le16(b.data() + at);
}
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return formats::Le32(b.data() + at);
}

TEST(Assets, BackgroundIsAnOpaqueJpegStoredAQuarterTurnClockwise) {
  std::string error;
  const Pixbuf pixbuf = DecodeAsset("Wald.jpg", "jpeg", 150u * 1024, error);
  ASSERT_TRUE(pixbuf) << error;
  EXPECT_FALSE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
  // Drawn 512 wide and 480 high, then turned: the sky, upright at the top, lies along the right edge.
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 480);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), 512);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guchar* sky = pixels + 256 * stride + 470 * 3;
  const guchar* meadow = pixels + 256 * stride + 10 * 3;
  EXPECT_GT(sky[2], sky[1]) << "blue sky expected at the right edge";
  EXPECT_GT(meadow[1], meadow[2]) << "green meadow expected at the left edge";
}

TEST(Assets, TreeIsASquarePngWithRealTransparencyStandingOnTheBottomEdge) {
  std::string error;
  const Pixbuf pixbuf = DecodeAsset("baum.png", "png", 100u * 1024, error);
  ASSERT_TRUE(pixbuf) << error;
  ASSERT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 256);
  ASSERT_EQ(gdk_pixbuf_get_height(pixbuf.get()), 256);
  ExpectCutOut(pixbuf, "baum.png");
  EXPECT_EQ(Alpha(pixbuf, 128, 255), 255) << "the trunk reaches the bottom edge";
  int soft = 0;  // anti-aliased edge pixels
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) soft += Alpha(pixbuf, x, y) > 0 && Alpha(pixbuf, x, y) < 255;
  }
  EXPECT_GT(soft, 200);
}

class IconFile : public testing::TestWithParam<const char*> {};

TEST_P(IconFile, HoldsSixThirtyTwoBitSizesEachDecodable) {
  const Bytes ico = ReadBytes(kSource / GetParam());
  // The 6-byte header and six 16-byte directory entries, 102 bytes, must be there before their
  // fields are read.
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  EXPECT_EQ(Le16(ico, 0), 0u);
  EXPECT_EQ(Le16(ico, 2), 1u);
  ASSERT_EQ(Le16(ico, 4), 6u);
  const int sizes[] = {256, 128, 64, 48, 32, 16};
  for (int i = 0; i < 6; ++i) {
    // Entries follow the header without gaps: the third, i = 2, starts at 6 + 32 = 38.
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    const int size = sizes[i];
    SCOPED_TRACE(std::to_string(size));
    // Width and height have one byte each, in which 256 is written as 0; the smaller sizes stand
    // as they are.
    EXPECT_EQ(ico[entry], size % 256);
    EXPECT_EQ(ico[entry + 1], size % 256);
    EXPECT_EQ(Le16(ico, entry + 6), 32u);
    const std::uint32_t length = Le32(ico, entry + 8), offset = Le32(ico, entry + 12);
    // Added as size_t, since two 32-bit values could wrap around and pass. The copy below relies
    // on this bound.
    ASSERT_LE(std::size_t{offset} + length, ico.size());
    const Bytes body(ico.begin() + offset, ico.begin() + offset + length);
    std::string error;
    Pixbuf pixbuf;
    if (size == 256) {
      ASSERT_EQ(body[0], 0x89) << "the 256 image is stored as PNG";
      pixbuf = Decode(body, "png", error);
    } else {
      ASSERT_EQ(Le32(body, 0), 40u) << "bitmap header";
      // An icon's bitmap header counts both pixel blocks in its height: 96 for the 48 image.
      EXPECT_EQ(Le32(body, 8), static_cast<std::uint32_t>(2 * size)) << "colour rows and mask rows";
      EXPECT_EQ(Le16(body, 14), 32u);
      // The mask has one bit per pixel and rows padded to four bytes: 48 pixels need 79 / 32 = 2
      // words, so 8 bytes. The whole 48 image is then 40 + 9216 + 384 = 9640 bytes.
      const std::size_t maskStride = (static_cast<std::size_t>(size) + 31) / 32 * 4;
      EXPECT_EQ(body.size(), 40 + static_cast<std::size_t>(size) * size * 4 + maskStride * size);
      // A one-image icon around this entry, for gdk-pixbuf's own icon decoder.
      Bytes single(ico.begin(), ico.begin() + 6);
      // The low byte of the image count; the high byte is already 0, as the count read above was
      // 6.
      single[4] = 1;
      // Takes the entry up to its length field and leaves out the last four bytes, the offset,
      // which no longer fits.
      single.insert(single.end(), ico.begin() + static_cast<std::ptrdiff_t>(entry),
                    ico.begin() + static_cast<std::ptrdiff_t>(entry) + 12);
      // The new offset, little-endian: the image now starts right after the 6-byte header and one
      // 16-byte entry.
      single.insert(single.end(), {22, 0, 0, 0});
      single.insert(single.end(), body.begin(), body.end());
      pixbuf = Decode(single, "ico", error);
    }
    ASSERT_TRUE(pixbuf) << error;
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), size);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), size);
    ExpectCutOut(pixbuf, GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(Icons, IconFile, testing::Values("assets/project1.ico", "resources/texscene.ico"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // Names go by position in the list above, and test names must be
                           // unique: a third file needs a name of its own here.
                           return info.index == 0 ? std::string("Leaf") : std::string("Application");
                         });

TEST(Assets, ThemeIconsMatchTheApplicationIconSizes) {
  for (int size : {16, 32, 48, 64, 128, 256}) {
    std::string error;
    // The size in each file name is also the size expected of the decoded picture, so a file saved
    // under the wrong name fails.
    const Pixbuf pixbuf = Decode(
        ReadBytes(kSource / ("resources/icons/texscene-" + std::to_string(size) + ".png")), "png", error);
    ASSERT_TRUE(pixbuf) << size << ": " << error;
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), size);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), size);
    ExpectCutOut(pixbuf, "texscene-" + std::to_string(size) + ".png");
  }
}

}  // namespace
