// What the GTK 3 back end does where GTK 2's differs (platform/gtk/toolkit.h): X11 asked for before
// GTK starts, whatever GDK_BACKEND says (GLX draws on X windows only; in a Wayland session through
// XWayland), the GL area's own native window, and GTK 3's own calls for the rest.
#include "platform/gtk/toolkit.h"

#include <gdk/gdkx.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/x11/xinerama_screens.h"

namespace platform::toolkit {
namespace {

// GTK's size of `widget` with the size request put aside: the least one, or the natural one.
GtkRequisition PreferredSize(GtkWidget* widget, bool natural) {
  int width = -1, height = -1;
  gtk_widget_get_size_request(widget, &width, &height);
  gtk_widget_set_size_request(widget, -1, -1);
  GtkRequisition size;
  gtk_widget_get_preferred_size(widget, natural ? nullptr : &size, natural ? &size : nullptr);
  gtk_widget_set_size_request(widget, width, height);
  return size;
}

// GTK sets the window's background from the theme when it is made and whenever the style changes.
void KeepNoBackground(GtkWidget* area) {
  GdkWindow* window = gtk_widget_get_window(area);
  if (window == nullptr || !gdk_window_has_native(window)) return;
  XSetWindowBackgroundPixmap(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), None);
}

// What BeforeStart found in the environment, for AfterStart and StartNote.
struct StartEnvironment {
  bool backendSetAside = false;  // GDK_BACKEND named something other than X11 alone
  std::string backend;           // its value then
};
StartEnvironment environmentAtStart;

}  // namespace

// NOTE: in a Wayland session GTK 3 would pick its Wayland back end, where GLX cannot draw. And GDK
// takes GDK_BACKEND before the allowed list: "wayland" (which users of Wayland desktops often export
// for all programs) or "quartz" leaves it no back end at all, although the X display would open. So
// for GTK's start only, GDK_BACKEND says X11; AfterStart puts the user's value back.
void BeforeStart() {
  // Once a process: GDK keeps a copy of the list and drops the one before without freeing it.
  [[maybe_unused]] static const bool asked = (gdk_set_allowed_backends("x11"), true);
  const char* backend = g_getenv("GDK_BACKEND");
  if (backend == nullptr || std::strcmp(backend, "x11") == 0) return;
  environmentAtStart.backendSetAside = true;
  environmentAtStart.backend = backend;
  // An existing variable's value is replaced: the environment's table keeps its size.
  g_setenv("GDK_BACKEND", "x11", TRUE);
}

void AfterStart() {
  if (environmentAtStart.backendSetAside) g_setenv("GDK_BACKEND", environmentAtStart.backend.c_str(), TRUE);
}

std::string StartNote() {
  std::string note;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0')
    note = "X11 asked for in a Wayland session (through XWayland: GLX draws on X windows)";
  if (!environmentAtStart.backendSetAside) return note;
  const std::string value = "GDK_BACKEND \"" + environmentAtStart.backend + "\"";
  return note.empty() ? "X11 taken in place of " + value + " (GLX draws on X windows), for this process only"
                      : note + "; " + value + " set aside for this process only";
}

GtkWidget* NewVerticalBox() {
  return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
}

// GTK 3's buttons keep no focus padding of their own: the theme's style stands.
void StyleToggleBoxes(const char*) {}

GtkRequisition NaturalSize(GtkWidget* widget) {
  return PreferredSize(widget, true);
}

GtkRequisition MinimumSize(GtkWidget* widget) {
  return PreferredSize(widget, false);
}

// NOTE: GDK 3 reads the monitors through RandR alone, and a server that joins its screens with
// Xinerama (Xephyr's, Xorg's separate heads) names one monitor over all of them there: a window centred
// on it lies across the seam. The Xinerama screen at the point narrows it down.
GdkRectangle MonitorArea(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  // Xinerama counts device pixels, GDK its own (GDK_SCALE).
  const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
  const std::optional<ScreenArea> screen =
      XineramaScreenAt(GDK_DISPLAY_XDISPLAY(display), x * scale, y * scale);
  if (!screen) return area;
  const GdkRectangle part{screen->x / scale, screen->y / scale, screen->width / scale,
                          screen->height / scale};
  GdkRectangle both;
  if (gdk_rectangle_intersect(&area, &part, &both)) area = both;
  return area;
}

int ScaleFactor(GtkWidget* widget) {
  return gtk_widget_get_scale_factor(widget);
}

GtkWidget* NewGLArea() {
  GtkWidget* area = gtk_drawing_area_new();
  // NOTE: a double-buffered widget would have GTK paint the window's background into an off-screen
  // surface and copy it over GL's frame at every expose; the call is deprecated, but still what turns
  // that off for a native window on X11.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(area, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect_after(area, "style-updated",
                         G_CALLBACK(+[](GtkWidget* widget, gpointer) { KeepNoBackground(widget); }), nullptr);
  return area;
}

const char* const kPaintSignal = "draw";

// GTK 3 draws child windows into their toplevel unless asked for a native one.
unsigned long RealizeGLArea(GtkWidget* area, unsigned long visualId) {
  GdkVisual* visual =
      gdk_x11_screen_lookup_visual(gtk_widget_get_screen(area), static_cast<VisualID>(visualId));
  if (visual == nullptr) return None;
  gtk_widget_set_visual(area, visual);
  gtk_widget_realize(area);
  GdkWindow* window = gtk_widget_get_window(area);
  if (!gdk_window_ensure_native(window)) return None;
  KeepNoBackground(area);
  return GDK_WINDOW_XID(window);
}

void PushErrorTrap() {
  gdk_x11_display_error_trap_push(gdk_display_get_default());
}

int PopErrorTrap() {
  return gdk_x11_display_error_trap_pop(gdk_display_get_default());
}

}  // namespace platform::toolkit
