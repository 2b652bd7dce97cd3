// The OpenGL drawing area: a child control with its own GL context (platform::GLContext), made with its
// native window on the first MakeCurrent. The control is the GTK side only: the context takes the
// framebuffer, has the control make the window with its visual and does the rest.
#pragma once

#include <memory>

#include "platform/gtk/controls.h"

namespace platform {
class GLContext;
}

class TOpenGLControl : public TWinControl {
 public:
  TOpenGLControl();
  ~TOpenGLControl() override;

  // When true, every resize and every exposure of the control's window makes the context current and
  // sets the viewport to the control's full size; a paint does nothing else.
  bool AutoResizeViewport = false;

  // Makes the control's context current, creating and realising the native window and the context
  // first when they do not exist yet. Throws platform::Error when they cannot be made.
  void MakeCurrent();
  void SwapBuffers();
  // Whether a frame drawn now would reach the screen: false while the window is iconified or was
  // unmapped after it had been shown (as a window manager iconifies it). Before the first show it is
  // true: the form is drawn into as soon as it exists.
  bool Showing() const;

 private:
  static void OnSizeAllocate(void* widget, void* allocation, void* control);
  static int OnExpose(void* widget, void* event, void* control);
  static int OnXEvent(void* xEvent, void* event, void* control);
  void CreateContext();
  void UpdateViewport();
  std::unique_ptr<platform::GLContext> context_;
  // The size the viewport was last set to, in device pixels; a resize is a change of it.
  bool viewportSet_ = false;
  int viewportWidth_ = 0, viewportHeight_ = 0;
  // The area's window (a GdkWindow), whose X events are watched once the context exists; null when it
  // is gone.
  void* watchedWindow_ = nullptr;
};
