// A GDK 2 that will not open any display, although the X server accepts connections: what program_test
// preloads into the program to see the line of a toolkit start that fails for a reason other than the
// display. (GTK 3 opens its display through GDK's private table, which no preloaded library reaches.)
using GdkDisplay = struct _GdkDisplay;

extern "C" __attribute__((visibility("default"))) GdkDisplay* gdk_display_open_default_libgtk_only() {
  return nullptr;
}
