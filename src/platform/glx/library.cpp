// The OpenGL library handle: see library.h.
#include "platform/glx/library.h"

#include <dlfcn.h>
#include <link.h>

#include "platform/gl/gl.h"

namespace platform::glx {
namespace {

// The library as the process has it: one for the whole run. It stays loaded to the end: GL drivers
// do not survive being unloaded while their contexts exist.
struct Library {
  void* handle = nullptr;                    // from dlopen; null while the library is not open
  std::string requestedName = "libGL.so.1";  // the file name asked for last, for messages
  std::string openError;                     // why it could not be opened (dlerror), for messages
  bool attempted = false;                    // whether LoadOpenGLLibrary was called at all
};
Library library;

}  // namespace

void* LibrarySymbol(const char* name) {
  return dlsym(library.handle != nullptr ? library.handle : RTLD_DEFAULT, name);
}

bool LibraryIsOpen() {
  return library.handle != nullptr;
}

std::string LibraryLoadFailure() {
  return library.requestedName + " could not be loaded" +
         (library.openError.empty() ? std::string() : ": " + library.openError);
}

std::string DescribeLibrary() {
  if (library.handle != nullptr) {
    link_map* map = nullptr;
    if (dlinfo(library.handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0') {
      return map->l_name;
    }
    return library.requestedName;
  }
  if (!library.attempted) return "the program's own libraries";
  return "the program's own libraries (" + LibraryLoadFailure() + ")";
}

}  // namespace platform::glx

// Idempotent once the library has opened.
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
