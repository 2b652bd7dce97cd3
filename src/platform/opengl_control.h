// The OpenGL drawing area: a child control with its own GLX context, a legacy (compatibility) one, on
// the screen's framebuffer closest to double-buffered RGB with 8 bits a channel, no alpha, a 24-bit
// depth buffer, no stencil, aux or multisample buffers (that exact one wherever the screen has it).
// The native window and the context are made on the first MakeCurrent; when the server cannot make
// them with that configuration, the next closest is tried.
#pragma once

#include <memory>

#include "platform/controls.h"

// What the context's framebuffer actually has, read back from GLX.
struct TPixelFormat {
  bool doubleBuffer = false;
  bool rgba = false;
  int redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
  int depthBits = 0, stencilBits = 0, auxBuffers = 0, samples = 0;
  int visualDepth = 0;  // of the X visual the area's window has
};

class TOpenGLControl : public TWinControl {
 public:
  TOpenGLControl();
  ~TOpenGLControl() override;

  // When true, every resize and every paint makes the context current and sets the viewport to the
  // control's full size; a paint does nothing else.
  bool AutoResizeViewport = false;

  // Makes the control's context current, creating and realising the native window and the context
  // first when they do not exist yet. Throws PlatformError when GLX cannot provide them.
  void MakeCurrent();
  void SwapBuffers();
  TPixelFormat PixelFormat() const;

 private:
  struct Glx;
  static void OnSizeAllocate(void* widget, void* allocation, void* control);
  static int OnExpose(void* widget, void* event, void* control);
  void UpdateViewport();
  std::unique_ptr<Glx> glx_;
};
