// The GLX side of choosing a framebuffer: reads every configuration of a screen and translates it into
// the plain values that ChooseFramebufferConfig ranks. Shared by the GLX context, the benchmark's
// floor and the capture tool, so that all of them see a screen's configurations the same way. Needs
// GLX's types; the GLX functions are passed in (the context resolves them at run time).
#pragma once

#include <GL/glx.h>

#include <string>
#include <vector>

#include "platform/glx/framebuffer_choice.h"

namespace platform::glx {

struct GlxConfigQueries {
  GLXFBConfig* (*getFBConfigs)(Display* display, int screen, int* count);
  int (*getFBConfigAttrib)(Display* display, GLXFBConfig config, int attribute, int* value);
};

// Every configuration of the screen, in the server's order: the handles and, at the same indices,
// their descriptions.
struct ScreenFramebufferConfigs {
  std::vector<GLXFBConfig> handles;
  std::vector<FramebufferConfig> configs;
};
ScreenFramebufferConfigs ReadFramebufferConfigs(Display* display, int screen, const GlxConfigQueries& glx);

// The whole list as the table the tests read: the header line, then one line a configuration.
std::string FramebufferConfigTable(const std::vector<FramebufferConfig>& configs);

}  // namespace platform::glx
