// Reading GLX framebuffer configurations: see framebuffer_configs.h.
#include "platform/glx/framebuffer_configs.h"

#include <X11/Xutil.h>

namespace platform::glx {

namespace {

// Reads one attribute; a failed query leaves 0, so the configuration then lacks what was asked about.
int Attribute(Display* display, GLXFBConfig handle, const GLXConfigQueries& glx, int name) {
  int value = 0;
  return glx.getFBConfigAttrib(display, handle, name, &value) == Success ? value : 0;
}

// A configuration that passes every rule of IsUsableFramebufferConfig: the fields of the rules not
// read yet stand at these values while the ones read are checked.
constexpr FramebufferConfig kPassesEveryRule = [] {
  FramebufferConfig c;
  c.visualId = 1;
  c.visualClass = VisualClass::TrueColour;
  c.window = c.rgba = c.doubleBuffer = true;
  c.depth = 1;
  return c;
}();

// IsUsableFramebufferConfig's answer, read in an order that rejects Mesa's lists early. Unless `readAll`,
// stops at the first rule broken: each query walks the library's list, so reading every attribute of
// every configuration grows with the square of the list.
bool ReadHardRules(Display* display, GLXFBConfig handle, const GLXConfigQueries& glx, FramebufferConfig& c,
                   bool readAll) {
  const auto attribute = [&](int name) { return Attribute(display, handle, glx, name); };
  const auto goOn = [&] { return readAll || IsUsableFramebufferConfig(c); };
  c = kPassesEveryRule;
  c.doubleBuffer = attribute(GLX_DOUBLEBUFFER) == True;
  if (!goOn()) return false;
  c.window = attribute(GLX_X_RENDERABLE) == True && (attribute(GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) != 0;
  if (!goOn()) return false;
  const int visualType = attribute(GLX_X_VISUAL_TYPE);
  c.visualClass = visualType == GLX_TRUE_COLOR                ? VisualClass::TrueColour
                  : visualType == GLX_DIRECT_COLOR            ? VisualClass::DirectColour
                  : visualType == GLX_NONE || visualType == 0 ? VisualClass::NoVisual
                                                              : VisualClass::Other;
  if (!goOn()) return false;
  c.depth = attribute(GLX_DEPTH_SIZE);
  if (!goOn()) return false;
  c.stereo = attribute(GLX_STEREO) == True;
  if (!goOn()) return false;
  c.rgba = (attribute(GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0;
  if (!goOn()) return false;
  const int caveat = attribute(GLX_CONFIG_CAVEAT);
  c.caveat = caveat == GLX_SLOW_CONFIG             ? ConfigCaveat::Slow
             : caveat == GLX_NON_CONFORMANT_CONFIG ? ConfigCaveat::NonConformant
                                                   : ConfigCaveat::NoCaveat;
  if (!goOn()) return false;
  c.visualId = attribute(GLX_VISUAL_ID);
  return IsUsableFramebufferConfig(c);
}

// Reads the rest: the configuration's id, its visual's depth and every size the shared rank compares.
void ReadSizes(Display* display, GLXFBConfig handle, const GLXConfigQueries& glx, FramebufferConfig& c) {
  const auto attribute = [&](int name) { return Attribute(display, handle, glx, name); };
  c.id = attribute(GLX_FBCONFIG_ID);
  if (c.visualId != 0) {
    XVisualInfo pattern{};
    pattern.visualid = static_cast<VisualID>(c.visualId);
    int count = 0;
    if (XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &pattern, &count)) {
      if (count > 0) c.visualDepth = info->depth;
      XFree(info);
    }
  }
  c.red = attribute(GLX_RED_SIZE);
  c.green = attribute(GLX_GREEN_SIZE);
  c.blue = attribute(GLX_BLUE_SIZE);
  c.alpha = attribute(GLX_ALPHA_SIZE);
  c.stencil = attribute(GLX_STENCIL_SIZE);
  c.auxBuffers = attribute(GLX_AUX_BUFFERS);
  c.samples = attribute(GLX_SAMPLE_BUFFERS) > 0 ? attribute(GLX_SAMPLES) : 0;
  c.accumRed = attribute(GLX_ACCUM_RED_SIZE);
  c.accumGreen = attribute(GLX_ACCUM_GREEN_SIZE);
  c.accumBlue = attribute(GLX_ACCUM_BLUE_SIZE);
  c.accumAlpha = attribute(GLX_ACCUM_ALPHA_SIZE);
}

}  // namespace

FramebufferConfigList ReadFramebufferConfigs(Display* display, int screen, const GLXConfigQueries& glx,
                                             bool usableOnly) {
  FramebufferConfigList result;
  int count = 0;
  // Only the array is ours to free: the configurations belong to the display.
  GLXFBConfig* list = glx.getFBConfigs(display, screen, &count);
  for (int i = 0; list != nullptr && i < count; ++i) {
    FramebufferConfig c;
    if (!ReadHardRules(display, list[i], glx, c, !usableOnly) && usableOnly) continue;
    ReadSizes(display, list[i], glx, c);
    result.handles.push_back(list[i]);
    result.configs.push_back(c);
  }
  if (list != nullptr) {
    result.screenCount = static_cast<std::size_t>(count > 0 ? count : 0);
    XFree(list);
  }
  return result;
}

}  // namespace platform::glx
