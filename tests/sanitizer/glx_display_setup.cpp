// In every executable of a sanitizer build, each X display opened gets Mesa's GLX set up for it at once,
// with LeakSanitizer looking away. What Mesa builds for a display (the server's configuration lists,
// its strings, the driver's screen) is Mesa's own, and Mesa 25 loses part of it when the display
// closes; its library has no symbols, so no suppression could name the functions that allocated it.
// The set-up goes through glXQueryServerString, which hands the caller nothing to free: every GLX
// call our code makes afterwards allocates only what it hands back, and a leak of that is reported.
// Displays without GLX are left alone. Nothing here runs unless the process opens a display.

#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

struct _XDisplay;

namespace {

using Display = _XDisplay;
using OpenDisplay = Display* (*)(const char*);
using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
using ScreenCount = int (*)(Display*);
using QueryServerString = const char* (*)(Display*, int, int);

constexpr int kGlxVendor = 1;  // GLX_VENDOR

// Sets up Mesa's GLX for every screen of `display`, its allocations ignored by LeakSanitizer.
void SetUpGlx(Display* display) {
  const auto queryExtension = reinterpret_cast<QueryExtension>(dlsym(RTLD_DEFAULT, "XQueryExtension"));
  const auto screenCount = reinterpret_cast<ScreenCount>(dlsym(RTLD_DEFAULT, "XScreenCount"));
  int opcode = 0, event = 0, error = 0;
  if (!queryExtension || !screenCount || !queryExtension(display, "GLX", &opcode, &event, &error)) {
    return;
  }
  // libglvnd's dispatcher, which picks Mesa for the screen; kept loaded like the driver.
  static void* const glx = dlopen("libGLX.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  const auto queryServerString =
      glx ? reinterpret_cast<QueryServerString>(dlsym(glx, "glXQueryServerString")) : nullptr;
  if (!queryServerString) {
    return;
  }
  __lsan_disable();
  for (int screen = 0; screen < screenCount(display); ++screen) {
    queryServerString(display, screen, kGlxVendor);
  }
  __lsan_enable();
}

}  // namespace

// Takes the place of Xlib's for the whole process (exported: see cmake/flags.cmake).
extern "C" __attribute__((visibility("default"))) Display* XOpenDisplay(const char* name) {
  static const auto open = reinterpret_cast<OpenDisplay>(dlsym(RTLD_NEXT, "XOpenDisplay"));
  Display* display = open ? open(name) : nullptr;
  if (display) {
    SetUpGlx(display);
  }
  return display;
}
