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
//   TEXSCENE_GL_FRAME_FILES    a path prefix: the back buffer of each of the first frames (over the
//   viewport) is written to <prefix><n>.ppm as a binary PPM, rows top first, right before frame n is
//   handed to the server; TEXSCENE_GL_FRAME_COUNT says how many frames (default 1)
//   TEXSCENE_GL_READ_CORNERS=1 adds, before each swap line, the frame's four corners as its back buffer
//   holds them just before the swap, at the size the X server gives the window then:
//     corners <monotonic ns> <width>x<height> <x>,<y>=<rrggbb> ... (four: GL's window coordinates, origin
//   bottom left), or <x>,<y>=unwritten where GL read back nothing: the pixel lies outside the buffer the
//   frame was drawn into (a buffer of a size the window had earlier).
// The program is single-threaded; a mutex guards anyway.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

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

// The real function `name` from one of glvnd's libraries (loaded as our dependencies): libGLX.so.0 for
// GLX, libOpenGL.so.0 for GL.
void* RealFrom(const char* library, const char* name) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
  void* symbol = handle != nullptr ? dlsym(handle, name) : nullptr;
  if (symbol == nullptr) {
    std::fprintf(stderr, "GL stand-in: %s not found in %s\n", name, library);
    std::abort();
  }
  return symbol;
}
void* RealGlx(const char* name) { return RealFrom("libGLX.so.0", name); }
void* RealGl(const char* name) { return RealFrom("libOpenGL.so.0", name); }

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Appends one line to the log, opened on first use (none without TEXSCENE_GL_LOG).
void WriteLine(Counters& s, const char* line, int length) {
  if (s.logFd == -2) {
    const char* path = std::getenv("TEXSCENE_GL_LOG");
    s.logFd = path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  if (s.logFd < 0 || length <= 0) return;
  [[maybe_unused]] const ssize_t written = write(s.logFd, line, static_cast<std::size_t>(length));
}

void Log(Counters& s, const char* event) {
  char line[160];
  const int length =
      std::snprintf(line, sizeof line, "%s %lld %zu %llu %llu %.3f\n", event, NowNs(), s.alive.size(),
                    static_cast<unsigned long long>(s.generated), static_cast<unsigned long long>(s.deleted),
                    static_cast<double>(s.frameAngle));
  WriteLine(s, line, std::min(length, static_cast<int>(sizeof line) - 1));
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

// Writes the current context's back buffer, over its viewport, to `path` as a binary PPM.
void WriteBackBuffer(const char* path) {
  using GetIntegervFn = void (*)(unsigned, int*);
  using ReadBufferFn = void (*)(unsigned);
  using PixelStoreiFn = void (*)(unsigned, int);
  using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
  constexpr unsigned kViewport = 0x0BA2, kBack = 0x0405, kPackAlignment = 0x0D05, kRgb = 0x1907,
                     kUnsignedByte = 0x1401;
  int viewport[4] = {};
  reinterpret_cast<GetIntegervFn>(RealGl("glGetIntegerv"))(kViewport, viewport);
  const int width = viewport[2], height = viewport[3];
  if (width <= 0 || height <= 0) return;
  std::vector<unsigned char> rows(static_cast<std::size_t>(width) * height * 3);
  reinterpret_cast<ReadBufferFn>(RealGl("glReadBuffer"))(kBack);
  reinterpret_cast<PixelStoreiFn>(RealGl("glPixelStorei"))(kPackAlignment, 1);
  reinterpret_cast<ReadPixelsFn>(RealGl("glReadPixels"))(viewport[0], viewport[1], width, height, kRgb,
                                                         kUnsignedByte, rows.data());
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  // GL's rows run bottom up.
  for (int row = height - 1; row >= 0; --row) std::fwrite(&rows[static_cast<std::size_t>(row) * width * 3], 3, width, file);
  std::fclose(file);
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

// One pixel of the current read buffer (the back buffer), as "rrggbb", or "unwritten" when GL left the
// memory as it was: read twice into different fillings, so that no colour can pass for the filling.
void ReadPixel(int x, int y, char* text, std::size_t size) {
  using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
  static const auto readPixels = reinterpret_cast<ReadPixelsFn>(RealGl("glReadPixels"));
  constexpr unsigned kRgba = 0x1908, kUnsignedByte = 0x1401;
  unsigned char first[4] = {0x12, 0x34, 0x56, 0x78}, second[4] = {0xED, 0xCB, 0xA9, 0x87};
  readPixels(x, y, 1, 1, kRgba, kUnsignedByte, first);
  readPixels(x, y, 1, 1, kRgba, kUnsignedByte, second);
  if (std::memcmp(first, second, 4) != 0) {
    std::snprintf(text, size, "%d,%d=unwritten", x, y);
  } else {
    std::snprintf(text, size, "%d,%d=%02x%02x%02x", x, y, first[0], first[1], first[2]);
  }
}

// The "corners" line of the frame about to be presented in `drawable` (see the top of the file).
void LogCorners(Counters& s, void* display, unsigned long drawable) {
  using GetGeometryFn =
      int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
  static const auto getGeometry = reinterpret_cast<GetGeometryFn>(dlsym(RTLD_DEFAULT, "XGetGeometry"));
  unsigned long root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (getGeometry == nullptr ||
      getGeometry(display, drawable, &root, &x, &y, &width, &height, &border, &depth) == 0 || width == 0 ||
      height == 0) {
    return;
  }
  const int right = static_cast<int>(width) - 1, top = static_cast<int>(height) - 1;
  char corners[4][40];
  ReadPixel(0, 0, corners[0], sizeof corners[0]);
  ReadPixel(right, 0, corners[1], sizeof corners[1]);
  ReadPixel(0, top, corners[2], sizeof corners[2]);
  ReadPixel(right, top, corners[3], sizeof corners[3]);
  char line[256];
  const int length = std::snprintf(line, sizeof line, "corners %lld %ux%u %s %s %s %s\n", NowNs(), width,
                                   height, corners[0], corners[1], corners[2], corners[3]);
  WriteLine(s, line, std::min(length, static_cast<int>(sizeof line) - 1));
}

void SwapBuffers(void* display, unsigned long drawable) {
  static const auto real = reinterpret_cast<SwapBuffersFn>(RealGlx("glXSwapBuffers"));
  static const char* const framePrefix = std::getenv("TEXSCENE_GL_FRAME_FILES");
  static const long framesWanted = [] {
    const char* count = std::getenv("TEXSCENE_GL_FRAME_COUNT");
    return count != nullptr ? std::atol(count) : 1L;
  }();
  static long framesSwapped = 0;
  if (framePrefix != nullptr && framesSwapped < framesWanted) {
    WriteBackBuffer((std::string(framePrefix) + std::to_string(framesSwapped + 1) + ".ppm").c_str());
  }
  ++framesSwapped;
  static const long delayMs = [] {
    const char* delay = std::getenv("TEXSCENE_GL_SWAP_DELAY_MS");
    return delay != nullptr ? std::atol(delay) : 0L;
  }();
  if (delayMs > 0) {
    timespec pause{delayMs / 1000, (delayMs % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0) {
    }
  }
  static const bool readCorners = [] {
    const char* read = std::getenv("TEXSCENE_GL_READ_CORNERS");
    return read != nullptr && std::strcmp(read, "1") == 0;
  }();
  Counters& s = State();
  if (readCorners) {
    std::lock_guard lock(s.mutex);
    LogCorners(s, display, drawable);
  }
  real(display, drawable);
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

// Keeps the real function where its stand-in calls it, and hands out the stand-in in its place.
template <typename Fn>
Proc Replace(Fn& real, Proc found, std::type_identity_t<Fn> standIn) {
  real = reinterpret_cast<Fn>(found);
  return reinterpret_cast<Proc>(standIn);
}

Proc Wrap(const unsigned char* name, Proc real) {
  if (real == nullptr || name == nullptr) return real;
  Counters& s = State();
  const char* text = reinterpret_cast<const char*>(name);
  if (std::strcmp(text, "glGenTextures") == 0) return Replace(s.realGen, real, &CountingGenTextures);
  if (std::strcmp(text, "glDeleteTextures") == 0) return Replace(s.realDelete, real, &CountingDeleteTextures);
  if (std::strcmp(text, "glRotatef") == 0) return Replace(s.realRotate, real, &NotingRotate);
  if (std::strcmp(text, "glGetIntegerv") == 0) return Replace(s.realGetIntegerv, real, &LimitingGetIntegerv);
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
  if (s.realRotate == nullptr) s.realRotate = reinterpret_cast<RotateFn>(RealGl("glRotatef"));
  NotingRotate(angle, x, y, z);
}

}  // extern "C"
