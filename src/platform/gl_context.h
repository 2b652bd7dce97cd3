// The GL context of the drawing area, behind an interface: the window system's GL (GLX today, in
// glx/) owns the display's configuration and the context and destroys them itself; the control
// (gtk/opengl_control) only makes the window with the visual the context hands over. The GL loader
// resolves its entry points through the current context. Which implementation a new context is is
// chosen in one place, gl_context_choice.h.
#pragma once

#include <memory>

#include "platform/pixel_format.h"

struct _XDisplay;  // Xlib's Display

namespace platform {

// One GL context for one X window. Made in two steps around the window: the framebuffer is chosen
// before the window exists (its visual decides how the window is made), the context once the window
// is realised. Failures are thrown as platform::Error; an object that failed holds nothing.
class GLContext {
 public:
  GLContext() = default;
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;
  virtual ~GLContext();

  // Chooses the framebuffer configuration of `screen` on `display` closest to the program's request
  // (double-buffered RGB, 8 bits a channel, no alpha, a 24-bit depth buffer, nothing else) and returns
  // the X visual the window must be made with. The display stays the toolkit's.
  virtual unsigned long ChooseFramebuffer(_XDisplay* display, int screen) = 0;
  // Creates the context for `window`, an X window made with that visual, and makes it current.
  virtual void Create(unsigned long window) = 0;
  virtual bool Created() const = 0;

  virtual void MakeCurrent() = 0;
  virtual void SwapBuffers() = 0;
  // The GL function `name` as the context's implementation offers it; null when it knows none.
  virtual void* GetProcAddress(const char* name) const = 0;
  // glViewport of this context; makes it current first.
  virtual void SetViewport(int x, int y, int width, int height) = 0;
  // The chosen framebuffer; all zero before ChooseFramebuffer.
  virtual TPixelFormat PixelFormat() const = 0;

 protected:
  // Implementations call these when the context becomes current and before it is destroyed.
  void BecameCurrent();
  void Destroying();
};

// The context made current last (the program draws on one thread); null when none is, or it is gone.
GLContext* CurrentGLContext();

}  // namespace platform
