// The GL context of the drawing area, behind an interface that a second window system's GL could
// implement beside GLX: what a context must do (be made for a window, made current, swap, find GL
// functions, be destroyed). A backend reads its screen's configurations into the shared plain values,
// takes them in the shared rank's order (framebuffer_choice.h), has the toolkit's side make the window
// with the chosen visual (GLWindowHost) and owns the configuration and the context. The GL loader
// resolves its entry points through the current context.
#pragma once

#include <memory>

#include "platform/framebuffer_choice.h"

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

  // Takes the configuration of `screen` on `display` closest to the program's request, has `host` make
  // the window with its visual, creates the context for that window and makes it current; when the
  // server cannot make them with that configuration, the next closest is tried. The display stays the
  // toolkit's.
  virtual void Create(_XDisplay* display, int screen, GLWindowHost& host) = 0;
  virtual bool Created() const = 0;

  virtual void MakeCurrent() = 0;
  virtual void SwapBuffers() = 0;
  // The GL function `name` as the context's implementation offers it; null when it knows none.
  virtual void* GetProcAddress(const char* name) const = 0;

  // What was made, for -v.
  const ChosenFramebuffer& Chosen() const { return chosen_; }

 protected:
  // Implementations call these when the context becomes current and before it is destroyed.
  void BecameCurrent();
  void Destroying();
  ChosenFramebuffer chosen_;
};

// A new context of the window system's GL, nothing made yet: defined by the backend (glx/context.cpp).
std::unique_ptr<GLContext> CreateGLContext();

// The context made current last (the program draws on one thread); null when none is, or it is gone.
GLContext* CurrentGLContext();

}  // namespace platform
