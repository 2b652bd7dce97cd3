// The GL context on GLX, for X windows: made by whoever chooses the context's kind for a window (the
// drawing area). Needs no GLX header of its own.
#pragma once

#include <memory>

#include "platform/gl_context.h"

namespace platform::glx {

// A new GLX context, nothing made yet. Its NativeDisplay is an Xlib Display* and a screen number; its
// window handle an X window.
std::unique_ptr<GLContext> NewContext();

}  // namespace platform::glx
