// Resolution of the GL entry points through an injected lookup: core names, the extension fallbacks
// (glActiveTextureARB, glGenerateMipmapEXT), the check of the context's version and extensions before
// a name is trusted, the context's fallbacks (GL_GENERATE_MIPMAP in place of glGenerateMipmap, sides
// that must be powers of two), the all-or-nothing failure that names what is missing, and what a
// resolution tells -v.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/gl/gl.h"
#include "support/gl_context.h"
#include "support/needs_display.h"

namespace {

using GetStringProc = const unsigned char* (*)(unsigned name);
constexpr unsigned kVersion = 0x1F02;
constexpr unsigned kExtensions = 0x1F03;

// What the injected lookup offers. Each GL name answers with an address of its own (a map node), so
// that a test can tell which name filled which pointer; only glGetString and glGetIntegerv are ever
// called.
struct Offer {
  std::set<std::string> hidden;
  const char* version = nullptr;  // with `extensions`: what glGetString reports; null: the real context
  const char* extensions = nullptr;
};
Offer offer;
std::map<std::string, char> tokens;
GetStringProc realGetString = nullptr;

const unsigned char* FakeGetString(unsigned name) {
  const char* text = name == kVersion ? offer.version : name == kExtensions ? offer.extensions : nullptr;
  return text != nullptr ? reinterpret_cast<const unsigned char*>(text) : realGetString(name);
}

// The context's GL_MAX_TEXTURE_SIZE as the fake reports it.
constexpr int kFakeMaxTextureSize = 2048;
void FakeGetIntegerv(unsigned name, int* values) {
  if (name == 0x0D33) *values = kFakeMaxTextureSize;
}

void* Lookup(const char* name) {
  if (offer.hidden.contains(name)) return nullptr;
  if (std::string_view(name) == "glGetIntegerv") return reinterpret_cast<void*>(&FakeGetIntegerv);
  if (std::string_view(name) == "glGetString") {
    return offer.version != nullptr ? reinterpret_cast<void*>(&FakeGetString)
                                    : reinterpret_cast<void*>(realGetString);
  }
  return &tokens[name];
}

std::string NameBehind(void* pointer) {
  for (auto& [name, token] : tokens) {
    if (&token == pointer) return name;
  }
  return pointer == nullptr ? "null" : "unknown";
}

// For every pointer of the table, the name it was resolved from.
std::map<std::string, std::string> Sources() {
  std::map<std::string, std::string> sources;
#define TEXSCENE_GL_SOURCE(name, ret, params, ...) \
  sources[#name] = NameBehind(reinterpret_cast<void*>(platform::gl::name));
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_SOURCE)
#undef TEXSCENE_GL_SOURCE
  return sources;
}

std::map<std::string, std::string> EachFromItsOwnName(const std::map<std::string, std::string>& exceptions) {
  std::map<std::string, std::string> sources;
#define TEXSCENE_GL_OWN(name, ret, params, ...) sources[#name] = #name;
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_OWN)
#undef TEXSCENE_GL_OWN
  for (const auto& [pointer, name] : exceptions) sources[pointer] = name;
  return sources;
}

std::map<std::string, std::string> AllNull() {
  std::map<std::string, std::string> sources = EachFromItsOwnName({});
  for (auto& [pointer, name] : sources) name = "null";
  return sources;
}

struct Case {
  const char* label;
  std::set<std::string> hidden;
  const char* version;  // null: the real context's version and extensions
  const char* extensions;
  std::map<std::string, std::string> fallbacks;  // pointers filled from another name than their own
  std::string missing;                           // empty: resolution succeeds; else the names reported
  platform::gl::GLFallbacks contextFallbacks = {};         // what the resolution found the context lacks
};

constexpr platform::gl::GLFallbacks kMipmapsAtUpload{.generateMipmapParameter = true};
constexpr platform::gl::GLFallbacks kPowerOfTwoOnly{.powerOfTwoSidesOnly = true};
constexpr platform::gl::GLFallbacks kBoth{.generateMipmapParameter = true, .powerOfTwoSidesOnly = true};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.label;
}

// clang-format off
const std::vector<Case> kCases = {
    {"EveryCoreName", {}, nullptr, nullptr, {}, ""},
    {"ActiveTextureFromArbName", {"glActiveTexture"}, nullptr, nullptr,
     {{"glActiveTexture", "glActiveTextureARB"}}, ""},
    {"GenerateMipmapFromExtName", {"glGenerateMipmap"}, nullptr, nullptr,
     {{"glGenerateMipmap", "glGenerateMipmapEXT"}}, ""},
    {"ActiveTextureUnderNeitherName", {"glActiveTexture", "glActiveTextureARB"}, nullptr, nullptr, {},
     "glActiveTexture"},
    // The real context is far above OpenGL 1.4: GL_GENERATE_MIPMAP takes the missing function's place.
    {"GenerateMipmapUnderNeitherName", {"glGenerateMipmap", "glGenerateMipmapEXT"}, nullptr, nullptr,
     {{"glGenerateMipmap", "null"}}, "", kMipmapsAtUpload},
    {"CoreFunctionWithoutFallback", {"glBegin", "glVertex3f"}, nullptr, nullptr, {}, "glBegin, glVertex3f"},
    // Without glGetString nothing can be trusted.
    {"NoGlGetString", {"glGetString"}, nullptr, nullptr, {}, "glGetString"},
    // A name that resolves is not trusted beyond what the context's version and extensions offer.
    {"Version12TakesTheExtensionNames", {}, "1.2 Test", "GL_ARB_multitexture GL_EXT_framebuffer_object",
     {{"glActiveTexture", "glActiveTextureARB"}, {"glGenerateMipmap", "glGenerateMipmapEXT"}}, "", kPowerOfTwoOnly},
    {"NonPowerOfTwoExtensionBelow20", {}, "1.5 Test", "GL_EXT_framebuffer_object GL_ARB_texture_non_power_of_two",
     {{"glGenerateMipmap", "glGenerateMipmapEXT"}}, ""},
    // Under OpenGL 2.1 only a framebuffer-object extension offers glGenerateMipmap; OpenGL 1.4 has
    // GL_GENERATE_MIPMAP, and so has GL_SGIS_generate_mipmap before it.
    {"Version21WithoutFramebufferObject", {}, "2.1 Test", "GL_ARB_multitexture", {{"glGenerateMipmap", "null"}},
     "", kMipmapsAtUpload},
    {"Version13WithSgisGenerateMipmap", {}, "1.3 Test", "GL_SGIS_generate_mipmap", {{"glGenerateMipmap", "null"}},
     "", kBoth},
    {"Version13WithoutAnyMipmapGeneration", {}, "1.3 Test", "GL_SGIS_generate_mipmaps", {}, "glGenerateMipmap"},
    {"ArbFramebufferObjectOffersTheCoreName", {}, "2.1 Test", "GL_ARB_framebuffer_object", {}, ""},
    {"ExtensionsMatchWholeNamesOnly", {}, "1.2 Test", "GL_ARB_multitexture_x GL_EXT_framebuffer_objects", {},
     "glActiveTexture, glGenerateMipmap"},
    {"Version11WithNoExtensions", {}, "1.1 Test", "", {}, "glActiveTexture, glGenerateMipmap"},
};
// clang-format on

class GLEntryPointsTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    TestGLContext();
    saved_ = platform::gl::CurrentGLTable();
    using GetProcAddress = void* (*)(const unsigned char*);
    const auto getProcAddress = reinterpret_cast<GetProcAddress>(dlsym(RTLD_DEFAULT, "glXGetProcAddressARB"));
    ASSERT_NE(getProcAddress, nullptr);
    realGetString = reinterpret_cast<GetStringProc>(
        getProcAddress(reinterpret_cast<const unsigned char*>("glGetString")));
    ASSERT_NE(realGetString, nullptr);
  }
  void TearDown() override {
    platform::gl::InstallGLTable(saved_);
    platform::gl::InstallGLFallbacks({});
    platform::gl::InstallMaxTextureSize(0);
    offer = {};
  }

 private:
  platform::gl::GLTable saved_{};
};

TEST_P(GLEntryPointsTest, ResolvesThroughTheLookup) {
  const Case& c = GetParam();
  offer = {c.hidden, c.version, c.extensions};

  if (c.missing.empty()) {
    EXPECT_NO_THROW(platform::gl::ResolveGLEntryPoints(&Lookup));
    EXPECT_EQ(Sources(), EachFromItsOwnName(c.fallbacks));
    const platform::gl::GLFallbacks found = platform::gl::CurrentGLFallbacks();
    EXPECT_EQ(found.generateMipmapParameter, c.contextFallbacks.generateMipmapParameter);
    EXPECT_EQ(found.powerOfTwoSidesOnly, c.contextFallbacks.powerOfTwoSidesOnly);
    EXPECT_EQ(platform::gl::CurrentMaxTextureSize(), kFakeMaxTextureSize);
  } else {
    try {
      platform::gl::ResolveGLEntryPoints(&Lookup);
      ADD_FAILURE() << "resolution succeeded although " << c.missing << " is missing";
    } catch (const platform::Error& error) {
      EXPECT_EQ(std::string(error.what()), "OpenGL: required entry points are missing: " + c.missing);
    }
    EXPECT_EQ(Sources(), AllNull()) << "a failed resolution leaves no pointer half-filled";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GLEntryPointsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.label; });

// An indirect GLX context answers glGetString(GL_VERSION) with an empty string (Mesa on Xvfb +iglx),
// no context with null: that is what is reported, not every entry point as missing.
const char* versionAnswer = nullptr;
const unsigned char* VersionOnly(unsigned) {
  return reinterpret_cast<const unsigned char*>(versionAnswer);
}
void* LookupWithVersionAnswer(const char* name) {
  if (std::string_view(name) == "glGetString") return reinterpret_cast<void*>(&VersionOnly);
  return &tokens[name];
}

TEST(GLEntryPoints, AContextThatReportsNoVersionIsReportedAsSuch) {
  TestGLContext();
  const platform::gl::GLTable saved = platform::gl::CurrentGLTable();
  for (const char* answer : {static_cast<const char*>(nullptr), "", "Mesa"}) {
    versionAnswer = answer;
    try {
      platform::gl::ResolveGLEntryPoints(&LookupWithVersionAnswer);
      ADD_FAILURE() << "resolution succeeded without a version";
    } catch (const platform::Error& error) {
      EXPECT_EQ(
          std::string(error.what()),
          "OpenGL: the OpenGL context reports no version at all (an indirect GLX context? texscene needs "
          "direct rendering)");
    }
    EXPECT_EQ(Sources(), AllNull());
  }
  platform::gl::InstallGLTable(saved);
}

TEST(GLEntryPoints, SystemLookupFillsEveryPointerFromTheCurrentContext) {
  TestGLContext();
  const platform::gl::GLTable saved = platform::gl::CurrentGLTable();
  platform::gl::InstallGLTable({});
  platform::gl::ResolveGLEntryPoints();
  std::vector<std::string> null;
#define TEXSCENE_GL_CHECK(name, ret, params, ...) \
  if (platform::gl::name == nullptr) null.push_back(#name);
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_CHECK)
#undef TEXSCENE_GL_CHECK
  EXPECT_THAT(null, testing::IsEmpty());
  platform::gl::InstallGLTable(saved);
}

// A successful resolution tells the reporter what it found: the context's own strings, the framebuffer
// the current context was made with and the fallbacks. A failed one tells it nothing.
TEST(GLEntryPoints, TellsTheReporterWhatItFound) {
  const platform::ChosenFramebuffer& made = TestGLContext().Framebuffer();
  const platform::gl::GLTable saved = platform::gl::CurrentGLTable();
  std::vector<platform::gl::GLContextFacts> heard;
  platform::gl::SetGLContextReporter(
      [&](const platform::gl::GLContextFacts& facts) { heard.push_back(facts); });
  using GetProcAddress = void* (*)(const unsigned char*);
  realGetString = reinterpret_cast<GetStringProc>(reinterpret_cast<GetProcAddress>(
      dlsym(RTLD_DEFAULT, "glXGetProcAddressARB"))(reinterpret_cast<const unsigned char*>("glGetString")));
  offer = {{}, "1.3 Test", "GL_SGIS_generate_mipmap"};
  platform::gl::ResolveGLEntryPoints(&Lookup);
  offer = {{}, "1.1 Test", ""};
  EXPECT_THROW(platform::gl::ResolveGLEntryPoints(&Lookup), platform::Error);
  platform::gl::SetGLContextReporter({});
  offer = {};
  platform::gl::InstallGLTable(saved);
  platform::gl::InstallGLFallbacks({});

  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].vendor, testgl::String(0x1F00));
  EXPECT_EQ(heard[0].renderer, testgl::String(0x1F01));
  EXPECT_EQ(heard[0].version, "1.3 Test");
  EXPECT_EQ(heard[0].framebuffer.config, made.config);
  EXPECT_EQ(heard[0].framebuffer.tried, made.tried);
  EXPECT_EQ(heard[0].fallbacks, kBoth);
}

// The -v lines for what a resolution found.
struct Description {
  const char* label;
  platform::gl::GLContextFacts facts;
  std::array<std::string, 2> lines;
};

void PrintTo(const Description& d, std::ostream* out) {
  *out << d.label;
}

platform::FramebufferConfig Config(int id, int visual, int visualDepth, int alpha, int stencil) {
  platform::FramebufferConfig c;
  c.id = id, c.visualId = visual, c.visualDepth = visualDepth, c.doubleBuffer = true;
  c.red = c.green = c.blue = 8, c.alpha = alpha, c.depth = 24, c.stencil = stencil;
  return c;
}

const Description kDescriptions[] = {
    {"FirstConfigNoFallbacks",
     {"Mesa", "llvmpipe", "4.5 Mesa", {Config(0x130, 0x21, 24, 0, 0), 1, 240}, {}},
     {"GL: Mesa, llvmpipe, 4.5 Mesa; fallbacks: none",
      "framebuffer: config 0x130, visual 0x21 depth 24, RGBA 8/8/8/0, depth 24, stencil 0, double-buffered"}},
    {"ThirdConfigBothFallbacks",
     {"V", "R", "1.3", {Config(0x7d, 0x5e, 32, 8, 8), 3, 120}, kBoth},
     {"GL: V, R, 1.3; fallbacks: mipmaps by GL_GENERATE_MIPMAP, power-of-two sides only",
      "framebuffer: config 0x7d, visual 0x5e depth 32, RGBA 8/8/8/8, depth 24, stencil 8, double-buffered; 3 "
      "of the screen's 120 configurations tried"}},
    {"PowerOfTwoOnly",
     {"V", "R", "1.5", {Config(0x130, 0x21, 24, 0, 0), 1, 240}, kPowerOfTwoOnly},
     {"GL: V, R, 1.5; fallbacks: power-of-two sides only",
      "framebuffer: config 0x130, visual 0x21 depth 24, RGBA 8/8/8/0, depth 24, stencil 0, double-buffered"}},
};

class DescriptionTest : public testing::TestWithParam<Description> {};

TEST_P(DescriptionTest, NamesTheGLTheFramebufferAndTheFallbacks) {
  EXPECT_EQ(platform::gl::DescribeGLContext(GetParam().facts), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Verbose, DescriptionTest, testing::ValuesIn(kDescriptions),
                         [](const testing::TestParamInfo<Description>& info) { return info.param.label; });

}  // namespace
