// What differs between GTK 2 and GTK 3, as the few functions each back end defines (gtk2/toolkit.cpp,
// gtk3/toolkit.cpp). The files of this folder are the same for both and reach the toolkit's version
// only through these. Platform-internal.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace platform::toolkit {

// Before GTK opens the display: what the back end asks of GTK's start.
void BeforeStart();
// After GTK has opened the display, or failed to: the environment as it was before BeforeStart, for
// the programs this one starts.
void AfterStart();
// What BeforeStart chose that -v should say (empty when nothing), after "GTK 3.24.38".
std::string StartNote();

GtkWidget* NewVerticalBox();
// Gives the toggle box's own widget type (`typeName`) the style the layout assumes.
void StyleToggleBoxes(const char* typeName);
// The size `widget` asks for when nothing is asked of it: its natural size, the size request put aside.
GtkRequisition NaturalSize(GtkWidget* widget);
// The least size the toolkit gives `widget`, whatever size is asked of it: GTK 3 keeps the theme's
// minimum (a size request below it is raised to it); GTK 2 gives what is asked (0 x 0 here).
GtkRequisition MinimumSize(GtkWidget* widget);
// The monitor at the point (or the nearest one), in the coordinates GTK places windows in.
GdkRectangle MonitorArea(int x, int y);
// How many device pixels a widget's one pixel is (GTK 3's window scale; 1 on GTK 2).
int ScaleFactor(GtkWidget* widget);

// The OpenGL control's widget: a drawing area that GTK neither paints nor clears (GL presents its own
// frames), with one floating reference; the signal it is painted on; and its realisation as a native X
// window with the X visual `visualId`, which the X server does not clear to a background before GL
// draws. Returns the X window, 0 when GDK does not know the visual.
GtkWidget* NewGLArea();
extern const char* const kPaintSignal;
unsigned long RealizeGLArea(GtkWidget* area, unsigned long visualId);

// GDK's X error trap on the default display: errors of the requests between the two are recorded, not
// reported. PopErrorTrap returns the first one's code (0: none); the caller has waited for the server.
void PushErrorTrap();
int PopErrorTrap();

}  // namespace platform::toolkit
