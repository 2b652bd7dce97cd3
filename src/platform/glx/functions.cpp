// The GLX functions of the OpenGL control: see glx_functions.h.
#include "platform/glx/functions.h"

#include <string>
#include <vector>

#include "platform/gl/entry_points.h"
#include "platform/error.h"
#include "platform/gl/library.h"

namespace glx {

#define TEXSCENE_GLX_DEFINE(name, ret, params) ret(*name) params = nullptr;
TEXSCENE_GLX_FUNCTIONS(TEXSCENE_GLX_DEFINE)
#undef TEXSCENE_GLX_DEFINE

namespace {

// NOTE: the library's own export first, glXGetProcAddressARB second: with glvnd the lookup answers
// with libGLX's functions even where the library opened as libGL.so.1 puts its own in front (as the
// tests' and benchmarks' stand-ins for libGL do).
void* Lookup(const char* name) {
  void* symbol = gl_library::Symbol(name);
  return symbol != nullptr ? symbol : gl_library::ProcAddress(name);
}

}  // namespace

void ResolveGLXFunctions() {
  if (glXMakeCurrent != nullptr) return;
  std::vector<entry_points::Entry> entries;
#define TEXSCENE_GLX_ENTRY(name, ret, params) entries.push_back({#name, reinterpret_cast<void**>(&name), {}});
  TEXSCENE_GLX_FUNCTIONS(TEXSCENE_GLX_ENTRY)
#undef TEXSCENE_GLX_ENTRY
  const std::vector<const char*> missing = entry_points::Fill(entries, &Lookup, std::nullopt);
  if (missing.empty()) return;
  if (!gl_library::IsOpen() && missing.size() == entries.size()) {
    // Nothing at all: the library did not load and the program has no GLX of its own.
    throw PlatformError("GLX", "the OpenGL library " + gl_library::LoadFailure());
  }
  throw PlatformError("GLX", "required functions are missing from " + gl_library::Describe() + ": " +
                                 entry_points::NameList(missing));
}

}  // namespace glx
