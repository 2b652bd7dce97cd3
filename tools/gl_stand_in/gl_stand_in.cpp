// A stand-in for libGL.so.1, for what a real run cannot show. texscene opens "libGL.so.1" with dlopen
// and takes its entry points from that library's glXGetProcAddressARB or with dlsym on the same
// handle; this library comes first on LD_LIBRARY_PATH under that name. It exports
// glXGetProcAddress(ARB), which hands out its own glGenTextures, glDeleteTextures, glRotatef,
// glGetIntegerv, glXSwapBuffers and glXMakeCurrent, and the two GLX ones itself; every other name is found by
// dlsym in the libraries it depends on, glvnd's libGLX.so.0 and libOpenGL.so.0, which give the real thing.
// (LD_PRELOAD would not do: dlsym on a library handle does not search preloaded libraries.) A program linked
// with -lGL (the benchmarks' floor) gets glXSwapBuffers and glRotatef from here the same way, through the
// dynamic linker, when this library is its libGL.so.1.
//
// Set through the environment:
//   TEXSCENE_GL_SWAP_DELAY_MS  every buffer swap waits this long first, as on a slow machine (default 0)
//   TEXSCENE_GL_MAX_TEXTURE_SIZE  GL_MAX_TEXTURE_SIZE answers at most this, as a small GPU's context does
//   TEXSCENE_GL_LOG            a file to which each event is appended as one line:
//     <event> <monotonic ns> <texture names alive> <names generated> <names deleted> <angle>
//   with <event> gen, delete or swap (swap: when the frame was handed to the server), or
//   current-on-missing-window (a context made current on a window the X server does not have, as when
//   the window's creation failed); <angle>, on swap lines, is the first glRotatef angle of the frame
//   (degrees: the scene turns its icons first), "nan" if the frame had none.
// The program is single-threaded; a mutex guards anyway.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

using Proc = void (*)();
using GetProcAddressFn = Proc (*)(const unsigned char*);
using GenTexturesFn = void (*)(int, unsigned*);
using DeleteTexturesFn = void (*)(int, const unsigned*);
using SwapBuffersFn = void (*)(void*, unsigned long);
using RotateFn = void (*)(float, float, float, float);
using GetIntegervFn = void (*)(unsigned, int*);

struct Counters {
  std::mutex mutex;
  std::set<unsigned> alive;
  uint64_t generated = 0;
  uint64_t deleted = 0;
  int logFd = -2;  // -2: not opened yet; -1: no log wanted
  GenTexturesFn realGen = nullptr;
  DeleteTexturesFn realDelete = nullptr;
  RotateFn realRotate = nullptr;
  GetIntegervFn realGetIntegerv = nullptr;
  float frameAngle = NAN;  // the first rotation of the frame being drawn
};

Counters& State() {
  static Counters counters;
  return counters;
}

// The real GLX function `name`, from glvnd's libGLX (loaded as our dependency).
void* RealGlx(const char* name) {
  static void* glx = dlopen("libGLX.so.0", RTLD_NOW | RTLD_GLOBAL);
  void* symbol = glx != nullptr ? dlsym(glx, name) : nullptr;
  if (symbol == nullptr) {
    std::fprintf(stderr, "GL stand-in: %s not found in libGLX.so.0\n", name);
    std::abort();
  }
  return symbol;
}

void Log(Counters& s, const char* event) {
  if (s.logFd == -2) {
    const char* path = std::getenv("TEXSCENE_GL_LOG");
    s.logFd = path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  if (s.logFd < 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[160];
  const int length =
      std::snprintf(line, sizeof line, "%s %lld %zu %llu %llu %.3f\n", event,
                    static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, s.alive.size(),
                    static_cast<unsigned long long>(s.generated), static_cast<unsigned long long>(s.deleted),
                    static_cast<double>(s.frameAngle));
  if (length > 0) [[maybe_unused]]
    const ssize_t written = write(s.logFd, line, static_cast<std::size_t>(length));
}

void CountingGenTextures(int count, unsigned* names) {
  Counters& s = State();
  s.realGen(count, names);
  std::lock_guard lock(s.mutex);
  for (int i = 0; i < count; ++i) s.alive.insert(names[i]);
  s.generated += static_cast<uint64_t>(count > 0 ? count : 0);
  Log(s, "gen");
}

void CountingDeleteTextures(int count, const unsigned* names) {
  Counters& s = State();
  {
    std::lock_guard lock(s.mutex);
    // GL ignores 0 and names that are not alive; so do we.
    for (int i = 0; i < count; ++i) s.deleted += s.alive.erase(names[i]);
  }
  s.realDelete(count, names);
  std::lock_guard lock(s.mutex);
  Log(s, "delete");
}

void NotingRotate(float angle, float x, float y, float z) {
  Counters& s = State();
  {
    std::lock_guard lock(s.mutex);
    if (std::isnan(s.frameAngle)) s.frameAngle = angle;
  }
  s.realRotate(angle, x, y, z);
}

void LimitingGetIntegerv(unsigned name, int* values) {
  constexpr unsigned kMaxTextureSize = 0x0D33;
  static const long limit = [] {
    const char* value = std::getenv("TEXSCENE_GL_MAX_TEXTURE_SIZE");
    return value != nullptr ? std::atol(value) : 0L;
  }();
  State().realGetIntegerv(name, values);
  if (name == kMaxTextureSize && limit > 0 && *values > limit) *values = static_cast<int>(limit);
}

void SwapBuffers(void* display, unsigned long drawable) {
  static const auto real = reinterpret_cast<SwapBuffersFn>(RealGlx("glXSwapBuffers"));
  static const long delayMs = [] {
    const char* delay = std::getenv("TEXSCENE_GL_SWAP_DELAY_MS");
    return delay != nullptr ? std::atol(delay) : 0L;
  }();
  if (delayMs > 0) {
    timespec pause{delayMs / 1000, (delayMs % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0) {
    }
  }
  real(display, drawable);
  Counters& s = State();
  std::lock_guard lock(s.mutex);
  Log(s, "swap");
  s.frameAngle = NAN;
}

// Whether the X server has `window`: asked under an error handler of our own, after the errors of the
// program's own requests have gone to its handler (an error trap of the toolkit's, say).
bool WindowExists(void* display, unsigned long window) {
  using ErrorHandler = int (*)(void*, void*);
  using SetErrorHandlerFn = ErrorHandler (*)(ErrorHandler);
  using SyncFn = int (*)(void*, int);
  using GetWindowAttributesFn = int (*)(void*, unsigned long, void*);
  static const auto setErrorHandler = reinterpret_cast<SetErrorHandlerFn>(dlsym(RTLD_DEFAULT, "XSetErrorHandler"));
  static const auto sync = reinterpret_cast<SyncFn>(dlsym(RTLD_DEFAULT, "XSync"));
  static const auto getWindowAttributes =
      reinterpret_cast<GetWindowAttributesFn>(dlsym(RTLD_DEFAULT, "XGetWindowAttributes"));
  if (setErrorHandler == nullptr || sync == nullptr || getWindowAttributes == nullptr) return true;
  sync(display, 0);
  static bool failed;
  failed = false;
  const ErrorHandler previous = setErrorHandler([](void*, void*) {
    failed = true;
    return 0;
  });
  alignas(16) unsigned char attributes[512];  // XWindowAttributes, whose size this file need not know
  const bool got = getWindowAttributes(display, window, attributes) != 0;
  sync(display, 0);
  setErrorHandler(previous);
  return got && !failed;
}

int MakeCurrent(void* display, unsigned long drawable, void* context) {
  using MakeCurrentFn = int (*)(void*, unsigned long, void*);
  static const auto real = reinterpret_cast<MakeCurrentFn>(RealGlx("glXMakeCurrent"));
  if (drawable != 0 && !WindowExists(display, drawable)) {
    Counters& s = State();
    std::lock_guard lock(s.mutex);
    Log(s, "current-on-missing-window");
  }
  return real(display, drawable, context);
}

Proc Wrap(const unsigned char* name, Proc real) {
  if (real == nullptr || name == nullptr) return real;
  Counters& s = State();
  const char* text = reinterpret_cast<const char*>(name);
  if (std::strcmp(text, "glGenTextures") == 0) {
    s.realGen = reinterpret_cast<GenTexturesFn>(real);
    return reinterpret_cast<Proc>(&CountingGenTextures);
  }
  if (std::strcmp(text, "glDeleteTextures") == 0) {
    s.realDelete = reinterpret_cast<DeleteTexturesFn>(real);
    return reinterpret_cast<Proc>(&CountingDeleteTextures);
  }
  if (std::strcmp(text, "glRotatef") == 0) {
    s.realRotate = reinterpret_cast<RotateFn>(real);
    return reinterpret_cast<Proc>(&NotingRotate);
  }
  if (std::strcmp(text, "glGetIntegerv") == 0) {
    s.realGetIntegerv = reinterpret_cast<GetIntegervFn>(real);
    return reinterpret_cast<Proc>(&LimitingGetIntegerv);
  }
  if (std::strcmp(text, "glXSwapBuffers") == 0) return reinterpret_cast<Proc>(&SwapBuffers);
  if (std::strcmp(text, "glXMakeCurrent") == 0) return reinterpret_cast<Proc>(&MakeCurrent);
  return real;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) Proc glXGetProcAddressARB(const unsigned char* name) {
  static auto real = reinterpret_cast<GetProcAddressFn>(RealGlx("glXGetProcAddressARB"));
  return Wrap(name, real(name));
}

__attribute__((visibility("default"))) Proc glXGetProcAddress(const unsigned char* name) {
  static auto real = reinterpret_cast<GetProcAddressFn>(RealGlx("glXGetProcAddress"));
  return Wrap(name, real(name));
}

__attribute__((visibility("default"))) void glXSwapBuffers(void* display, unsigned long drawable) {
  SwapBuffers(display, drawable);
}

__attribute__((visibility("default"))) int glXMakeCurrent(void* display, unsigned long drawable, void* context) {
  return MakeCurrent(display, drawable, context);
}

// For programs linked with -lGL; the real one is glvnd's dispatching entry point in libOpenGL.
__attribute__((visibility("default"))) void glRotatef(float angle, float x, float y, float z) {
  Counters& s = State();
  if (s.realRotate == nullptr) {
    static void* gl = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_GLOBAL);
    s.realRotate = reinterpret_cast<RotateFn>(gl != nullptr ? dlsym(gl, "glRotatef") : nullptr);
    if (s.realRotate == nullptr) {
      std::fprintf(stderr, "GL stand-in: glRotatef not found in libOpenGL.so.0\n");
      std::abort();
    }
  }
  NotingRotate(angle, x, y, z);
}

}  // extern "C"
