// In every executable of a sanitizer build, a GDK window is made native (gdk_window_ensure_native, which
// the GTK 3 back end calls for the GL area's window) with LeakSanitizer looking away. GTK 3.24.4x loses
// the object it makes for each such window when the window is destroyed, allocated inside GLib (no
// frame pointers above it, so no suppression could name GDK). What the call hands back is a boolean:
// nothing of ours is allocated in it. In a GTK 2 build nothing calls it.

#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

// Takes the place of GDK's for the program's own calls.
extern "C" __attribute__((visibility("default"))) int gdk_window_ensure_native(void* window) {
  using EnsureNative = int (*)(void*);
  static const auto ensure = reinterpret_cast<EnsureNative>(dlsym(RTLD_NEXT, "gdk_window_ensure_native"));
  if (!ensure) return 0;
  __lsan_disable();
  const int native = ensure(window);
  __lsan_enable();
  return native;
}
