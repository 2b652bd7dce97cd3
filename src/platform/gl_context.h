// The GL context of the drawing area, behind an interface: the window system's GL (GLX today, in
// glx/) chooses the framebuffer, owns the chosen configuration and the context and destroys them
// itself; the control (gtk/opengl_control) only makes the window with the visual the context hands
// over (GLWindowHost). The GL loader resolves its entry points through the current context. Which
// implementation a new context is is chosen in one place, gl_context_choice.h.
#pragma once

#include <memory>

#include "platform/pixel_format.h"

struct _XDisplay;  // Xlib's Display

namespace platform {

// What the toolkit's side does while a context is made: the window it draws into, and the trapping of X
// errors around the requests (the toolkit owns the connection and its error handling).
class GLWindowHost {
 public:
  // Gives the window the X visual `visualId` and realises it; returns the X window, 0 when the toolkit
  // does not know the visual.
  virtual unsigned long RealizeWithVisual(unsigned long visualId) = 0;
  // Takes back a window made for a configuration that did not work.
  virtual void Unrealize() = 0;
  // X errors between the two are recorded instead of ending the process; PopErrorTrap waits until the
  // server has answered everything sent so far and returns the error's code (0: none).
  virtual void PushErrorTrap() = 0;
  virtual int PopErrorTrap() = 0;

 protected:
  ~GLWindowHost() = default;
};

// One GL context for one X window, made with it. Failures are thrown as platform::Error; an object
// that failed holds nothing.
class GLContext {
 public:
  GLContext() = default;
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;
  virtual ~GLContext();

  // Chooses the framebuffer configuration of `screen` on `display` closest to the program's request
  // (double-buffered RGB, 8 bits a channel, no alpha, a 24-bit depth buffer, nothing else), has `host`
  // make the window with its visual, creates the context for that window and makes it current; when
  // the server cannot make them with that configuration, the next closest is tried. The display stays
  // the toolkit's.
  virtual void Create(_XDisplay* display, int screen, GLWindowHost& host) = 0;
  virtual bool Created() const = 0;

  virtual void MakeCurrent() = 0;
  virtual void SwapBuffers() = 0;
  // The GL function `name` as the context's implementation offers it; null when it knows none.
  virtual void* GetProcAddress(const char* name) const = 0;
  // glViewport of this context; makes it current first.
  virtual void SetViewport(int x, int y, int width, int height) = 0;
  // The chosen framebuffer; all zero before Create.
  virtual TPixelFormat PixelFormat() const = 0;

 protected:
  // Implementations call these when the context becomes current and before it is destroyed.
  void BecameCurrent();
  void Destroying();
};

// The context made current last (the program draws on one thread); null when none is, or it is gone.
GLContext* CurrentGLContext();

}  // namespace platform
