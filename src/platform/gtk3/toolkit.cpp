// What the GTK 3 back end does where GTK 2's differs (platform/gtk/toolkit.h): X11 asked for before
// GTK starts (GLX draws on X windows only; in a Wayland session through XWayland), the GL area's own
// native window, and GTK 3's own calls for the rest.
#include "platform/gtk/toolkit.h"

#include <gdk/gdkx.h>
#include <glib.h>

#include <cstdlib>
#include <string>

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

}  // namespace

// NOTE: in a Wayland session GTK 3 would pick its Wayland back end, where GLX cannot draw.
void BeforeStart() {
  // Once a process: GDK keeps a copy of the list and drops the one before without freeing it.
  [[maybe_unused]] static const bool asked = (gdk_set_allowed_backends("x11"), true);
}

std::string StartNote() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland != nullptr && *wayland != '\0'
             ? "X11 asked for in a Wayland session (through XWayland: GLX draws on X windows)"
             : std::string();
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

GdkRectangle MonitorArea(int x, int y) {
  GdkRectangle area;
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_point(gdk_display_get_default(), x, y), &area);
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
