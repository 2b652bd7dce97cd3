// A plain GTK toggle button labelled "ToggleBox1", pressed, at its natural size: what the theme and the
// font resolution of the display make of the label when nothing constrains it. Writes the label's text
// (its ink, within the label's extent) as a PNG to the path given, once the button has been drawn.
// Usage: toggle_reference OUTPUT.png. Run with the theme (GTK2_RC_FILES) and display under test.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2 || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "usage: toggle_reference OUTPUT.png (with a display)\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "reference");
  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), fixed);
  GtkWidget* button = gtk_toggle_button_new_with_label("ToggleBox1");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
  gtk_fixed_put(GTK_FIXED(fixed), button, 1, 2);
  gtk_widget_show_all(window);
  // Until the window is shown and drawn, and a little more for the server to have it all.
  for (int i = 0; i < 100 && !gtk_widget_get_mapped(window); ++i) {
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(10000);
  }
  for (int i = 0; i < 20; ++i) {
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(10000);
  }
  gdk_display_sync(gdk_display_get_default());

  GtkWidget* label = gtk_bin_get_child(GTK_BIN(button));
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(label)), &ink, &logical);
  gint x = 0, y = 0;
  gtk_label_get_layout_offsets(GTK_LABEL(label), &x, &y);  // in the window's coordinates
  const int left = x + std::max(ink.x, logical.x), top = y + std::max(ink.y, logical.y);
  const int right = x + std::min(ink.x + ink.width, logical.x + logical.width);
  const int bottom = y + std::min(ink.y + ink.height, logical.y + logical.height);
#if GTK_CHECK_VERSION(3, 0, 0)
  GdkPixbuf* text = gdk_pixbuf_get_from_window(gtk_widget_get_window(button), left, top, right - left, bottom - top);
#else
  GdkPixbuf* text = gdk_pixbuf_get_from_drawable(nullptr, gtk_widget_get_window(button), nullptr, left, top,
                                                 0, 0, right - left, bottom - top);
#endif
  if (text == nullptr || !gdk_pixbuf_save(text, argv[1], "png", nullptr, nullptr)) {
    std::fprintf(stderr, "toggle_reference: cannot capture or save the label\n");
    return 1;
  }
  g_object_unref(text);
  return 0;
}
