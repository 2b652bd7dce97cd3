// The GTK 3 floor's own calls (floor_gtk.h).
#include <gdk/gdkx.h>
#include <glib.h>

#include "floor_gtk.h"

namespace floor_toolkit {

// X11 (GLX draws on X windows only), and no accessibility bridge: with no session bus to reach it would
// start D-Bus and AT-SPI daemons of its own, which is no part of showing a frame.
void BeforeStart() {
  gdk_set_allowed_backends("x11");
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
}

GtkWidget* NewVerticalBox() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }

const char* const kDrawSignal = "draw";

Window RealizeWithVisual(GtkWidget* area, VisualID visual) {
  GdkVisual* chosen = gdk_x11_screen_lookup_visual(gtk_widget_get_screen(area), visual);
  if (chosen == nullptr) return None;
  gtk_widget_set_visual(area, chosen);
  gtk_widget_realize(area);
  GdkWindow* window = gtk_widget_get_window(area);
  if (!gdk_window_ensure_native(window)) return None;
  XSetWindowBackgroundPixmap(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), None);
  return GDK_WINDOW_XID(window);
}

int LeastHeight(GtkWidget* widget) {
  int least = 0;
  gtk_widget_get_preferred_height(widget, &least, nullptr);
  return least;
}

int ScaleFactor(GtkWidget* widget) { return gtk_widget_get_scale_factor(widget); }

}  // namespace floor_toolkit
