// The decoder for a picture file's extension is the installed gdk-pixbuf's format that lists that
// extension (or the kind's MIME type), whatever the format is called there: this test process runs with
// a copy of the system's loader registry changed as gdk-pixbuf 2.44 has it (its XPM loader named
// "legacy-xpm" and listing no extension, only its MIME type; no ICNS loader), and XPM files still
// decode, while an ICNS file is one clear reason. (2.44 itself keeps no such registry file.) Without bwrap on
// PATH, a decoder that runs in glycin's sandbox (gdk-pixbuf 2.44) says that its sandbox could not run.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/picture_files.h"
#include "harness/temp_dir.h"
#include "platform/picture/picture.h"

using namespace testpictures;
using harness::TempDir;

namespace {

// The system's registry (gdk-pixbuf-query-loaders' cache), with `from`'s format renamed `to` and listing
// no extension, and the format `dropped` left out. Entries are blocks of lines parted by blank lines: the
// module's path, then "name" flags "domain" "description" "licence", then the MIME types, extensions and
// signatures.
std::string ChangedRegistry(const std::string& cache, const std::string& from, const std::string& to,
                            const std::string& dropped) {
  std::ifstream in(cache);
  std::ostringstream out;
  std::vector<std::string> block;
  const auto flush = [&] {
    const bool drop = block.size() > 1 && block[1].rfind("\"" + dropped + "\" ", 0) == 0;
    if (block.size() > 1 && block[1].rfind("\"" + from + "\" ", 0) == 0) {
      block[1] = "\"" + to + "\"" + block[1].substr(from.size() + 2);
      if (block.size() > 3) block[3] = "\"\"";
    }
    if (!drop) {
      for (const std::string& line : block) out << line << "\n";
    }
    block.clear();
  };
  for (std::string line; std::getline(in, line);) {
    block.push_back(line);
    if (line.empty()) flush();
  }
  flush();
  return out.str();
}

// Set before anything in the process asks gdk-pixbuf for its formats.
class RegistryOf244 : public ::testing::Environment {
 public:
  void SetUp() override {
    std::ifstream cache(TEXSCENE_PIXBUF_LOADERS_CACHE);
    if (!cache) return;  // no registry file to change: the tests of it say so
    registry_ = std::make_unique<TempDir>();
    const std::string text = ChangedRegistry(TEXSCENE_PIXBUF_LOADERS_CACHE, "xpm", "legacy-xpm", "icns");
    const std::string path = registry_->Write("loaders.cache", Bytes(text.begin(), text.end()));
    setenv("GDK_PIXBUF_MODULE_FILE", path.c_str(), 1);
  }

 private:
  std::unique_ptr<TempDir> registry_;
};
[[maybe_unused]] const auto* const kRegistry = ::testing::AddGlobalTestEnvironment(new RegistryOf244);

// The names of gdk-pixbuf's formats in this process.
std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* at = formats; at != nullptr; at = at->next) {
    gchar* name = gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(at->data));
    names.push_back(name);
    g_free(name);
  }
  g_slist_free(formats);
  return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

#define EXPECT_REGISTRY_OF_244()                                                         \
  if (std::getenv("GDK_PIXBUF_MODULE_FILE") == nullptr)                                  \
    GTEST_SKIP() << "no loader registry at " TEXSCENE_PIXBUF_LOADERS_CACHE " to change"; \
  ASSERT_TRUE(Has(FormatNames(), "legacy-xpm")) << "the changed registry was not taken"; \
  ASSERT_FALSE(Has(FormatNames(), "xpm"));                                               \
  ASSERT_FALSE(Has(FormatNames(), "icns"))

TEST(PictureDecoders, AFormatUnderItsNewNameStillDecodes) {
  EXPECT_REGISTRY_OF_244();
  TempDir dir;
  const Image image = Quadrants(30, 20, 0);
  TPicture picture;
  picture.LoadFromFile(dir.Write("sprite.xpm", EncodeXpm(image)));
  const TRawImage& raw = picture.Bitmap().RawImage();
  ASSERT_EQ(raw.Description.Width, 30u);
  ASSERT_EQ(raw.Description.Height, 20u);
  for (const auto& [xy, expected] : QuadrantSamples(image)) {
    const uint8_t* p =
        raw.Data + static_cast<std::size_t>(xy.second) * raw.Description.BytesPerLine + 4 * xy.first;
    const Rgba got{p[2], p[1], p[0], p[3]};
    EXPECT_TRUE(Near(got, expected, 0)) << "pixel (" << xy.first << "," << xy.second << ") is " << got;
  }
}

TEST(PictureDecoders, AFormatTheLibraryLacksIsOneClearReason) {
  EXPECT_REGISTRY_OF_244();
  TempDir dir;
  const std::string path = dir.Write("app.icns", EncodeIcns(Encode(Quadrants(256, 256), "png")));
  TPicture picture;
  try {
    picture.LoadFromFile(path);
    FAIL() << "an ICNS file decoded without an ICNS loader";
  } catch (const platform::PictureError& error) {
    EXPECT_EQ(error.Reason(), path + ": no decoder for the icns format in this gdk-pixbuf");
  }
}

// Where the decoders need no sandbox (gdk-pixbuf 2.42) the picture decodes as ever; where they do and
// it cannot run, the reason says so.
TEST(PictureDecoders, ADecoderWhoseSandboxCannotRunSaysSo) {
  TempDir dir;
  const std::string path = dir.Write("leaf.png", Encode(Quadrants(16, 16), "png"));
  const std::string previous = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  TPicture picture;
  std::string reason;
  try {
    picture.LoadFromFile(path);
  } catch (const platform::PictureError& error) {
    reason = error.Reason();
  }
  setenv("PATH", previous.c_str(), 1);
  if (!reason.empty()) {
    EXPECT_NE(reason.find("the decoder's sandbox could not run"), std::string::npos) << reason;
  } else {
    EXPECT_EQ(picture.Bitmap().RawImage().Description.Width, 16u);
  }
}

}  // namespace
