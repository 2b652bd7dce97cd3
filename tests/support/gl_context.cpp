// Test support: see gl_context.h.
#include "support/gl_context.h"

#include <dlfcn.h>

#include <memory>
#include <stdexcept>

#include "platform/gtk/application.h"
#include "platform/gl/gl.h"

namespace {

const TFormLayout kTestFormLayout = {"TestForm", "texscene test", 0, 0, 64, 64, {}};

struct Context {
  std::unique_ptr<platform::GuiApplication> application;
  std::unique_ptr<TForm> form;
  TOpenGLControl* control = nullptr;
  platform::ChosenFramebuffer framebuffer;
};

Context& Shared() {
  static Context context;
  if (context.control == nullptr) {
    context.application = std::make_unique<platform::GuiApplication>();
    context.form = std::make_unique<TForm>(kTestFormLayout);
    context.control = context.form->CreateComponent<TOpenGLControl>();
    context.control->SetAlign(TAlign::alClient);
    context.control->SetParent(context.form.get());
    context.control->MakeCurrent();
    platform::gl::SetGLContextReporter(
        [](const platform::gl::GLContextFacts& facts) { context.framebuffer = facts.framebuffer; });
    platform::gl::ResolveGLEntryPoints();
    platform::gl::SetGLContextReporter({});
  }
  return context;
}

// Call this only once Shared() has loaded the GL library: getProc is looked up a single time, and
// a null result would be kept, making each later lookup throw. A non-null result does not prove
// support, since GLX may return a stub for an unknown name.
void* Lookup(const char* name) {
  using GetProc = void* (*)(const unsigned char*);
  static auto getProc = reinterpret_cast<GetProc>(dlsym(RTLD_DEFAULT, "glXGetProcAddressARB"));
  void* proc = getProc != nullptr ? getProc(reinterpret_cast<const unsigned char*>(name)) : nullptr;
  if (proc == nullptr) throw std::runtime_error(std::string("no GL function ") + name);
  return proc;
}

// F is not checked against the real function, so it must match its GL signature. Callers keep the
// result in a static; if the lookup throws, the static stays unset and the next call tries again.
template <class F>
F Proc(const char* name) {
  return reinterpret_cast<F>(Lookup(name));
}

constexpr unsigned kTexture2D = 0x0DE1;

// Only for queries that yield one value: GL would write past the single int for one such as
// GL_VIEWPORT. If GL rejects pname, the result is 0.
int Integer(unsigned pname) {
  static auto getIntegerv = Proc<void (*)(unsigned, int*)>("glGetIntegerv");
  int value = 0;
  getIntegerv(pname, &value);
  return value;
}

int LevelParameter(int level, unsigned pname) {
  static auto getLevel = Proc<void (*)(unsigned, int, unsigned, int*)>("glGetTexLevelParameteriv");
  int value = 0;
  getLevel(kTexture2D, level, pname, &value);
  return value;
}

}  // namespace

TOpenGLControl& TestGLContext() {
  Context& context = Shared();
  // Made current on each call, as a test may have switched to another context since.
  context.control->MakeCurrent();
  return *context.control;
}

const platform::ChosenFramebuffer& TestGLFramebuffer() {
  return Shared().framebuffer;
}

namespace testgl {

int BoundTexture2D() { return Integer(0x8069); }
// GL reports the unit as an enum counted from GL_TEXTURE0, so 0x84C1 gives 1.
int ActiveTextureUnit() { return Integer(0x84E0) - 0x84C0; }
int LevelWidth(int level) { return LevelParameter(level, 0x1000); }
int LevelHeight(int level) { return LevelParameter(level, 0x1001); }
int LevelInternalFormat(int level) { return LevelParameter(level, 0x1003); }

std::vector<uint8_t> ReadTextureRGBA(unsigned texture, int level) {
  static auto getTexImage = Proc<void (*)(unsigned, int, unsigned, unsigned, void*)>("glGetTexImage");
  static auto pixelStorei = Proc<void (*)(unsigned, int)>("glPixelStorei");
  platform::gl::glBindTexture(kTexture2D, texture);
  const int width = LevelWidth(level);
  const int height = LevelHeight(level);
  // Four bytes a pixel: a 3 × 2 level takes 24 bytes. A level that was never defined has size 0
  // and gives an empty result.
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  pixelStorei(0x0D05 /* GL_PACK_ALIGNMENT */, 1);
  if (!pixels.empty()) getTexImage(kTexture2D, level, 0x1908 /* GL_RGBA */, 0x1401, pixels.data());
  // Puts back GL's default alignment of 4, not whatever value was set before.
  pixelStorei(0x0D05, 4);
  platform::gl::glBindTexture(kTexture2D, 0);
  return pixels;
}

// Read before the buffers are swapped, since a swap leaves the back buffer's contents undefined.
std::vector<uint8_t> ReadPixel(int x, int y) {
  static auto readPixels = Proc<void (*)(int, int, int, int, unsigned, unsigned, void*)>("glReadPixels");
  std::vector<uint8_t> pixel(4);
  readPixels(x, y, 1, 1, 0x1908, 0x1401, pixel.data());
  return pixel;
}

// Leaves texture 0 bound, so a caller's own binding on the active unit is lost.
int TexParameter(unsigned texture, unsigned pname) {
  static auto getTexParameteriv = Proc<void (*)(unsigned, unsigned, int*)>("glGetTexParameteriv");
  platform::gl::glBindTexture(kTexture2D, texture);
  int value = 0;
  getTexParameteriv(kTexture2D, pname, &value);
  platform::gl::glBindTexture(kTexture2D, 0);
  return value;
}

// A name from glGenTextures counts as a texture only after its first binding.
bool IsTexture(unsigned texture) {
  static auto isTexture = Proc<unsigned char (*)(unsigned)>("glIsTexture");
  return isTexture(texture) != 0;
}

std::string String(unsigned name) {
  static auto getString = Proc<const unsigned char* (*)(unsigned)>("glGetString");
  const unsigned char* text = getString(name);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace testgl
