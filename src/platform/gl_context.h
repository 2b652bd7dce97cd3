// The GL context of the drawing area, behind an interface a second window system's GL could implement
// beside GLX: what a context must do, and which one is current.
#pragma once

#include <memory>

#include "platform/framebuffer_choice.h"

struct _XDisplay;  // Xlib's Display

namespace platform {

// What the toolkit's side does while a context is made: the window, and trapping X errors around the
// requests (the toolkit owns the connection).
class GLWindowHost {
 public:
  // Gives the window the X visual `visualId` and realises it; returns the X window, 0 when the toolkit
  // does not know the visual.
  virtual unsigned long RealizeWithVisual(unsigned long visualId) = 0;
  virtual void Unrealize() = 0;  // takes back a window made for a configuration that did not work
  // X errors between the two are recorded; PopErrorTrap waits for the server and returns the code (0: none).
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

  // Has `host` make the window with the visual of the screen's configuration closest to the request,
  // creates the context for it and makes it current; when the server cannot, the next closest is tried.
  virtual void Create(_XDisplay* display, int screen, GLWindowHost& host) = 0;
  virtual bool Created() const = 0;

  virtual void MakeCurrent() = 0;
  virtual void SwapBuffers() = 0;
  // The GL function `name` as the context's implementation offers it; null when it knows none.
  virtual void* GetProcAddress(const char* name) const = 0;

  const ChosenFramebuffer& Chosen() const { return chosen_; }  // what was made, for -v

 protected:
  // Implementations call these when the context becomes current, and once as their destruction starts,
  // before the native context goes: the loader never reaches a context that is half destroyed.
  void BecameCurrent();
  void Destroying();
  ChosenFramebuffer chosen_;
};

// A new context of the window system's GL, nothing made yet: defined by the backend (glx/context.cpp).
std::unique_ptr<GLContext> CreateGLContext();

// The context made current last (the program draws on one thread); null when none is, or it is gone.
GLContext* CurrentGLContext();

}  // namespace platform
