// The OpenGL drawing area on GTK 3: the widget, with a native X window of its own made with the visual
// the GL context chose (the rest of the form keeps the screen's default visual and GTK's own drawing),
// and the events that reset the viewport, in device pixels.
#include "platform/gtk/opengl_control.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/error.h"
#include "platform/gl/gl.h"
#include "platform/gl_context.h"
#include "platform/gtk/gtk_widget.h"
#include "platform/gtk/toolkit.h"

using platform::Gtk;
using platform::Native;

namespace {

platform::NativeWidget* NewDrawingArea() {
  GtkWidget* area = gtk_drawing_area_new();
  g_object_ref_sink(area);
  // NOTE: GL presents its own frames. A double-buffered widget would have GTK paint the window's
  // background into an off-screen surface and copy it over GL's frame at every expose; the call is
  // deprecated, but still what turns that off for a native window on X11.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(area, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // Redrawn every frame: for a screen reader an animation (a plain drawing area's role is "unknown").
  atk_object_set_role(gtk_widget_get_accessible(area), ATK_ROLE_ANIMATION);
  return Native(area);
}

// The X server must not clear the window to a background colour before GL draws: GTK sets one from the
// theme when the window is made and whenever the style changes.
void KeepNoBackground(GtkWidget* area) {
  GdkWindow* window = gtk_widget_get_window(area);
  if (window == nullptr || !gdk_window_has_native(window)) return;
  XSetWindowBackgroundPixmap(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), None);
}

// The drawing area as the GL context's host: realised with the visual the context chose, as a native
// window (GTK 3 draws child windows into their toplevel unless asked), under GDK's error trap.
class AreaHost final : public platform::GLWindowHost {
 public:
  explicit AreaHost(GtkWidget* area) : area_(area) {}

  unsigned long RealizeWithVisual(unsigned long visualId) override {
    GdkVisual* visual =
        gdk_x11_screen_lookup_visual(gtk_widget_get_screen(area_), static_cast<VisualID>(visualId));
    if (visual == nullptr) return None;
    gtk_widget_set_visual(area_, visual);
    gtk_widget_realize(area_);
    GdkWindow* window = gtk_widget_get_window(area_);
    if (!gdk_window_ensure_native(window)) return None;
    KeepNoBackground(area_);
    return GDK_WINDOW_XID(window);
  }
  void Unrealize() override { gtk_widget_unrealize(area_); }
  void PushErrorTrap() override { platform::toolkit::PushErrorTrap(); }
  int PopErrorTrap() override {
    XSync(GDK_SCREEN_XDISPLAY(gtk_widget_get_screen(area_)), False);
    return platform::toolkit::PopErrorTrap();
  }

 private:
  GtkWidget* area_;
};

}  // namespace

TOpenGLControl::TOpenGLControl() : TWinControl(NewDrawingArea()), context_(platform::CreateGLContext()) {
  GtkWidget* area = Gtk(Handle());
  g_signal_connect_after(area, "size-allocate", G_CALLBACK(&TOpenGLControl::OnSizeAllocate), this);
  g_signal_connect(area, "draw", G_CALLBACK(&TOpenGLControl::OnExpose), this);
  g_signal_connect_after(area, "style-updated", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                           KeepNoBackground(widget);
                         }),
                         nullptr);
}

TOpenGLControl::~TOpenGLControl() {
  g_signal_handlers_disconnect_by_data(Gtk(Handle()), this);
  // The context goes before the window it draws into.
  context_.reset();
}

void TOpenGLControl::CreateContext() {
  GtkWidget* area = Gtk(Handle());
  if (gtk_widget_get_realized(area)) {
    throw platform::Error("GTK", "the drawing area was realised before its visual was chosen");
  }
  if (gtk_widget_get_toplevel(area) == area || gtk_widget_get_parent(area) == nullptr) {
    throw platform::Error("GTK", "the drawing area has no parent window");
  }
  GdkScreen* screen = gtk_widget_get_screen(area);
  AreaHost host(area);
  context_->Create(GDK_SCREEN_XDISPLAY(screen), gdk_x11_screen_get_screen_number(screen), host);
}

void TOpenGLControl::MakeCurrent() {
  if (!context_->Created()) {
    CreateContext();
    return;
  }
  context_->MakeCurrent();
}

void TOpenGLControl::SwapBuffers() {
  context_->SwapBuffers();
}

bool TOpenGLControl::Showing() const {
  GdkWindow* window = gtk_widget_get_window(Gtk(Handle()));
  if (window == nullptr) return true;
  // GDK keeps the top-level's state from its events: an unmap it did not ask for (the window manager's,
  // or anyone's) is taken as iconified, and a map clears that again. No round trip to the server.
  return (gdk_window_get_state(gdk_window_get_toplevel(window)) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

const platform::ChosenFramebuffer& TOpenGLControl::Framebuffer() const {
  return context_->Chosen();
}

void TOpenGLControl::UpdateViewport() {
  // Before the entry points are resolved, the context's first viewport is its window's whole size.
  if (!AutoResizeViewport || !context_->Created() || platform::gl::glViewport == nullptr) return;
  context_->MakeCurrent();
  // The native window is in device pixels: GTK's size times its window scale (GDK_SCALE).
  const int scale = platform::toolkit::ScaleFactor(Gtk(Handle()));
  platform::gl::glViewport(0, 0, ClientWidth() * scale, ClientHeight() * scale);
}

void TOpenGLControl::OnSizeAllocate(void*, void*, void* control) {
  static_cast<TOpenGLControl*>(control)->UpdateViewport();
}

int TOpenGLControl::OnExpose(void*, void*, void* control) {
  static_cast<TOpenGLControl*>(control)->UpdateViewport();
  return TRUE;
}
