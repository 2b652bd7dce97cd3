// The OpenGL library handle: see gl_library.h.
#include "platform/gl/library.h"

#include <dlfcn.h>
#include <link.h>

namespace gl_library {
namespace {

// The handle from dlopen, or null while the library is not open. The library stays loaded for the
// rest of the process: GL drivers do not survive being unloaded while their contexts exist.
void* libraryHandle = nullptr;
// The file name asked for last, and why it could not be opened (dlerror), for messages.
std::string requestedName = "libGL.so.1";
std::string openError;
bool attempted = false;

using GetProcAddressProc = void* (*)(const unsigned char*);

GetProcAddressProc GetProcAddress() {
  return reinterpret_cast<GetProcAddressProc>(Symbol("glXGetProcAddressARB"));
}

}  // namespace

bool Open(const char* fileName) {
  if (libraryHandle == nullptr) {
    attempted = true;
    requestedName = fileName;
    libraryHandle = dlopen(fileName, RTLD_NOW | RTLD_GLOBAL);
    const char* error = libraryHandle == nullptr ? dlerror() : nullptr;
    openError = error != nullptr ? error : "";
  }
  return libraryHandle != nullptr;
}

void* Symbol(const char* name) {
  return dlsym(libraryHandle != nullptr ? libraryHandle : RTLD_DEFAULT, name);
}

bool HasProcAddress() {
  return GetProcAddress() != nullptr;
}

void* ProcAddress(const char* name) {
  const GetProcAddressProc getProcAddress = GetProcAddress();
  return getProcAddress != nullptr ? getProcAddress(reinterpret_cast<const unsigned char*>(name)) : nullptr;
}

bool IsOpen() {
  return libraryHandle != nullptr;
}

std::string LoadFailure() {
  return requestedName + " could not be loaded" + (openError.empty() ? std::string() : ": " + openError);
}

std::string Describe() {
  if (libraryHandle != nullptr) {
    link_map* map = nullptr;
    if (dlinfo(libraryHandle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0') {
      return map->l_name;
    }
    return requestedName;
  }
  if (!attempted) return "the program's own libraries";
  return "the program's own libraries (" + LoadFailure() + ")";
}

}  // namespace gl_library
