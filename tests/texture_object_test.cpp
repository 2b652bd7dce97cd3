// TTexturBuffer and TTexParameter on a real GL context: what the loaders leave in GL (read back with GL),
// the exact GL calls of each operation (recorder), ownership, and the refusal of bad arguments.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "oglTextur.h"
#include "platform/gl/gl.h"
#include "support/contained_run.h"
#include "support/gl_context.h"
#include "support/gl_recorder.h"
#include "support/needs_display.h"

using namespace platform::gl;

static_assert(!std::is_copy_constructible_v<TTexturBuffer>);
static_assert(!std::is_copy_assignable_v<TTexturBuffer>);
// The copy operations are deleted and no move operations are declared, so moving picks the deleted copy:
// a texture object is not movable either; it stays where it was made, the one owner of its GL name.
static_assert(!std::is_move_constructible_v<TTexturBuffer>);
static_assert(!std::is_move_assignable_v<TTexturBuffer>);

bool operator==(const GLCall& a, const GLCall& b) {
  return a.name == b.name && a.args == b.args;
}
void PrintTo(const GLCall& call, std::ostream* out) {
  *out << call.Text();
}

namespace {

// Texture parameters the tests set (the program sets none of its own).
constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
constexpr GLenum GL_NEAREST = 0x2600;
constexpr GLenum GL_LINEAR = 0x2601;
constexpr GLenum GL_NEAREST_MIPMAP_LINEAR = 0x2702;
constexpr GLenum GL_CLAMP_TO_EDGE = 0x812F;

enum class Loader { RGBA, RGB332, SolidRed };

struct LoaderRow {
  const char* name;
  Loader loader;
  GLenum internalFormat, pixelFormat, pixelType;
};

const LoaderRow kLoaders[] = {
    {"RGBA", Loader::RGBA, 0x8058, 0x1908, 0x1401},
    {"RGB332", Loader::RGB332, 0x8051, 0x1907, 0x8032},
    {"SolidRed", Loader::SolidRed, 0x8058, 0x1908, 0x1401},
};

// Enough bytes for every 2 × 2 image below, in either layout.
const uint8_t kSomePixels[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};

void Load(TTexturBuffer& texture, Loader loader, int32_t width, int32_t height, const void* data) {
  switch (loader) {
    case Loader::RGBA:
      return texture.LoadTextureRGBA(width, height, data);
    case Loader::RGB332:
      return texture.LoadTextureRGB332(width, height, data);
    case Loader::SolidRed:
      return texture.LoadTextureSolidRed(width, height);
  }
}

double Address(const void* pointer) {
  return static_cast<double>(reinterpret_cast<std::uintptr_t>(pointer));
}

using RGBA = std::vector<uint8_t>;

RGBA Repeat(const RGBA& pixel, int count) {
  RGBA pixels;
  for (int i = 0; i < count; ++i) pixels.insert(pixels.end(), pixel.begin(), pixel.end());
  return pixels;
}

// A 3-3-2 byte (red in the top bits) widened to 8 bits a channel as GL does: value × 255 / max, rounded.
RGBA Expand332(uint8_t packed) {
  const auto widen = [](int value, int max) { return static_cast<uint8_t>((value * 255 + max / 2) / max); };
  return {widen(packed >> 5, 7), widen((packed >> 2) & 7, 7), widen(packed & 3, 3), 255};
}

// Each test starts with the shared context current and ends with units 0 and 1 unbound, unit 0 active.
class TextureObjectTest : public testing::Test {
 protected:
  void SetUp() override { TestGLContext(); }
  void TearDown() override {
    for (GLenum unit : {1u, 0u}) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
  }
};

// --- What GL holds after a load -------------------------------------------------------------------------

TEST_F(TextureObjectTest, SolidRedIsOpaqueRedEverywhere) {
  struct Case {
    int32_t width, height;
  };
  for (const Case c : {Case{1, 1}, Case{3, 2}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    TTexturBuffer texture;
    texture.LoadTextureSolidRed(c.width, c.height);
    EXPECT_EQ(testgl::ReadTextureRGBA(texture.TextureID, 0), Repeat({255, 0, 0, 255}, c.width * c.height));
  }
}

TEST_F(TextureObjectTest, RGBAReadsBackExactlyRowZeroFirst) {
  const RGBA pixels = {255, 0, 0,   255, 0,  255, 0,  128,  // row 0: opaque red, half-transparent green
                       0,   0, 255, 0,   10, 20,  30, 40};  // row 1: transparent blue, a dim grey-blue
  TTexturBuffer texture;
  texture.LoadTextureRGBA(2, 2, pixels.data());
  EXPECT_EQ(testgl::ReadTextureRGBA(texture.TextureID, 0), pixels);
  glBindTexture(GL_TEXTURE_2D, texture.TextureID);
  EXPECT_EQ(testgl::LevelInternalFormat(0), static_cast<int>(GL_RGBA8));
}

TEST_F(TextureObjectTest, RGB332RowsArePaddedToFourBytes) {
  // Width 3: each row holds 3 pixels and one padding byte, which must never show up as a texel.
  const uint8_t packed[8] = {0xE0, 0x1C, 0x03, 0xAA,   // red, green, blue, padding
                             0x25, 0x92, 0xFF, 0x55};  // (1,1,1), (4,4,2), white, padding
  TTexturBuffer texture;
  texture.LoadTextureRGB332(3, 2, packed);
  const RGBA texels = testgl::ReadTextureRGBA(texture.TextureID, 0);
  ASSERT_EQ(texels.size(), 6u * 4);
  for (int pixel = 0; pixel < 6; ++pixel) {
    const RGBA expected = Expand332(packed[pixel / 3 * 4 + pixel % 3]);
    for (int channel = 0; channel < 4; ++channel) {
      EXPECT_NEAR(texels[pixel * 4 + channel], expected[channel], 1)
          << "pixel " << pixel << " channel " << channel;
    }
  }
  glBindTexture(GL_TEXTURE_2D, texture.TextureID);
  EXPECT_EQ(testgl::LevelInternalFormat(0), static_cast<int>(GL_RGB8));
}

TEST_F(TextureObjectTest, MipmapChainExistsOnlyWithUseMipmap) {
  for (const bool useMipmap : {true, false}) {
    SCOPED_TRACE(useMipmap ? "UseMipmap" : "no mipmaps");
    TTexturBuffer texture;
    texture.UseMipmap = useMipmap;
    texture.LoadTextureSolidRed(4, 4);
    glBindTexture(GL_TEXTURE_2D, texture.TextureID);
    if (useMipmap) {
      EXPECT_EQ(testgl::LevelWidth(1), 2);
      EXPECT_EQ(testgl::LevelHeight(1), 2);
      EXPECT_EQ(testgl::LevelWidth(2), 1);
      EXPECT_EQ(testgl::LevelHeight(2), 1);
      EXPECT_EQ(testgl::ReadTextureRGBA(texture.TextureID, 2), RGBA({255, 0, 0, 255}));
    } else {
      EXPECT_EQ(testgl::LevelWidth(1), 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

TEST_F(TextureObjectTest, ParametersTakeEffectAtTheNextUpload) {
  TTexturBuffer texture;
  texture.LoadTextureSolidRed(2, 2);
  texture.TexParameter->Add(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  texture.TexParameter->Add(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // GL's defaults until the next upload.
  EXPECT_EQ(testgl::TexParameter(texture.TextureID, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
  EXPECT_EQ(testgl::TexParameter(texture.TextureID, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  texture.LoadTextureSolidRed(2, 2);
  EXPECT_EQ(testgl::TexParameter(texture.TextureID, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(testgl::TexParameter(texture.TextureID, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
}

// --- Bindings -------------------------------------------------------------------------------------------

TEST_F(TextureObjectTest, LoadersLeaveNothingBoundOnTheActiveUnit) {
  TTexturBuffer other;
  other.LoadTextureSolidRed(1, 1);
  for (const GLenum unit : {0u, 1u}) {
    for (const LoaderRow& row : kLoaders) {
      SCOPED_TRACE(std::string(row.name) + " on unit " + std::to_string(unit));
      TTexturBuffer texture;
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, other.TextureID);
      Load(texture, row.loader, 2, 2, kSomePixels);
      EXPECT_EQ(testgl::BoundTexture2D(), 0);
      EXPECT_EQ(testgl::ActiveTextureUnit(), static_cast<int>(unit));
    }
  }
}

TEST_F(TextureObjectTest, ActivateAndBindBindsOnTheGivenUnitOrUnitZero) {
  TTexturBuffer texture;
  texture.LoadTextureSolidRed(1, 1);
  texture.ActivateAndBind(1);
  EXPECT_EQ(testgl::ActiveTextureUnit(), 1);
  EXPECT_EQ(testgl::BoundTexture2D(), static_cast<int>(texture.TextureID));
  texture.ActivateAndBind();
  EXPECT_EQ(testgl::ActiveTextureUnit(), 0);
  EXPECT_EQ(testgl::BoundTexture2D(), static_cast<int>(texture.TextureID));
}

// --- Lifetime of the GL name ----------------------------------------------------------------------------

TEST_F(TextureObjectTest, CreationGeneratesADistinctNameAndDestructionDeletesIt) {
  std::vector<std::unique_ptr<TTexturBuffer>> textures;
  std::set<GLuint> names;
  for (int i = 0; i < 3; ++i) {
    textures.push_back(std::make_unique<TTexturBuffer>());
    EXPECT_NE(textures.back()->TextureID, 0u);
    names.insert(textures.back()->TextureID);
  }
  EXPECT_EQ(names.size(), 3u);

  // glIsTexture is false for a name that was never bound, so load first.
  const GLuint name = textures.front()->TextureID;
  textures.front()->LoadTextureSolidRed(1, 1);
  ASSERT_TRUE(testgl::IsTexture(name));
  textures.front().reset();
  EXPECT_FALSE(testgl::IsTexture(name));
}

// --- The GL calls themselves (recorder, nothing reaches GL) ---------------------------------------------

TEST_F(TextureObjectTest, UploadCallsBindImageParametersMipmapUnbindInThatOrder) {
  const TTexParameterItem params[] = {{GL_TEXTURE_MIN_FILTER, GL_NEAREST},
                                      {GL_TEXTURE_MAG_FILTER, GL_NEAREST},
                                      {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE}};
  TTexturBuffer texture;  // a real name, made before recording starts
  for (const TTexParameterItem& item : params) texture.TexParameter->Add(item.PName, item.Param);
  const double id = texture.TextureID;

  for (const LoaderRow& row : kLoaders) {
    for (const bool useMipmap : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (useMipmap ? " with mipmaps" : " without mipmaps"));
      texture.UseMipmap = useMipmap;
      GLRecorder recorder(false);
      Load(texture, row.loader, 2, 2, kSomePixels);

      // SolidRed hands over a buffer of its own; the others pass the caller's pointer through.
      ASSERT_GE(recorder.Calls().size(), 2u);
      const double data = recorder.Calls()[1].args.size() == 9 ? recorder.Calls()[1].args[8] : -1;
      if (row.loader == Loader::SolidRed) {
        EXPECT_NE(data, 0);
      } else {
        EXPECT_EQ(data, Address(kSomePixels));
      }
      std::vector<GLCall> expected = {{"glBindTexture", {GL_TEXTURE_2D, id}},
                                      {"glTexImage2D",
                                       {GL_TEXTURE_2D, 0, double(row.internalFormat), 2, 2, 0,
                                        double(row.pixelFormat), double(row.pixelType), data}}};
      for (const TTexParameterItem& item : params) {
        expected.push_back({"glTexParameteri", {GL_TEXTURE_2D, double(item.PName), double(item.Param)}});
      }
      if (useMipmap) expected.push_back({"glGenerateMipmap", {GL_TEXTURE_2D}});
      expected.push_back({"glBindTexture", {GL_TEXTURE_2D, 0}});
      EXPECT_EQ(recorder.Calls(), expected);
    }
  }
}

// A context without glGenerateMipmap but with GL_GENERATE_MIPMAP: the switch comes before the image
// (set off for a texture without mipmaps, so that an earlier upload's setting does not linger), and
// glGenerateMipmap, null on such a context, is never called.
TEST_F(TextureObjectTest, WithoutGenerateMipmapTheSwitchIsSetBeforeTheImage) {
  TTexturBuffer texture;
  texture.TexParameter->Add(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  const double id = texture.TextureID;
  InstallGLFallbacks({.generateMipmapParameter = true});
  for (const bool useMipmap : {true, false}) {
    SCOPED_TRACE(useMipmap ? "with mipmaps" : "without mipmaps");
    texture.UseMipmap = useMipmap;
    GLRecorder recorder(false);
    texture.LoadTextureRGBA(2, 2, kSomePixels);
    const std::vector<GLCall> expected = {
        {"glBindTexture", {GL_TEXTURE_2D, id}},
        {"glTexParameteri", {GL_TEXTURE_2D, double(GL_GENERATE_MIPMAP), useMipmap ? 1.0 : 0.0}},
        {"glTexImage2D",
         {GL_TEXTURE_2D, 0, double(GL_RGBA8), 2, 2, 0, double(GL_RGBA), double(GL_UNSIGNED_BYTE),
          Address(kSomePixels)}},
        {"glTexParameteri", {GL_TEXTURE_2D, double(GL_TEXTURE_MIN_FILTER), double(GL_NEAREST)}},
        {"glBindTexture", {GL_TEXTURE_2D, 0}}};
    EXPECT_EQ(recorder.Calls(), expected);
  }
  InstallGLFallbacks({});
}

// A context that holds only sides that are powers of two gets no upload of other sizes: nothing
// reaches GL, and one line on standard error names the size. Powers of two (and empty images, which
// GL takes) go up as usual.
TEST_F(TextureObjectTest, PowerOfTwoOnlyContextGetsNoUploadOfOtherSides) {
  struct Size {
    uint32_t width, height;
    bool uploaded;
  };
  const Size sizes[] = {{3, 2, false}, {2, 3, false}, {2, 4, true}, {1, 1, true}, {0, 0, true}};
  TTexturBuffer texture;
  texture.UseMipmap = false;
  InstallGLFallbacks({.powerOfTwoSidesOnly = true});
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    std::vector<uint8_t> pixels(size.width * size.height * 4 + 1, 0x80);
    TRawImage raw;
    raw.Description.Width = size.width;
    raw.Description.Height = size.height;
    raw.Description.Depth = 32;
    raw.Description.BitsPerPixel = 32;
    raw.Description.RedPrec = raw.Description.GreenPrec = raw.Description.BluePrec = 8;
    raw.Description.AlphaPrec = 8;
    raw.Description.RedShift = 0;
    raw.Description.GreenShift = 8;
    raw.Description.BlueShift = 16;
    raw.Description.AlphaShift = 24;
    raw.Data = pixels.data();
    raw.DataSize = pixels.size();
    testing::internal::CaptureStderr();
    GLRecorder recorder(false);
    texture.LoadTextureFromRawImage(raw);
    const std::string said = testing::internal::GetCapturedStderr();
    if (size.uploaded) {
      EXPECT_EQ(said, "");
      EXPECT_EQ(recorder.Calls().size(), 3u);
    } else {
      EXPECT_EQ(said,
                "texscene: a picture is " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                    " pixels: sides that are not powers of two need OpenGL 2.0 or "
                    "GL_ARB_texture_non_power_of_two, and this OpenGL context has neither; it is left out\n");
      EXPECT_TRUE(recorder.Calls().empty());
    }
  }
  InstallGLFallbacks({});
}

TEST_F(TextureObjectTest, ApplyOnAnEmptyListCallsNothing) {
  TTexParameter parameters;
  GLRecorder recorder(false);
  parameters.Apply();
  EXPECT_TRUE(recorder.Calls().empty());
}

// Clear empties the list without a GL call; what is added afterwards is all that Apply sets.
TEST_F(TextureObjectTest, ClearEmptiesTheListWithoutCallingGL) {
  TTexParameter parameters;
  parameters.Add(0x2801, 0x2601);  // GL_TEXTURE_MIN_FILTER, GL_LINEAR
  parameters.Add(0x2800, 0x2600);  // GL_TEXTURE_MAG_FILTER, GL_NEAREST
  GLRecorder recorder(false);
  parameters.Clear();
  EXPECT_TRUE(parameters.Items.empty());
  EXPECT_TRUE(recorder.Calls().empty());
  parameters.Add(0x2802, 0x812F);  // GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE
  parameters.Apply();
  const std::vector<GLCall> expected = {{"glTexParameteri", {GL_TEXTURE_2D, 0x2802, 0x812F}}};
  EXPECT_EQ(recorder.Calls(), expected);
}

TEST_F(TextureObjectTest, ActivateAndBindCallsActiveTextureThenBind) {
  TTexturBuffer texture;
  GLRecorder recorder(false);
  texture.ActivateAndBind(2);
  const std::vector<GLCall> expected = {{"glActiveTexture", {0x84C2}},
                                        {"glBindTexture", {GL_TEXTURE_2D, double(texture.TextureID)}}};
  EXPECT_EQ(recorder.Calls(), expected);
}

// Sees the names handed to glDeleteTextures while the pointer is swapped in.
std::vector<GLuint> deletedNames;
void SpyDeleteTextures(GLsizei n, const GLuint* textures) {
  deletedNames.assign(textures, textures + n);
}

TEST_F(TextureObjectTest, CreationOnlyGeneratesAndDestroyingNameZeroDeletesNothing) {
  GLRecorder recorder(false);  // glGenTextures does not fill in a name, so TextureID stays 0
  auto texture = std::make_unique<TTexturBuffer>();
  ASSERT_EQ(recorder.Names(), std::vector<std::string>{"glGenTextures"});
  EXPECT_EQ(recorder.Calls()[0].args[0], 1);
  EXPECT_EQ(recorder.Calls()[0].args[1], Address(&texture->TextureID));
  ASSERT_EQ(texture->TextureID, 0u);

  deletedNames = {12345};
  glDeleteTextures = &SpyDeleteTextures;
  texture.reset();
  glDeleteTextures = recorder.Real().glDeleteTextures;  // the recorder restores the real table at the end
  EXPECT_EQ(deletedNames, std::vector<GLuint>{0});      // one name, 0: GL ignores it
}

// --- Bad arguments --------------------------------------------------------------------------------------

TEST_F(TextureObjectTest, ArgumentsThatCannotDescribeAnImageThrowBeforeAnyGLCall) {
  struct Case {
    const char* name;
    Loader loader;
    int32_t width, height;
    const void* data;
  };
  const Case cases[] = {
      {"RGBA negative width", Loader::RGBA, -1, 2, kSomePixels},
      {"RGB332 negative height", Loader::RGB332, 2, -1, kSomePixels},
      {"SolidRed negative width", Loader::SolidRed, -1, 2, nullptr},
      {"SolidRed most negative height", Loader::SolidRed, 2, INT32_MIN, nullptr},
      {"RGBA exactly 2 GiB", Loader::RGBA, 32768, 16384, kSomePixels},
      {"RGBA 16 GiB", Loader::RGBA, 65536, 65536, kSomePixels},
      {"RGB332 4 GiB", Loader::RGB332, 65536, 65536, kSomePixels},
      {"RGBA INT32_MAX squared", Loader::RGBA, INT32_MAX, INT32_MAX, kSomePixels},
      {"RGB332 INT32_MAX squared", Loader::RGB332, INT32_MAX, INT32_MAX, kSomePixels},
      // Oversized SolidRed, the one loader that allocates, runs under an address limit below.
      {"RGBA null data", Loader::RGBA, 2, 2, nullptr},
      {"RGB332 null data", Loader::RGB332, 3, 1, nullptr},
  };
  TTexturBuffer texture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GLRecorder recorder(false);
    EXPECT_THROW(Load(texture, c.loader, c.width, c.height, c.data), TextureArgumentError);
    EXPECT_TRUE(recorder.Calls().empty());
  }
}

TEST_F(TextureObjectTest, OversizedSolidRedIsRefusedWithoutAllocating) {
  TTexturBuffer texture;
  for (const auto& [width, height] :
       {std::pair{32768, 16384}, std::pair{65536, 65536}, std::pair{INT32_MAX, INT32_MAX}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const auto load = [&texture, width, height] {
      GLRecorder recorder(false);
      try {
        texture.LoadTextureSolidRed(width, height);
      } catch (const TextureArgumentError&) {
        return recorder.Calls().empty() ? 0 : 1;
      } catch (const std::bad_alloc&) {
        return 2;
      }
      return 3;
    };
    EXPECT_CONTAINED(load, rlim_t{256} << 20)
        << "1: GL was called, 2: allocation failed first, 3: no exception, 91: another one";
  }
}

TEST_F(TextureObjectTest, ZeroSizedImagesWithoutDataGoToGL) {
  for (const LoaderRow& row : kLoaders) {
    SCOPED_TRACE(row.name);
    TTexturBuffer texture;
    {
      GLRecorder recorder(true);
      EXPECT_NO_THROW(Load(texture, row.loader, 0, 5, nullptr));
      ASSERT_GE(recorder.Calls().size(), 2u);
      const std::vector<double> args = recorder.Calls()[1].args;
      EXPECT_EQ(recorder.Calls()[1].name, "glTexImage2D");
      EXPECT_EQ(args, (std::vector<double>{GL_TEXTURE_2D, 0, double(row.internalFormat), 0, 5, 0,
                                           double(row.pixelFormat), double(row.pixelType), 0}));
    }
    glBindTexture(GL_TEXTURE_2D, texture.TextureID);
    EXPECT_EQ(testgl::LevelWidth(0), 0);  // an empty level: the texture stays incomplete
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

}  // namespace
