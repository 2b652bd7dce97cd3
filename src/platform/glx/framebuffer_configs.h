// The GLX side of choosing a framebuffer: reads a screen's configurations (every one, or only those
// that can be used) and translates them into the plain values that ChooseFramebufferConfig ranks.
// Shared by the GLX context, the benchmark's floor and the capture tool, so that all of them see a
// screen's configurations the same way. Needs GLX's types; the GLX functions are passed in (the context
// resolves them at run time).
#pragma once

#include <GL/glx.h>

#include <cstddef>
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

// Only the configurations that ChooseFramebufferConfig can use, in the server's order: each is read up
// to the first rule it breaks, and only those that pass are read in full (with their visual). The
// choice among them is the choice among the whole list; the read grows with the list's length times
// the library's cost of one query, not with every attribute of every configuration.
struct UsableFramebufferConfigs {
  std::vector<GLXFBConfig> handles;
  std::vector<FramebufferConfig> configs;
  std::size_t screenCount = 0;  // configurations the screen lists in all
};
UsableFramebufferConfigs ReadUsableFramebufferConfigs(Display* display, int screen,
                                                      const GlxConfigQueries& glx);

// The whole list as the table the tests read: the header line, then one line a configuration.
std::string FramebufferConfigTable(const std::vector<FramebufferConfig>& configs);

}  // namespace platform::glx
