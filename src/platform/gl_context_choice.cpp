// The choice of the window system's GL: see gl_context_choice.h.
#include "platform/gl_context_choice.h"

#include "platform/glx/context.h"

namespace platform {

std::unique_ptr<GLContext> CreateGLContext() {
  return glx::CreateContext();
}

}  // namespace platform
