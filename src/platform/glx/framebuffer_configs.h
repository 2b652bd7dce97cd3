// Reading a screen's GLX framebuffer configurations into the plain values the shared rank orders. The GLX
// functions are passed in (the context resolves them at run time, the capture tool and the benchmark's
// floor link them), so that all of them see a screen's configurations the same way.
#pragma once

#include <GL/glx.h>

#include <cstddef>
#include <vector>

#include "platform/framebuffer_choice.h"

namespace platform::glx {

struct GLXConfigQueries {
  GLXFBConfig* (*getFBConfigs)(Display* display, int screen, int* count);
  int (*getFBConfigAttrib)(Display* display, GLXFBConfig config, int attribute, int* value);
};

// A screen's configurations in the server's order: the handles and, at the same indices, descriptions.
struct FramebufferConfigList {
  std::vector<GLXFBConfig> handles;
  std::vector<FramebufferConfig> configs;
  std::size_t screenCount = 0;  // configurations the screen lists in all
};

// Every configuration of the screen; or, `usableOnly`, those that can be used (IsUsableFramebufferConfig),
// each read only up to the first rule it breaks. The choice among them is the choice among the whole list.
FramebufferConfigList ReadFramebufferConfigs(Display* display, int screen, const GLXConfigQueries& glx,
                                             bool usableOnly);

}  // namespace platform::glx
