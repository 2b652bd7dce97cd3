// The GL context on GLX (platform::GLContext): owns the GLX context, made on the toolkit's display for the
// drawing area's window; the interface's opaque handles are Xlib's here. GLX is resolved at run time, never
// linked, so that a machine without libGL gets a clear message instead of a loader failure.
#include "platform/glx/context.h"

#include <GL/glx.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/glx/framebuffer_configs.h"
#include "platform/glx/functions.h"
#include "platform/x11/x_error_text.h"

namespace platform::glx {
namespace {

// The host's X error trap, popped when the scope ends if nobody did.
struct ErrorTrap {
  GLWindowHost& host;
  bool open = (host.PushErrorTrap(), true);
  ~ErrorTrap() {
    if (open) host.PopErrorTrap();
  }
  int Pop() {
    open = false;
    return host.PopErrorTrap();
  }
};

class Context final : public GLContext {
 public:
  ~Context() override { Destroy(); }

  void Create(GLWindowHost& host, const NativeDisplay& display) override;
  bool Created() const override { return context_ != nullptr; }
  void MakeCurrent() override;
  void SwapBuffers() override;
  void* GetProcAddress(const char* name) const override { return glx::GetProcAddress(name); }

 private:
  std::optional<std::string> TryConfig(GLWindowHost& host, GLXFBConfig handle, const FramebufferConfig& c);
  void TakeBack(GLWindowHost& host, bool madeContext);
  void Destroy();

  Display* display_ = nullptr;  // the toolkit's, which outlives the context
  Window window_ = None;        // the host's, which the context draws into
  GLXContext context_ = nullptr;
};

// NOTE: a configuration the server lists may still fail to make a window or a current context (a 16-bit
// Xinerama server's depth-24 visuals give BadMatch); the next one in rank order is tried then. The
// first failure is the one reported when none works.
void Context::Create(GLWindowHost& host, const NativeDisplay& display) {
  ResolveGLXFunctions();
  display_ = static_cast<Display*>(display.connection);
  const int screen = display.screen;
  int errorBase = 0;
  int eventBase = 0;
  if (!glXQueryExtension(display_, &errorBase, &eventBase)) {
    throw Error("GLX", "the X server has no GLX extension");
  }
  const FramebufferConfigList candidates =
      ReadFramebufferConfigs(display_, screen, {glXGetFBConfigs, glXGetFBConfigAttrib}, true);
  const std::vector<std::size_t> order = RankFramebufferConfigs(candidates.configs);
  if (order.empty()) {
    throw Error("GLX", "none of the screen's " + std::to_string(candidates.screenCount) +
                           " framebuffer configurations is a double-buffered TrueColor RGBA one with a "
                           "depth buffer for windows");
  }
  std::optional<std::string> firstFailure;
  for (std::size_t tried = 1; std::size_t index : order) {
    const std::optional<std::string> failure =
        TryConfig(host, candidates.handles[index], candidates.configs[index]);
    if (!failure) {
      chosen_ = {candidates.configs[index], tried, candidates.screenCount};
      BecameCurrent();
      return;
    }
    ++tried;
    if (!firstFailure) firstFailure = failure;
  }
  throw Error("GLX", *firstFailure);
}

// Has the host make the window with one configuration's visual and makes a context of it current; or
// returns what went wrong, with the window taken back and no context left. The window's own errors are
// looked at first: no GLX request goes to a window the server did not make (Mesa's would print "failed
// to create drawable" for each).
std::optional<std::string> Context::TryConfig(GLWindowHost& host, GLXFBConfig handle,
                                              const FramebufferConfig& c) {
  ErrorTrap windowTrap{host};
  const auto window = static_cast<Window>(host.RealizeWithVisual(static_cast<unsigned long>(c.visualId)));
  if (window == None) return std::string("the chosen framebuffer configuration has no usable X visual");
  if (const int error = windowTrap.Pop(); error != 0) {
    TakeBack(host, false);
    return "could not make a window with the framebuffer configuration's visual (" +
           XErrorText(display_, error) + ")";
  }
  ErrorTrap trap{host};
  context_ = glXCreateNewContext(display_, handle, GLX_RGBA_TYPE, nullptr, True);
  const bool current = context_ != nullptr && glXMakeCurrent(display_, window, context_) == True;
  const int error = trap.Pop();
  if (context_ != nullptr && error == 0 && current) {
    window_ = window;
    return std::nullopt;
  }
  const std::string reason = error != 0 ? " (" + XErrorText(display_, error) + ")" : "";
  const bool created = context_ != nullptr;
  TakeBack(host, created);
  return created ? "could not make the OpenGL context current" + reason
                 : "could not create an OpenGL context" + reason;
}

// Destroys the context of a failed try, if one was made, and has the host take its window back; under
// a trap of its own: the window may never have been made (BadMatch), and destroying it then fails too.
void Context::TakeBack(GLWindowHost& host, bool madeContext) {
  ErrorTrap undo{host};
  if (madeContext) {
    glXMakeCurrent(display_, None, nullptr);
    glXDestroyContext(display_, context_);
    context_ = nullptr;
  }
  host.Unrealize();
  undo.Pop();
}

// Out of the interface's record of the current context first, once: the GLX context goes after.
void Context::Destroy() {
  Destroying();
  if (context_ == nullptr) return;
  if (glXGetCurrentContext() == context_) glXMakeCurrent(display_, None, nullptr);
  glXDestroyContext(display_, context_);
  context_ = nullptr;
}

void Context::MakeCurrent() {
  if (context_ == nullptr) return;
  glXMakeCurrent(display_, window_, context_);
  BecameCurrent();
}

void Context::SwapBuffers() {
  if (context_ != nullptr) glXSwapBuffers(display_, window_);
}

}  // namespace

std::unique_ptr<GLContext> NewContext() {
  return std::make_unique<Context>();
}

}  // namespace platform::glx
