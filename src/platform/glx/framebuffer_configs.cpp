// The GLX side of choosing a framebuffer: see framebuffer_configs.h.
#include "platform/glx/framebuffer_configs.h"

#include <X11/Xutil.h>

namespace platform::glx {

namespace {

FramebufferConfig Translate(Display* display, GLXFBConfig handle, const GlxConfigQueries& glx) {
  const auto attribute = [&](int name) {
    int value = 0;
    // A failed query leaves 0: the configuration then lacks what was asked about.
    if (glx.getFBConfigAttrib(display, handle, name, &value) != Success) value = 0;
    return value;
  };
  FramebufferConfig c;
  c.id = attribute(GLX_FBCONFIG_ID);
  c.visualId = attribute(GLX_VISUAL_ID);
  switch (attribute(GLX_X_VISUAL_TYPE)) {
    case GLX_TRUE_COLOR:
      c.visualClass = VisualClass::kTrueColor;
      break;
    case GLX_DIRECT_COLOR:
      c.visualClass = VisualClass::kDirectColor;
      break;
    case GLX_NONE:
    case 0:
      c.visualClass = VisualClass::kNone;
      break;
    default:
      c.visualClass = VisualClass::kOther;
      break;
  }
  if (c.visualId != 0) {
    XVisualInfo pattern{};
    pattern.visualid = static_cast<VisualID>(c.visualId);
    int count = 0;
    if (XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &pattern, &count)) {
      if (count > 0) c.visualDepth = info->depth;
      XFree(info);
    }
  }
  c.window = attribute(GLX_X_RENDERABLE) == True && (attribute(GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) != 0;
  c.rgba = (attribute(GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0;
  c.doubleBuffer = attribute(GLX_DOUBLEBUFFER) == True;
  c.stereo = attribute(GLX_STEREO) == True;
  switch (attribute(GLX_CONFIG_CAVEAT)) {
    case GLX_SLOW_CONFIG:
      c.caveat = ConfigCaveat::kSlow;
      break;
    case GLX_NON_CONFORMANT_CONFIG:
      c.caveat = ConfigCaveat::kNonConformant;
      break;
    default:
      c.caveat = ConfigCaveat::kNone;
      break;
  }
  c.red = attribute(GLX_RED_SIZE);
  c.green = attribute(GLX_GREEN_SIZE);
  c.blue = attribute(GLX_BLUE_SIZE);
  c.alpha = attribute(GLX_ALPHA_SIZE);
  c.depth = attribute(GLX_DEPTH_SIZE);
  c.stencil = attribute(GLX_STENCIL_SIZE);
  c.auxBuffers = attribute(GLX_AUX_BUFFERS);
  c.samples = attribute(GLX_SAMPLE_BUFFERS) > 0 ? attribute(GLX_SAMPLES) : 0;
  c.accumRed = attribute(GLX_ACCUM_RED_SIZE);
  c.accumGreen = attribute(GLX_ACCUM_GREEN_SIZE);
  c.accumBlue = attribute(GLX_ACCUM_BLUE_SIZE);
  c.accumAlpha = attribute(GLX_ACCUM_ALPHA_SIZE);
  return c;
}

}  // namespace

ScreenFramebufferConfigs ReadFramebufferConfigs(Display* display, int screen, const GlxConfigQueries& glx) {
  ScreenFramebufferConfigs result;
  int count = 0;
  GLXFBConfig* list = glx.getFBConfigs(display, screen, &count);
  if (list == nullptr) return result;
  // The configurations belong to the display; only the array is ours to free.
  result.handles.assign(list, list + (count > 0 ? count : 0));
  XFree(list);
  result.configs.reserve(result.handles.size());
  for (GLXFBConfig handle : result.handles) result.configs.push_back(Translate(display, handle, glx));
  return result;
}

std::string FramebufferConfigTable(const std::vector<FramebufferConfig>& configs) {
  std::string table = FramebufferConfigHeader();
  table += '\n';
  for (const FramebufferConfig& config : configs) table += DescribeFramebufferConfig(config) + '\n';
  return table;
}

}  // namespace platform::glx
