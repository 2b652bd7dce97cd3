// The GL context of the drawing area, behind an interface that names no window system: a context takes
// the window it draws on and an opaque handle of the window system's connection, which only the back end
// of that window system reads (glx/ for X; an EGL one would stand beside it). What a context must do,
// and which one is current.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/framebuffer_choice.h"

namespace platform {

// The window system's connection a context is made on, opaque here (GLX: an Xlib Display* and the
// screen's number).
struct NativeDisplay {
  void* connection = nullptr;
  int screen = 0;
};

// The window a context draws on, as the toolkit's side makes it: with the native visual the context
// chose, under the toolkit's trap of the window system's errors (the toolkit owns the connection).
class GLWindowHost {
 public:
  // Gives the window the native visual `visualId` and realises it; returns the window's native handle
  // (GLX: the X window), 0 when the toolkit does not know the visual.
  virtual std::uintptr_t RealizeWithVisual(unsigned long visualId) = 0;
  virtual void Unrealize() = 0;  // takes back a window made for a configuration that did not work
  // Errors of the requests between the two are recorded, not reported; PopErrorTrap waits for the
  // window system and returns the first one's code (0: none).
  virtual void PushErrorTrap() = 0;
  virtual int PopErrorTrap() = 0;

 protected:
  ~GLWindowHost() = default;
};

// One GL context for one window, made with it. Failures are thrown as platform::Error; an object that
// failed holds nothing.
class GLContext {
 public:
  GLContext() = default;
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;
  virtual ~GLContext();

  // Has `window` be made with the visual of the screen's configuration closest to the request, creates
  // the context for it and makes it current; when that cannot be done, the next closest is tried.
  virtual void Create(GLWindowHost& window, const NativeDisplay& display) = 0;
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

// The context made current last (the program draws on one thread); null when none is, or it is gone.
GLContext* CurrentGLContext();

}  // namespace platform
