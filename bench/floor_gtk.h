// What the GTK floors (bench/floor_gtk.cpp) do differently on GTK 2 (floor_gtk2.cpp) and on GTK 3
// (floor_gtk3.cpp): each of those files is built with its own toolkit only, as the program's back ends
// are, and defines these.
#pragma once

#include <X11/Xlib.h>
#include <gtk/gtk.h>

namespace floor_toolkit {

// Before gtk_init: what the toolkit needs to be asked for first.
void BeforeStart();

GtkWidget* NewVerticalBox();

// The signal GTK emits to have the area drawn (the floor draws only on its ticks, and stops GTK there).
extern const char* const kDrawSignal;

// Realises `area` (and so its toplevel) with the visual `visual`, as a native X window that the X server
// does not clear before GL draws; its X window.
Window RealizeWithVisual(GtkWidget* area, VisualID visual);

// The least height the toolkit gives `widget`, its size request included (GTK 3 raises a request below
// the theme's minimum to it).
int LeastHeight(GtkWidget* widget);

// Device pixels per GTK pixel of `widget` (GDK_SCALE on GTK 3).
int ScaleFactor(GtkWidget* widget);

}  // namespace floor_toolkit
