// Keeps Mesa's GLX vendor library and its software drivers loaded for the life of every executable of
// a sanitizer build. Mesa unloads its driver when the last display using it closes; LeakSanitizer
// checks at exit, when the driver's globals are gone (so what they held looks leaked) and its frames
// are an unknown module (so no suppression can name them). Opened here before main, with
// RTLD_NODELETE, the driver stays mapped: what it keeps is reachable, and what it loses is named by its
// library. Nothing is resolved from these libraries here; a process without them simply goes on.

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr int kResident = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;

// The folders Mesa's loader takes its drivers from: LIBGL_DRIVERS_PATH when set, else dri/ beside the
// vendor library.
std::string DriverFolders(void* vendor) {
  if (const char* path = std::getenv("LIBGL_DRIVERS_PATH"); path && *path) {
    return path;
  }
  link_map* map = nullptr;
  if (dlinfo(vendor, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
    return {};
  }
  const std::string_view file = map->l_name;
  const std::size_t slash = file.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(file.substr(0, slash)) + "/dri";
}

__attribute__((constructor)) void KeepGlDriverResident() {
  // The vendor library libglvnd dispatches to; on newer Mesa it links the drivers itself.
  void* vendor = dlopen("libGLX_mesa.so.0", kResident);
  if (!vendor) {
    return;
  }
  // The drivers the suite's servers get: Xvfb has no DRI, so Mesa takes its software rasteriser.
  const std::string folders = DriverFolders(vendor);
  std::size_t start = 0;
  while (start < folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) {
      end = folders.size();
    }
    const std::string folder = folders.substr(start, end - start);
    for (const char* driver : {"swrast_dri.so", "kms_swrast_dri.so"}) {
      if (!folder.empty()) {
        // Never closed: staying loaded is the point.
        dlopen((folder + "/" + driver).c_str(), kResident);
      }
    }
    start = end + 1;
  }
}

}  // namespace
