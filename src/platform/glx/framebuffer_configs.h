// Reading a screen's GLX framebuffer configurations into the plain values the shared rank orders
// (platform/framebuffer_choice.h). Needs GLX's types; the GLX functions are passed in (the context
// resolves them at run time, the capture tool and the benchmark's floor link them), so that all of them
// see a screen's configurations the same way.
#pragma once

#include <GL/glx.h>

#include <cstddef>
#include <vector>

#include "platform/framebuffer_choice.h"

namespace platform::glx {

struct GlxConfigQueries {
  GLXFBConfig* (*getFBConfigs)(Display* display, int screen, int* count);
  int (*getFBConfigAttrib)(Display* display, GLXFBConfig config, int attribute, int* value);
};

// Every configuration of the screen, in the server's order: the handles and, at the same indices,
// their descriptions. For tools/glx_configs and the test that checks the quick read below against it.
struct ScreenFramebufferConfigs {
  std::vector<GLXFBConfig> handles;
  std::vector<FramebufferConfig> configs;
};
ScreenFramebufferConfigs ReadFramebufferConfigs(Display* display, int screen, const GlxConfigQueries& glx);

// Only the configurations that can be used (IsUsableFramebufferConfig), in the server's order: each is read
// up to the first rule it breaks, and only those that pass are read in full (with their visual). The choice
// among them is the choice among the whole list; the read grows with the list's length times the library's
// cost of one query, not with every attribute of every configuration.
struct UsableFramebufferConfigs {
  std::vector<GLXFBConfig> handles;
  std::vector<FramebufferConfig> configs;
  std::size_t screenCount = 0;  // configurations the screen lists in all
};
UsableFramebufferConfigs ReadUsableFramebufferConfigs(Display* display, int screen,
                                                      const GlxConfigQueries& glx);

}  // namespace platform::glx
