// The OpenGL library handle: see gl_library.h.
#include "platform/gl_library.h"

#include <dlfcn.h>

namespace gl_library {
namespace {

// The handle from dlopen, or null while the library is not open. The library stays loaded for the
// rest of the process: GL drivers do not survive being unloaded while their contexts exist.
void* libraryHandle = nullptr;

}  // namespace

bool Open(const char* fileName) {
  if (libraryHandle == nullptr) {
    libraryHandle = dlopen(fileName, RTLD_NOW | RTLD_GLOBAL);
  }
  return libraryHandle != nullptr;
}

void* Symbol(const char* name) {
  return dlsym(libraryHandle != nullptr ? libraryHandle : RTLD_DEFAULT, name);
}

}  // namespace gl_library
