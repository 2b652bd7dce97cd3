// The OpenGL drawing area on GTK 2: the widget, its window made with the visual the GL context chose
// and a colormap of its own (the rest of the form keeps the screen's default visual), and the events
// that reset the viewport.
#include "platform/gtk/opengl_control.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/error.h"
#include "platform/gl/gl.h"
#include "platform/gl_context.h"
#include "platform/gtk/gtk_widget.h"

using platform::Gtk;
using platform::Native;

namespace {

platform::NativeWidget* NewDrawingArea() {
  GtkWidget* area = gtk_drawing_area_new();
  g_object_ref_sink(area);
  // GL presents its own frames: GTK must neither paint into an off-screen buffer nor clear.
  gtk_widget_set_double_buffered(area, FALSE);
  // Redrawn every frame: for a screen reader an animation (a plain drawing area's role is "unknown").
  atk_object_set_role(gtk_widget_get_accessible(area), ATK_ROLE_ANIMATION);
  return Native(area);
}

// The drawing area as the GL context's host: realised with the visual the context chose and a colormap of
// its own (as a visual other than the screen's default needs), under GDK's error trap.
class AreaHost final : public platform::GLWindowHost {
 public:
  explicit AreaHost(GtkWidget* area) : area_(area) {}

  unsigned long RealizeWithVisual(unsigned long visualId) override {
    GdkVisual* visual =
        gdk_x11_screen_lookup_visual(gtk_widget_get_screen(area_), static_cast<VisualID>(visualId));
    if (visual == nullptr) return None;
    GdkColormap* colormap = gdk_colormap_new(visual, FALSE);
    gtk_widget_set_colormap(area_, colormap);
    g_object_unref(colormap);
    gtk_widget_realize(area_);
    // The X server must not clear the window to a background colour before GL draws.
    gdk_window_set_back_pixmap(gtk_widget_get_window(area_), nullptr, FALSE);
    return GDK_WINDOW_XID(gtk_widget_get_window(area_));
  }
  void Unrealize() override { gtk_widget_unrealize(area_); }
  void PushErrorTrap() override { gdk_error_trap_push(); }
  int PopErrorTrap() override {
    XSync(GDK_SCREEN_XDISPLAY(gtk_widget_get_screen(area_)), False);
    return gdk_error_trap_pop();
  }

 private:
  GtkWidget* area_;
};

}  // namespace

TOpenGLControl::TOpenGLControl() : TWinControl(NewDrawingArea()), context_(platform::CreateGLContext()) {
  GtkWidget* area = Gtk(Handle());
  g_signal_connect_after(area, "size-allocate", G_CALLBACK(&TOpenGLControl::OnSizeAllocate), this);
  g_signal_connect(area, "expose-event", G_CALLBACK(&TOpenGLControl::OnExpose), this);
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
  context_->Create(GDK_SCREEN_XDISPLAY(screen), GDK_SCREEN_XNUMBER(screen), host);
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
  platform::gl::glViewport(0, 0, ClientWidth(), ClientHeight());
}

void TOpenGLControl::OnSizeAllocate(void*, void*, void* control) {
  static_cast<TOpenGLControl*>(control)->UpdateViewport();
}

int TOpenGLControl::OnExpose(void*, void*, void* control) {
  static_cast<TOpenGLControl*>(control)->UpdateViewport();
  return TRUE;
}
