// The GL context on GLX: the folder glx/ owns everything of GLX, the functions resolved at run time
// from the OpenGL library (functions.h), the screen's framebuffer configurations read as plain values
// (framebuffer_configs.h), the pure rule that picks one (framebuffer_choice.h), and the context that
// holds the display it was made on, the chosen configuration and the GLX context, and destroys the
// context itself (here). Nothing outside glx/ calls GLX: the control and the GL loader reach it through
// platform::GLContext.
#pragma once

#include <memory>

#include "platform/gl_context.h"

namespace platform::glx {

// A context on GLX; nothing is made before ChooseFramebuffer.
std::unique_ptr<GLContext> CreateContext();

}  // namespace platform::glx
