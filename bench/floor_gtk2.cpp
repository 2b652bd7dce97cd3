// The GTK 2 floor's own calls (floor_gtk.h).
#include <gdk/gdkx.h>

#include "floor_gtk.h"

namespace floor_toolkit {

void BeforeStart() {}

GtkWidget* NewVerticalBox() { return gtk_vbox_new(FALSE, 0); }

const char* const kDrawSignal = "expose-event";

Window RealizeWithVisual(GtkWidget* area, VisualID visual) {
  GdkVisual* chosen = gdk_x11_screen_lookup_visual(gtk_widget_get_screen(area), visual);
  if (chosen == nullptr) return None;
  GdkColormap* colormap = gdk_colormap_new(chosen, FALSE);
  gtk_widget_set_colormap(area, colormap);
  g_object_unref(colormap);
  gtk_widget_realize(area);
  gdk_window_set_back_pixmap(gtk_widget_get_window(area), nullptr, FALSE);
  return GDK_WINDOW_XID(gtk_widget_get_window(area));
}

int LeastHeight(GtkWidget* widget) {
  GtkRequisition requisition{};
  gtk_widget_size_request(widget, &requisition);
  return requisition.height;
}

int ScaleFactor(GtkWidget*) { return 1; }

}  // namespace floor_toolkit
