// A libGL.so.1 stand-in for tests that need slow frames: glXSwapBuffers waits TEXSCENE_SLOW_SWAP_MS
// milliseconds (default 150) before presenting, so that every timer tick takes longer than the 40 ms
// interval, as on a slow machine. texscene opens "libGL.so.1" with dlopen and looks its GLX functions
// up on that handle: every other name is found in this library's dependencies, glvnd's libGLX.so.0
// and libOpenGL.so.0, which are the real thing.
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(void* display, unsigned long drawable) {
  using SwapBuffersFn = void (*)(void*, unsigned long);
  static const auto real = [] {
    void* glx = dlopen("libGLX.so.0", RTLD_NOW | RTLD_GLOBAL);
    auto swap = glx != nullptr ? reinterpret_cast<SwapBuffersFn>(dlsym(glx, "glXSwapBuffers")) : nullptr;
    if (swap == nullptr) {
      std::fprintf(stderr, "slow GL: no glXSwapBuffers in libGLX.so.0\n");
      std::abort();
    }
    return swap;
  }();
  const char* delay = std::getenv("TEXSCENE_SLOW_SWAP_MS");
  const long milliseconds = delay != nullptr ? std::atol(delay) : 150;
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0) {
  }
  real(display, drawable);
}
