// The one place where the opaque widget handle of the controls (controls.h) meets GTK's own type.
// Platform-internal.
#pragma once

#include <gtk/gtk.h>

namespace platform {

struct NativeWidget;  // controls.h

inline GtkWidget* Gtk(NativeWidget* widget) {
  return reinterpret_cast<GtkWidget*>(widget);
}
inline NativeWidget* Native(GtkWidget* widget) {
  return reinterpret_cast<NativeWidget*>(widget);
}

}  // namespace platform
