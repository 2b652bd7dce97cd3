// What the GTK 2 back end does where GTK 3's differs (platform/gtk/toolkit.h): GTK 2's own calls, and
// the GL area's window with a colormap of its own.
#include "platform/gtk/toolkit.h"

#include <gdk/gdkx.h>

#include <string>

namespace platform::toolkit {

// GTK 2 knows X11 only and loads an accessibility bridge only where GTK_MODULES names one.
void BeforeStart() {}

std::string StartNote() {
  return {};
}

GtkWidget* NewVerticalBox() {
  return gtk_vbox_new(FALSE, 0);
}

// NOTE: a button keeps its focus padding from the label, so under the default theme a toggle of the
// layout's 22 pixels cuts the top row off the text; the focus line is drawn at the text's edge either way.
void StyleToggleBoxes(const char* typeName) {
  const std::string rule = std::string("style \"texscene-toggle-box\" { GtkWidget::focus-padding = 0 }\n") +
                           "widget_class \"*." + typeName + "\" style : highest \"texscene-toggle-box\"\n";
  gtk_rc_parse_string(rule.c_str());
}

GtkRequisition NaturalSize(GtkWidget* widget) {
  int width = -1, height = -1;
  gtk_widget_get_size_request(widget, &width, &height);
  gtk_widget_set_size_request(widget, -1, -1);
  GtkRequisition natural;
  gtk_widget_size_request(widget, &natural);
  gtk_widget_set_size_request(widget, width, height);
  return natural;
}

GtkRequisition MinimumSize(GtkWidget*) {
  return {0, 0};
}

GdkRectangle MonitorArea(int x, int y) {
  GdkScreen* screen = gdk_screen_get_default();
  GdkRectangle area;
  gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_point(screen, x, y), &area);
  return area;
}

int ScaleFactor(GtkWidget*) {
  return 1;
}

GtkWidget* NewGLArea() {
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_double_buffered(area, FALSE);
  return area;
}

const char* const kPaintSignal = "expose-event";

// A visual other than the screen's default needs a colormap of its own.
unsigned long RealizeGLArea(GtkWidget* area, unsigned long visualId) {
  GdkVisual* visual =
      gdk_x11_screen_lookup_visual(gtk_widget_get_screen(area), static_cast<VisualID>(visualId));
  if (visual == nullptr) return None;
  GdkColormap* colormap = gdk_colormap_new(visual, FALSE);
  gtk_widget_set_colormap(area, colormap);
  g_object_unref(colormap);
  gtk_widget_realize(area);
  gdk_window_set_back_pixmap(gtk_widget_get_window(area), nullptr, FALSE);
  return GDK_WINDOW_XID(gtk_widget_get_window(area));
}

void PushErrorTrap() {
  gdk_error_trap_push();
}

int PopErrorTrap() {
  return gdk_error_trap_pop();
}

}  // namespace platform::toolkit
