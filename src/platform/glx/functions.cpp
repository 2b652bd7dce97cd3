// The GLX functions of the context: see functions.h.
#include "platform/glx/functions.h"

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/gl/entry_points.h"
#include "platform/glx/library.h"

namespace platform::glx {

// The table: one pointer a function, null until ResolveGLXFunctions has filled all of them.
#define TEXSCENE_GLX_DEFINE(name, ret, params) ret(*name) params = nullptr;
TEXSCENE_GLX_FUNCTIONS(TEXSCENE_GLX_DEFINE)
#undef TEXSCENE_GLX_DEFINE

namespace {

using GetProcAddressProc = void* (*)(const unsigned char*);

GetProcAddressProc LibraryGetProcAddress() {
  return reinterpret_cast<GetProcAddressProc>(LibrarySymbol("glXGetProcAddressARB"));
}

// NOTE: the library's own export first, glXGetProcAddressARB second: with glvnd the lookup answers
// with libGLX's functions even where the library opened as libGL.so.1 puts its own in front (as the
// tests' and benchmarks' stand-ins for libGL do).
void* Lookup(const char* name) {
  void* symbol = LibrarySymbol(name);
  return symbol != nullptr ? symbol : GetProcAddress(name);
}

}  // namespace

void* GetProcAddress(const char* name) {
  const GetProcAddressProc getProcAddress = LibraryGetProcAddress();
  return getProcAddress != nullptr ? getProcAddress(reinterpret_cast<const unsigned char*>(name)) : nullptr;
}

void ResolveGLXFunctions() {
  if (glXMakeCurrent != nullptr) return;
  std::vector<gl::EntryPoint> entries;
#define TEXSCENE_GLX_ENTRY(name, ret, params) entries.push_back({#name, reinterpret_cast<void**>(&name), {}});
  TEXSCENE_GLX_FUNCTIONS(TEXSCENE_GLX_ENTRY)
#undef TEXSCENE_GLX_ENTRY
  const std::vector<const char*> missing = gl::FillEntryPoints(entries, &Lookup, std::nullopt);
  if (!missing.empty()) {
    if (!LibraryIsOpen() && missing.size() == entries.size()) {
      // Nothing at all: the library did not load and the program has no GLX of its own.
      throw Error("GLX", "the OpenGL library " + LibraryLoadFailure());
    }
    throw Error("GLX",
                "required functions are missing from " + DescribeLibrary() + ": " + gl::NameList(missing));
  }
  if (LibraryGetProcAddress() == nullptr) {
    // The context could make a window current but not say where its GL functions are.
    for (const gl::EntryPoint& entry : entries) *entry.slot = nullptr;
    throw Error("OpenGL", "no glXGetProcAddressARB to resolve entry points in " + DescribeLibrary());
  }
}

}  // namespace platform::glx
