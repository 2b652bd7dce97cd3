// A program that makes Mesa's driver work as the suite does (configurations read, a window, a context
// made current and drawn with, all released and the display closed) and leaks three blocks of its
// own on purpose: one from its own calloc, a configuration list from Mesa's glXGetFBConfigs that it
// never frees, and an atom's name from Xlib. Run under the suite's suppressions it shows that they keep
// out what Mesa keeps or loses and still report every leak of ours, also those the libraries we call
// allocated for us: LeakSanitizer in the sanitizer build (leak_reported.cmake), memcheck in the plain
// build (memcheck_run). Each leak's size is a line "leaked N bytes (what)": what the report must name.
// Usage: leak_check  (on $DISPLAY)
// clang-format off
#include <GL/glx.h>
#include <X11/Xlib.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A size no library allocates by chance, and small: the leak checkers take any word that holds an
// address inside a block for a reference to it, and in a 32-bit address space a word of some library's
// data may well hold one by chance (on i386 one in libLLVM's kept a 40 KiB block "reachable").
constexpr std::size_t kLeakedSize = 1031;
// An atom of our own, whose name Xlib hands back in a block of the name's length and one.
constexpr char kAtomName[] = "TEXSCENE_LEAK_CHECK_ATOM_NAME_OF_FIFTY_ONE_BYTES__";

// Where a block is kept while it is written; cleared after, so that nothing points to it at exit.
void* volatile g_block = nullptr;

// The deliberate leaks, each in a frame of our own.
// NOTE: calloc, not malloc and memset: after glibc 2.42's memset, Valgrind 3.27 still finds a pointer
// into the block at exit (it scans the registers too) and reports it "possibly lost", not definitely.
__attribute__((noinline)) void LeakOneBlock() {
  g_block = std::calloc(1, kLeakedSize);
  g_block = nullptr;
  std::printf("leaked %zu bytes (our own block)\n", kLeakedSize);
}

__attribute__((noinline)) void LeakConfigurationList(Display* display) {
  int count = 0;
  g_block = glXGetFBConfigs(display, DefaultScreen(display), &count);
  if (g_block && count > 0) {
    std::printf("leaked %zu bytes (a configuration list)\n",
                sizeof(GLXFBConfig) * static_cast<std::size_t>(count));
  }
  g_block = nullptr;
}

__attribute__((noinline)) void LeakAtomName(Display* display) {
  g_block = XGetAtomName(display, XInternAtom(display, kAtomName, False));
  if (g_block) {
    std::printf("leaked %zu bytes (an atom's name)\n", std::strlen(static_cast<const char*>(g_block)) + 1);
  }
  g_block = nullptr;
}

// Draws one frame through the driver on a double-buffered RGBA window; false, with a message, when
// something on the way fails.
bool DrawOnce(Display* display) {
  const int attributes[] = {
      GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, None};
  int count = 0;
  // Every configuration first, as the program reads them, then the chosen ones.
  if (GLXFBConfig* all = glXGetFBConfigs(display, DefaultScreen(display), &count)) {
    XFree(all);
  }
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
  if (!configs || count == 0) {
    std::fprintf(stderr, "leak_check: no double-buffered RGBA configuration\n");
    return false;
  }
  bool drawn = false;
  XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[0]);
  if (visual) {
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput,
                                        visual->visual, CWColormap, &windowAttributes);
    const GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    if (context && glXMakeContextCurrent(display, window, window, context)) {
      glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glXSwapBuffers(display, window);
      glFinish();
      drawn = glGetError() == GL_NO_ERROR;
      glXMakeContextCurrent(display, None, None, nullptr);
    }
    if (!drawn) {
      std::fprintf(stderr, "leak_check: could not draw with a GLX context\n");
    }
    if (context) {
      glXDestroyContext(display, context);
    }
    XDestroyWindow(display, window);
    XFreeColormap(display, windowAttributes.colormap);
    XFree(visual);
  } else {
    std::fprintf(stderr, "leak_check: the configuration has no visual\n");
  }
  XFree(configs);
  return drawn;
}

}  // namespace

int main() {
  // The lines must be out before the leak check ends the process at exit.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // Our own block first, before X and GL are used: no library has held its address yet, as one may
  // still hold the address of memory it freed, which a later allocation gets.
  LeakOneBlock();
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "leak_check: cannot open the display %s\n", name ? name : "(DISPLAY unset)");
    return 2;
  }
  const bool drawn = DrawOnce(display);
  if (drawn) {
    LeakConfigurationList(display);
    LeakAtomName(display);
  }
  XCloseDisplay(display);
  return drawn ? 0 : 2;
}
