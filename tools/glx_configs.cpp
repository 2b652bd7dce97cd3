// glx_configs: prints every GLX framebuffer configuration of the default screen in the table format
// the framebuffer-choice tests read (tests/data/glx_configs/), one configuration a line, in the
// server's order, as texscene's OpenGL control sees them.
//   glx_configs            the table, with a header naming the server and the screen
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>

#include "harness/framebuffer_table.h"
#include "platform/glx/framebuffer_configs.h"

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "glx_configs: cannot open the display\n");
    return 1;
  }
  int errorBase = 0, eventBase = 0;
  if (!glXQueryExtension(display, &errorBase, &eventBase)) {
    std::fprintf(stderr, "glx_configs: the X server has no GLX extension\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const platform::glx::GLXConfigQueries queries{&glXGetFBConfigs, &glXGetFBConfigAttrib};
  const platform::glx::FramebufferConfigList configs =
      platform::glx::ReadFramebufferConfigs(display, screen, queries, false);
  std::printf("# %s %d, root depth %d, %s\n", ServerVendor(display), VendorRelease(display),
              DefaultDepth(display, screen), glXGetClientString(display, GLX_VERSION));
  std::printf("%s", FramebufferConfigTable(configs.configs).c_str());
  XCloseDisplay(display);
  return 0;
}
