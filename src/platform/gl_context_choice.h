// Which window system's GL the program's contexts are made on: the one place that chooses. GLX today
// (glx/); a context on EGL would be a sibling folder egl/ implementing platform::GLContext, chosen here.
#pragma once

#include <memory>

#include "platform/gl_context.h"

namespace platform {

// A new context, nothing made yet (see GLContext).
std::unique_ptr<GLContext> CreateGLContext();

}  // namespace platform
