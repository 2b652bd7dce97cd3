// Textures from image files on a real GL context: real files decoded by gdk-pixbuf, uploaded through
// the pixel-layout table and read back with GL; the table itself; the "Undefiniertes Format" message,
// scripted and once as the real GTK dialog.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "formats/pixel_conversion.h"
#include "harness/picture_files.h"
#include "harness/temp_dir.h"
#include "oglTextur.h"
#include "platform/gtk/message_box.h"
#include "support/gl_context.h"
#include "support/needs_display.h"

using namespace platform::gl;
using namespace testpictures;
using harness::TempDir;

namespace {

// Replaces the message box by a recorder for the life of the object.
class MessageRecorder {
 public:
  MessageRecorder() {
    previous_ = platform::SetMessageBoxHandler([this](const std::string& text) { messages.push_back(text); });
  }
  ~MessageRecorder() { platform::SetMessageBoxHandler(std::move(previous_)); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;
  std::vector<std::string> messages;

 private:
  platform::MessageBoxHandler previous_;
};

class TextureFileTest : public ::testing::Test {
 protected:
  void SetUp() override { TestGLContext(); }
  TempDir dir;
};

// Pixel (x, y) of a read-back level, (0, 0) being the first row GL holds (t = 0).
Rgba TexturePixel(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// --- Real files ----------------------------------------------------------------------------------------

struct FileCase {
  const char* name;
  const char* fileName;
  std::function<Bytes(const Image&)> encode;
  Image image;
  GLenum internalFormat;  // row 1 uploads GL_RGBA8, row 4 GL_RGB8
  int tolerance;
};

Bytes Png(const Image& image) {
  return Encode(image, "png");
}

std::vector<FileCase> FileCases() {
  return {
      {"PngWithAlpha", "tree.png", Png, Quadrants(64, 48, 128), GL_RGBA8, 0},
      {"PngOpaque", "plain.png", Png, Quadrants(64, 48), GL_RGB8, 0},
      {"Jpeg", "forest.jpg",
       [](const Image& i) {
         return Encode(i, "jpeg", {{"quality", "100"}});
       },
       Quadrants(64, 48), GL_RGB8, 8},
      {"Bmp", "plain.bmp", [](const Image& i) { return Encode(i, "bmp"); }, Quadrants(30, 20), GL_RGB8, 0},
      {"GifTransparent", "sprite.gif", EncodeGif, Quadrants(30, 20, 0), GL_RGBA8, 0},
      {"Icon", "project.ico",
       [](const Image& i) {
         return AssembleIcon({BitmapIconImage(Quadrants(16, 16, 128)), BitmapIconImage(i),
                              PngIconImage(Quadrants(256, 256, 128))});
       },
       Quadrants(128, 128, 128), GL_RGBA8, 0},
  };
}

class FileTextureTest : public TextureFileTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileTextureTest, ReadsBackTheFilesPixelsTopRowAtT0) {
  const FileCase& c = GetParam();
  const std::string path = dir.Write(c.fileName, c.encode(c.image));
  MessageRecorder box;
  TTexturBuffer texture;
  texture.LoadTextureFromFile(path);

  EXPECT_TRUE(box.messages.empty());
  EXPECT_EQ(testgl::BoundTexture2D(), 0);
  ASSERT_NE(texture.TextureID, 0u);
  const std::vector<uint8_t> rgba = testgl::ReadTextureRGBA(texture.TextureID, 0);
  glBindTexture(GL_TEXTURE_2D, texture.TextureID);
  EXPECT_EQ(testgl::LevelWidth(0), c.image.width);
  EXPECT_EQ(testgl::LevelHeight(0), c.image.height);
  EXPECT_EQ(static_cast<GLenum>(testgl::LevelInternalFormat(0)), c.internalFormat);
  glBindTexture(GL_TEXTURE_2D, 0);
  for (const auto& [xy, expected] : QuadrantSamples(c.image)) {
    const Rgba got = TexturePixel(rgba, c.image.width, xy.first, xy.second);
    EXPECT_TRUE(Near(got, expected, c.tolerance))
        << "texel (" << xy.first << "," << xy.second << ") is " << got << ", expected " << expected;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FileTextureTest, ::testing::ValuesIn(FileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextureFileTest, A300By200PictureBecomesA300By200Texture) {
  const std::string path = dir.Write("wide.png", Png(Quadrants(300, 200)));
  TTexturBuffer texture;
  texture.LoadTextureFromFile(path);
  glBindTexture(GL_TEXTURE_2D, texture.TextureID);
  EXPECT_EQ(testgl::LevelWidth(0), 300);
  EXPECT_EQ(testgl::LevelHeight(0), 200);
  glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(TextureFileTest, UnloadableFilesAreSilentAndLeaveNoImage) {
  const std::string notAPicture = dir.Write("notes.png", Bytes{'h', 'e', 'l', 'l', 'o'});
  for (const std::string& path : {dir.Path("missing.png"), notAPicture, dir.Path("missing.xyz")}) {
    MessageRecorder box;
    TTexturBuffer texture;
    const GLuint name = texture.TextureID;
    texture.LoadTextureFromFile(path);
    EXPECT_TRUE(box.messages.empty()) << path;
    EXPECT_EQ(texture.TextureID, name) << path;
    glBindTexture(GL_TEXTURE_2D, texture.TextureID);
    EXPECT_EQ(testgl::LevelWidth(0), 0) << path;
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

TEST_F(TextureFileTest, FailedLoadKeepsTheEarlierImage) {
  TTexturBuffer texture;
  texture.LoadTextureFromFile(dir.Write("first.png", Png(Quadrants(8, 6))));
  texture.LoadTextureFromFile(dir.Path("missing.png"));
  glBindTexture(GL_TEXTURE_2D, texture.TextureID);
  EXPECT_EQ(testgl::LevelWidth(0), 8);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// --- The pixel-layout table ----------------------------------------------------------------------------

TRawImageDescription Layout(uint8_t bits, std::array<uint8_t, 8> channels) {
  TRawImageDescription d;
  d.BitsPerPixel = bits;
  d.RedPrec = channels[0], d.RedShift = channels[1], d.GreenPrec = channels[2], d.GreenShift = channels[3];
  d.BluePrec = channels[4], d.BlueShift = channels[5], d.AlphaPrec = channels[6], d.AlphaShift = channels[7];
  return d;
}

struct LayoutCase {
  const char* name;
  TRawImageDescription description;
  TGLTextureFormat format;  // all zero: no row matches, the message box shows
};

class LayoutTableTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTableTest, FindsTheFirstMatchingRow) {
  const LayoutCase& c = GetParam();
  MessageRecorder box;
  const TGLTextureFormat got = FindTextureFormat(c.description);
  EXPECT_EQ(got.InternalFormat, c.format.InternalFormat);
  EXPECT_EQ(got.PixelFormat, c.format.PixelFormat);
  EXPECT_EQ(got.PixelType, c.format.PixelType);
  EXPECT_EQ(box.messages.size(), c.format.PixelFormat == 0 ? 1u : 0u);
}

constexpr TGLTextureFormat kNone{0, 0, 0};
constexpr TGLTextureFormat kRgba8Bgra{GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};

INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutTableTest,
    ::testing::Values(
        LayoutCase{"Row1Bgra", Layout(32, {8, 16, 8, 8, 8, 0, 8, 24}), kRgba8Bgra},
        LayoutCase{"Row2Rgba", Layout(32, {8, 0, 8, 8, 8, 16, 8, 24}), {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}},
        LayoutCase{
            "Row3AlphaShift24", Layout(32, {8, 16, 8, 8, 8, 0, 0, 24}), {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE}},
        LayoutCase{
            "Row4AlphaShift0", Layout(32, {8, 16, 8, 8, 8, 0, 0, 0}), {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE}},
        LayoutCase{"NoRowForAlphaShift8", Layout(32, {8, 16, 8, 8, 8, 0, 0, 8}), kNone},
        // Row 5 asks for green shift 8 and alpha shift 24 in an 8-bit pixel, as the table has it...
        LayoutCase{"Row5Luminance",
                   Layout(8, {8, 0, 8, 8, 8, 0, 0, 24}),
                   {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE}},
        // ...so a plain 8-bit grey description, every shift 0, matches nothing.
        LayoutCase{"PlainGreyMatchesNothing", Layout(8, {8, 0, 8, 0, 8, 0, 0, 0}), kNone},
        LayoutCase{"Row6Bgr", Layout(24, {8, 16, 8, 8, 8, 0, 0, 0}), {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}},
        LayoutCase{"Packed565MatchesNothing", Layout(16, {5, 11, 6, 5, 5, 0, 0, 0}), kNone},
        LayoutCase{"Depth32WithAlphaPrecOnlyMatchesNothing", Layout(32, {8, 16, 8, 8, 8, 0, 8, 0}), kNone}),
    [](const auto& info) { return std::string(info.param.name); });

// --- An opaque picture on a 16-bit display: no row, a message, no texture ------------------------------

// What an opaque 3 × 2 JPEG becomes on a 16-bit display.
formats::ConvertedPixels Picture565() {
  static const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 9, 9, 9, 200, 100, 50, 1, 2, 3};
  return formats::ConvertPixels({rgb, sizeof rgb, 12, 3, 2, false}, formats::ChooseLayout(false, false, 16));
}

TEST_F(TextureFileTest, SixteenBitPictureShowsTheMessageAndDropsTheTextureName) {
  const formats::ConvertedPixels picture = Picture565();
  TRawImage raw;
  raw.Description = picture.description;
  raw.Data = picture.data.data();
  raw.DataSize = picture.data.size();
  MessageRecorder box;
  TTexturBuffer texture;
  const GLuint name = texture.TextureID;
  texture.LoadTextureFromRawImage(raw);

  ASSERT_EQ(box.messages.size(), 1u);
  const std::string& text = box.messages[0];
  // Lines are CR LF separated; the third reads the bits per pixel.
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Undefiniertes Format");
  EXPECT_EQ(lines[2], "BitsPerPixel:16");
  EXPECT_EQ(texture.TextureID, 0u);
  // Nothing was uploaded under the name made at creation.
  glBindTexture(GL_TEXTURE_2D, name);
  EXPECT_EQ(testgl::LevelWidth(0), 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// --- What became of each file, for -v ---------------------------------------------------------------

// Every LoadTextureFromFile reports once: what the file held and the row it took, or why it was passed
// over; a picture with no row says so.
TEST_F(TextureFileTest, ReportsWhatBecameOfEachFile) {
  dir.Write("leaf.png", Encode(Quadrants(6, 4, 128), "png"));
  const testpictures::Bytes noise = {'n', 'o', 'i', 's', 'e'};
  dir.Write("noise.jpg", noise);
  std::vector<std::string> lines;
  const TextureFileReporter previous = SetTextureFileReporter(
      [&lines](const TextureFileReport& report) { lines.push_back(DescribeTextureFile(report)); });
  for (const char* name : {"leaf.png", "missing.png", "noise.jpg"}) {
    TTexturBuffer texture;
    texture.LoadTextureFromFile(dir.Path(name));
  }
  // A context that holds only sides that are powers of two leaves the 6 x 4 picture out: it took no row.
  InstallGLFallbacks({.powerOfTwoSidesOnly = true});
  testing::internal::CaptureStderr();
  {
    TTexturBuffer texture;
    texture.LoadTextureFromFile(dir.Path("leaf.png"));
  }
  const std::string said = testing::internal::GetCapturedStderr();
  InstallGLFallbacks({});
  SetTextureFileReporter(previous);
  const std::string leaf = dir.Path("leaf.png") +
                           ": 6x4, 32 bits per pixel, red 8/16, green 8/8, blue 8/0, alpha 8/24 "
                           "(precision/shift): ";
  EXPECT_EQ(lines, (std::vector<std::string>{
                       leaf + "row 1, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE",
                       dir.Path("missing.png") + ": passed over: No such file or directory",
                       dir.Path("noise.jpg") + ": passed over: not a jpeg file",
                       leaf + "passed over: sides that are not powers of two",
                   }));
  EXPECT_EQ(said, "texscene: " + dir.Path("leaf.png") +
                      " is 6 x 4 pixels: sides that are not powers of two need OpenGL 2.0 or "
                      "GL_ARB_texture_non_power_of_two, and this OpenGL context has neither; it is left "
                      "out\n");

  TextureFileReport noRow;
  noRow.fileName = "Wald.jpg";
  noRow.decoded = true;
  noRow.description = Picture565().description;
  EXPECT_EQ(
      DescribeTextureFile(noRow),
      "Wald.jpg: 3x2, 16 bits per pixel, red 5/11, green 6/5, blue 5/0, alpha 0/0 (precision/shift): no "
      "table row: the message box");
}

TEST(UndefinedFormatMessage, IsExactlyTheGermanText) {
  EXPECT_EQ(UndefinedFormatMessage(Picture565().description),
            "Undefiniertes Format\r\n"
            "\r\n"
            "BitsPerPixel:16\r\n"
            "\r\n"
            "RedPrec:     5\r\n"
            "RedShift:    11\r\n"
            "\r\n"
            "GreenPrec:   6\r\n"
            "GreenShift:  5\r\n"
            "\r\n"
            "BluePrec:    5\r\n"
            "BlueShift:   0\r\n"
            "\r\n"
            "\r\n"
            "AlphaPrec:   0\r\n"
            "AlphaShift:  0\r\n"
            "\r\n");
}

// --- The real dialog -------------------------------------------------------------------------------------

// Looks for the visible message dialog and answers it with OK; keeps looking until it is there.
gboolean CloseMessageDialog(gpointer data) {
  auto* seenText = static_cast<std::string*>(data);
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* dialog = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* widget = static_cast<GtkWidget*>(item->data);
    if (GTK_IS_MESSAGE_DIALOG(widget) && gtk_widget_get_visible(widget)) dialog = widget;
  }
  g_list_free(windows);
  if (dialog == nullptr) return G_SOURCE_CONTINUE;
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  *seenText = text != nullptr ? text : "";
  g_free(text);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  return G_SOURCE_REMOVE;
}

TEST_F(TextureFileTest, RealDialogIsModalAndReturnsWhenClosed) {
  std::string seenText;
  const guint source = g_timeout_add(100, CloseMessageDialog, &seenText);
  alarm(60);  // a dialog nobody closes would hang the suite: fail loudly instead
  const TGLTextureFormat format = FindTextureFormat(Picture565().description);
  alarm(0);
  if (seenText.empty()) g_source_remove(source);
  EXPECT_EQ(format.PixelFormat, 0u);
  ASSERT_FALSE(seenText.empty()) << "the dialog was never seen";
  // GTK breaks lines at LF only: the text shown has no CR.
  EXPECT_EQ(seenText.find('\r'), std::string::npos);
  EXPECT_EQ(seenText.rfind("Undefiniertes Format\n\nBitsPerPixel:16\n", 0), 0u);
}

}  // namespace
