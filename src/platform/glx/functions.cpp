// The GLX functions of the context and the OpenGL library they come from: see functions.h.
#include "platform/glx/functions.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/gl/entry_points.h"

// Declared in gl/gl.h, which this file does not include beside GLX's header; defined at the end.
// Idempotent once the library is open.
namespace platform::gl {
bool LoadOpenGLLibrary(const char* fileName);
}  // namespace platform::gl

namespace platform::glx {

// The table: one pointer a function, null until ResolveGLXFunctions has filled all of them.
#define TEXSCENE_GLX_DEFINE(name, ret, params) ret(*name) params = nullptr;
TEXSCENE_GLX_FUNCTIONS(TEXSCENE_GLX_DEFINE)
#undef TEXSCENE_GLX_DEFINE

namespace {

// The OpenGL library of GLX, as Linux names it (with its ABI's version: the development link may be
// missing). Opened by this name when nobody has asked for the library before the functions are resolved.
constexpr char kLibraryName[] = "libGL.so.1";

// The library as the process has it: one for the whole run. It stays loaded to the end: GL drivers
// do not survive being unloaded while their contexts exist.
struct Library {
  void* handle = nullptr;                    // from dlopen; null while the library is not open
  std::string requestedName = kLibraryName;  // the file name asked for last, for messages
  std::string openError;                     // why it could not be opened (dlerror), for messages
  bool attempted = false;                    // whether LoadOpenGLLibrary was called at all
};
Library library;

void* LibrarySymbol(const char* name) {
  return dlsym(library.handle != nullptr ? library.handle : RTLD_DEFAULT, name);
}

std::string LibraryLoadFailure() {
  return library.requestedName + " could not be loaded" +
         (library.openError.empty() ? std::string() : ": " + library.openError);
}

// Where names are looked up, for messages: the opened library's path, or the process's own libraries.
std::string DescribeLibrary() {
  if (library.handle != nullptr) {
    link_map* map = nullptr;
    if (dlinfo(library.handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0') {
      return map->l_name;
    }
    return library.requestedName;
  }
  return "the program's own libraries (" + LibraryLoadFailure() + ")";
}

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
  if (!library.attempted) gl::LoadOpenGLLibrary(kLibraryName);
  std::vector<gl::EntryPoint> entries;
#define TEXSCENE_GLX_ENTRY(name, ret, params) entries.push_back({#name, reinterpret_cast<void**>(&name), {}});
  TEXSCENE_GLX_FUNCTIONS(TEXSCENE_GLX_ENTRY)
#undef TEXSCENE_GLX_ENTRY
  const std::vector<const char*> missing = gl::FillEntryPoints(entries, &Lookup, std::nullopt);
  if (!missing.empty()) {
    if (library.handle == nullptr && missing.size() == entries.size()) {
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

bool platform::gl::LoadOpenGLLibrary(const char* fileName) {
  using platform::glx::library;
  if (library.handle == nullptr) {
    library.attempted = true;
    library.requestedName = fileName;
    library.handle = dlopen(fileName, RTLD_NOW | RTLD_GLOBAL);
    const char* error = library.handle == nullptr ? dlerror() : nullptr;
    library.openError = error != nullptr ? error : "";
  }
  return library.handle != nullptr;
}
