// The scene's GL calls, in-process on the real toolkit and GL: the exact calls of one frame's scene
// (background, 36 icons, tree: 38 quads), the order in which the set-up creates and loads its three
// textures, and the order in which they are freed. Runs in a working directory with three small
// pictures of different sizes, so each upload shows which file it came from.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/application.h"
#include "platform/gl/gl.h"
#include "support/gl_context.h"
#include "support/gl_recorder.h"
#include "support/picture_files.h"
#include "unit1.h"

namespace {

namespace fs = std::filesystem;
namespace gl = platform::gl;
using gl::GLuint;
using platform::GuiApplication;

// Each picture has a size of its own: a texture's level-0 upload tells which file it holds.
struct PictureFile {
  const char* name;
  int width, height;
  const char* type;
};
constexpr PictureFile kTreeFile{"baum.png", 64, 32, "png"};
constexpr PictureFile kIconFile{"project1.ico", 16, 16, "ico"};
constexpr PictureFile kBackgroundFile{"Wald.jpg", 40, 24, "jpeg"};

// A call with its arguments printed in full, so that float rounding shows.
std::string Exact(const GLCall& call) {
  std::string text = call.name + "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", call.args[i]);
    text += (i ? ", " : "") + std::string(number);
  }
  return text + ")";
}

std::vector<std::string> Exact(const std::vector<GLCall>& calls) {
  std::vector<std::string> texts;
  for (const GLCall& call : calls) texts.push_back(Exact(call));
  return texts;
}

// An icon centre, computed in double and rounded once to float. Kept out of line: GCC 12 at -O3
// folded the rounding away when this was written inside the loop below.
[[gnu::noinline]] float GridCentre(int i) {
  volatile float centre = static_cast<float>(i * 0.2 - 0.5);
  return centre;
}

template <class... A>
GLCall Call(const char* name, A... args) {
  return GLCall{name, {static_cast<double>(args)...}};
}

// DrawQuad(texture, s, z): bind on unit 0, texturing on, the square with s running up the left edge.
void AppendQuad(std::vector<GLCall>& calls, GLuint texture, float s, float z) {
  const std::vector<GLCall> quad = {
      Call("glActiveTexture", gl::GL_TEXTURE0),
      Call("glBindTexture", gl::GL_TEXTURE_2D, texture),
      Call("glEnable", gl::GL_TEXTURE_2D),
      Call("glBegin", gl::GL_QUADS),
      Call("glTexCoord2f", 0.0f, 0.0f),
      Call("glVertex3f", -s, -s, z),
      Call("glTexCoord2f", 1.0f, 0.0f),
      Call("glVertex3f", -s, s, z),
      Call("glTexCoord2f", 1.0f, 1.0f),
      Call("glVertex3f", s, s, z),
      Call("glTexCoord2f", 0.0f, 1.0f),
      Call("glVertex3f", s, -s, z),
      Call("glEnd"),
  };
  calls.insert(calls.end(), quad.begin(), quad.end());
}

// The working directory with the three pictures, for the whole test program.
class PictureDirectory : public testing::Environment {
 public:
  void SetUp() override {
    previous_ = fs::current_path();
    for (const PictureFile& file : {kTreeFile, kIconFile, kBackgroundFile}) {
      directory_.Write(file.name,
                       testpictures::Encode(testpictures::Quadrants(file.width, file.height), file.type));
    }
    fs::current_path(directory_.Path(""));
  }
  void TearDown() override { fs::current_path(previous_); }

 private:
  fs::path previous_;
  testpictures::TempDir directory_;
};
testing::Environment* const kPictureDirectory = testing::AddGlobalTestEnvironment(new PictureDirectory);

class SceneCallsTest : public testing::Test {
 protected:
  void SetUp() override {
    RotationAngle = 0.0f;
    application_ = std::make_unique<GuiApplication>();
    application_->CreateForm(Form1);
    Form1->Timer1->SetEnabled(false);  // the test draws its own frames
    ASSERT_TRUE(BackgroundTexture && TreeTexture && IconTexture);
  }
  void TearDown() override {
    application_.reset();
    Form1 = nullptr;
  }

  std::unique_ptr<GuiApplication> application_;
};

TEST_F(SceneCallsTest, FrameDrawsBackgroundThenIconGridThenTreeAndNothingElse) {
  RotationAngle = 41.0f;  // the frame advances it to 42 before drawing
  std::vector<GLCall> frame;
  {
    GLRecorder recorder(true);
    Form1->Timer1Timer(Form1->Timer1);
    frame = recorder.Calls();
  }
  ASSERT_EQ(RotationAngle, 42.0f);

  // The frame's own set-up (clear, matrices, texturing) comes first; it ends with texturing on.
  constexpr std::size_t kFrameSetUp = 8;
  ASSERT_GT(frame.size(), kFrameSetUp);
  ASSERT_EQ(Exact(frame[kFrameSetUp - 1]), Exact(Call("glEnable", gl::GL_TEXTURE_2D)));
  const std::vector<GLCall> scene(frame.begin() + kFrameSetUp, frame.end());

  std::vector<GLCall> expected = {
      Call("glActiveTexture", gl::GL_TEXTURE0),
      Call("glBindTexture", gl::GL_TEXTURE_2D, BackgroundTexture->TextureID),
      Call("glEnable", gl::GL_TEXTURE_2D),
      Call("glBegin", gl::GL_QUADS),
      Call("glTexCoord2f", 0.0f, 0.0f),
      Call("glVertex3f", -1.0f, -1.0f, 0.99f),
      Call("glTexCoord2f", 1.0f, 0.0f),
      Call("glVertex3f", -1.0f, 1.0f, 0.99f),
      Call("glTexCoord2f", 1.0f, 1.0f),
      Call("glVertex3f", 1.0f, 1.0f, 0.99f),
      Call("glTexCoord2f", 0.0f, 1.0f),
      Call("glVertex3f", 1.0f, -1.0f, 0.99f),
      Call("glEnd"),
  };
  for (int x = 0; x <= 5; ++x) {
    for (int y = 0; y <= 5; ++y) {
      expected.push_back(Call("glPushMatrix"));
      // Computed in double, rounded once: (float)(3 * 0.2 - 0.5) is 0.1f, 3 * 0.2f - 0.5f is not.
      expected.push_back(Call("glTranslatef", GridCentre(x), GridCentre(y), 0.0f));
      expected.push_back(Call("glRotatef", 42.0f, 0.0f, 0.0f, 1.0f));
      AppendQuad(expected, IconTexture->TextureID, 0.08f, 0.0f);
      expected.push_back(Call("glPopMatrix"));
    }
  }
  expected.push_back(Call("glPushMatrix"));
  expected.push_back(Call("glTranslatef", -0.2f, 0.0f, 0.0f));
  expected.push_back(Call("glRotatef", -90.0f, 0.0f, 0.0f, 1.0f));
  AppendQuad(expected, TreeTexture->TextureID, 0.5f, -0.1f);
  expected.push_back(Call("glPopMatrix"));

  EXPECT_EQ(Exact(scene), Exact(expected));
  const auto count = [&scene](const char* name) {
    return std::count_if(scene.begin(), scene.end(), [name](const GLCall& c) { return c.name == name; });
  };
  EXPECT_EQ(count("glBegin"), 38);
  EXPECT_EQ(count("glVertex3f"), 152);
  EXPECT_EQ(count("glBindTexture"), 38) << "one bind per quad";
}

// Where a texture's name was generated and which file's picture went into it.
struct Upload {
  std::size_t generatedAt;  // index of the glGenTextures call
  GLuint bound;             // the first name bound after it
  int width, height;        // the first level-0 upload after it
  std::size_t uploadedAt;
};

std::vector<Upload> Uploads(const std::vector<GLCall>& calls) {
  std::vector<Upload> uploads;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const GLCall& call = calls[i];
    if (call.name == "glGenTextures") {
      uploads.push_back({i, 0, 0, 0, 0});
    } else if (!uploads.empty() && call.name == "glBindTexture" && call.args[1] != 0 &&
               uploads.back().bound == 0) {
      uploads.back().bound = static_cast<GLuint>(call.args[1]);
    } else if (!uploads.empty() && call.name == "glTexImage2D" && call.args[1] == 0 &&
               uploads.back().width == 0) {
      uploads.back().width = static_cast<int>(call.args[3]);
      uploads.back().height = static_cast<int>(call.args[4]);
      uploads.back().uploadedAt = i;
    }
  }
  return uploads;
}

// Each texture is created and loaded at once: tree, then icon, then background. FormCreate resolves
// the GL entry points itself, which would replace a recorder installed before it; so the set-up step
// FormCreate calls is recorded on its own here, after the form's first textures are released. The
// names FormCreate itself generated are checked by their order only.
TEST_F(SceneCallsTest, SetUpCreatesAndLoadsTreeThenIconThenBackground) {
  // NOTE: Mesa hands out texture names of a fresh context in increasing order; GL does not promise it.
  EXPECT_LT(TreeTexture->TextureID, IconTexture->TextureID);
  EXPECT_LT(IconTexture->TextureID, BackgroundTexture->TextureID);

  ReleaseSceneTextures();
  std::vector<GLCall> calls;
  {
    GLRecorder recorder(true);
    CreateSceneTextures();
    calls = recorder.Calls();
  }
  const std::vector<Upload> uploads = Uploads(calls);
  ASSERT_EQ(uploads.size(), 3u) << testing::PrintToString(Exact(calls));
  struct Expected {
    const char* texture;
    GLuint name;
    PictureFile file;
  };
  const Expected expected[] = {{"TreeTexture", TreeTexture->TextureID, kTreeFile},
                               {"IconTexture", IconTexture->TextureID, kIconFile},
                               {"BackgroundTexture", BackgroundTexture->TextureID, kBackgroundFile}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].texture);
    EXPECT_EQ(uploads[i].bound, expected[i].name);
    EXPECT_EQ(uploads[i].width, expected[i].file.width) << expected[i].file.name;
    EXPECT_EQ(uploads[i].height, expected[i].file.height) << expected[i].file.name;
    if (i + 1 < 3) {
      EXPECT_LT(uploads[i].uploadedAt, uploads[i + 1].generatedAt) << "loaded before the next is created";
    }
  }
}

// glDeleteTextures as the recorder logs it, but with the name itself (not the array's address) and
// whether a GL context was current.
void* (*getCurrentContext)() = nullptr;
std::vector<bool> contextCurrentAtDeletion;

void DeleteTexturesWithNames(gl::GLsizei n, const GLuint* textures) {
  GLRecorder::Active()->Log(Call("glDeleteTextures", n, n > 0 ? textures[0] : 0u));
  contextCurrentAtDeletion.push_back(getCurrentContext() != nullptr);
  GLRecorder::Active()->Real().glDeleteTextures(n, textures);
}

TEST_F(SceneCallsTest, ReleaseDeletesBackgroundThenTreeThenIconWhileTheContextLives) {
  getCurrentContext = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
  ASSERT_NE(getCurrentContext, nullptr);
  const GLuint background = BackgroundTexture->TextureID;
  const GLuint tree = TreeTexture->TextureID;
  const GLuint icon = IconTexture->TextureID;
  contextCurrentAtDeletion.clear();
  std::vector<GLCall> calls;
  {
    GLRecorder recorder(true);
    gl::glDeleteTextures = &DeleteTexturesWithNames;
    Form1->FormDestroy(Form1);
    calls = recorder.Calls();
  }
  EXPECT_EQ(Exact(calls),
            Exact(std::vector<GLCall>{Call("glDeleteTextures", 1, background),
                                      Call("glDeleteTextures", 1, tree), Call("glDeleteTextures", 1, icon)}));
  EXPECT_EQ(contextCurrentAtDeletion, (std::vector<bool>{true, true, true}));
  for (const GLuint name : {background, tree, icon}) EXPECT_FALSE(testgl::IsTexture(name)) << name;
  EXPECT_EQ(BackgroundTexture, nullptr);
  EXPECT_EQ(TreeTexture, nullptr);
  EXPECT_EQ(IconTexture, nullptr);
}

}  // namespace
