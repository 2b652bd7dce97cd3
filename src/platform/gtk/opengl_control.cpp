// The OpenGL drawing area, on either GTK: the widget with the window the back end makes with the visual
// the GL context chose (toolkit.h; the rest of the form keeps the screen's default visual), and the
// events that reset the viewport, in device pixels: a change of the area's size, and the X server's
// exposure of the area's own window.
#include "platform/gtk/opengl_control.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/gl/gl.h"
#include "platform/gl_context.h"
#include "platform/glx/context.h"
#include "platform/gtk/gtk_widget.h"
#include "platform/gtk/toolkit.h"

using platform::Gtk;
using platform::Native;

namespace {

// The drawing area as the GL context's host: realised by the back end with the visual the context
// chose, under GDK's error trap.
class AreaHost final : public platform::GLWindowHost {
 public:
  explicit AreaHost(GtkWidget* area) : area_(area) {}

  std::uintptr_t RealizeWithVisual(unsigned long visualId) override {
    return platform::toolkit::RealizeGLArea(area_, visualId);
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

// The kind of context for the area's window: GDK's windows here are X windows (toolkit.h), so GLX. An
// EGL context for another window system would be chosen here.
std::unique_ptr<platform::GLContext> NewGLContext() {
  return platform::glx::NewContext();
}

platform::NativeWidget* NewDrawingArea() {
  GtkWidget* area = platform::toolkit::NewGLArea();
  g_object_ref_sink(area);
  // Redrawn every frame: for a screen reader an animation (a plain drawing area's role is "unknown").
  atk_object_set_role(gtk_widget_get_accessible(area), ATK_ROLE_ANIMATION);
  return Native(area);
}

}  // namespace

// NOTE: the exposures come from the X server's Expose events for the area's own window, the last of
// each series, not from the toolkit's paint signal: GTK 3 paints the area on every repaint of its
// top-level (at every step of a button's state transition) and both toolkits on a theme change, while
// GTK 3 paints nothing after an exposure of a part it has just drawn itself (a resize's new part).
int TOpenGLControl::OnXEvent(void* xEvent, void*, void* control) {
  const auto* event = static_cast<const XEvent*>(xEvent);
  if (event->type == Expose && event->xexpose.count == 0) {
    static_cast<TOpenGLControl*>(control)->UpdateViewport();
  }
  return GDK_FILTER_CONTINUE;
}

TOpenGLControl::TOpenGLControl() : TWinControl(NewDrawingArea()), context_(NewGLContext()) {
  GtkWidget* area = Gtk(Handle());
  g_signal_connect_after(area, "size-allocate", G_CALLBACK(&TOpenGLControl::OnSizeAllocate), this);
  g_signal_connect(area, platform::toolkit::kPaintSignal, G_CALLBACK(&TOpenGLControl::OnExpose), this);
}

TOpenGLControl::~TOpenGLControl() {
  if (dropIdle_ != 0) g_source_remove(dropIdle_);
  g_signal_handlers_disconnect_by_data(Gtk(Handle()), this);
  if (auto* window = static_cast<GdkWindow*>(watchedWindow_)) {
    gdk_window_remove_filter(window, reinterpret_cast<GdkFilterFunc>(&TOpenGLControl::OnXEvent), this);
    g_object_remove_weak_pointer(G_OBJECT(window), &watchedWindow_);
  }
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
  context_->Create(host, {GDK_SCREEN_XDISPLAY(screen), gdk_x11_screen_get_screen_number(screen)});
  // GL's first viewport is the window's whole size when the context is first made current: an allocation
  // of that same size later (the window's first showing) is no resize.
  const int scale = platform::toolkit::ScaleFactor(area);
  viewportSet_ = true;
  viewportWidth_ = ClientWidth() * scale;
  viewportHeight_ = ClientHeight() * scale;
  GdkWindow* window = gtk_widget_get_window(area);
  watchedWindow_ = window;
  g_object_add_weak_pointer(G_OBJECT(window), &watchedWindow_);
  gdk_window_add_filter(window, reinterpret_cast<GdkFilterFunc>(&TOpenGLControl::OnXEvent), this);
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

void TOpenGLControl::UpdateViewport() {
  // Before the entry points are resolved, the context's first viewport is its window's whole size.
  if (!AutoResizeViewport || !context_->Created() || platform::gl::glViewport == nullptr) return;
  context_->MakeCurrent();
  // The native window is in device pixels: GTK's size times its window scale (GDK_SCALE).
  const int scale = platform::toolkit::ScaleFactor(Gtk(Handle()));
  viewportSet_ = true;
  viewportWidth_ = ClientWidth() * scale;
  viewportHeight_ = ClientHeight() * scale;
  platform::gl::glViewport(0, 0, viewportWidth_, viewportHeight_);
}

void TOpenGLControl::OnSizeAllocate(void* widget, void* allocation, void* control) {
  auto* self = static_cast<TOpenGLControl*>(control);
  // NOTE: GTK 3 allocates the whole window again at every step of a button's state transition, at the
  // same sizes: only a change of the area's size in device pixels is a resize.
  const auto* size = static_cast<const GtkAllocation*>(allocation);
  const int scale = platform::toolkit::ScaleFactor(static_cast<GtkWidget*>(widget));
  if (self->viewportSet_ && size->width * scale == self->viewportWidth_ &&
      size->height * scale == self->viewportHeight_)
    return;
  self->UpdateViewport();
}

// GL presents its own frames: nothing for the toolkit to paint.
int TOpenGLControl::OnExpose(void*, void*, void*) {
  return TRUE;
}

void TOpenGLControl::AcceptFileDrops(FilesDroppedEvent handler) {
  GtkWidget* area = Gtk(Handle());
  if (!filesDropped_) {
    // Motion: GTK answers each position by the targets and actions below. Drop: it asks for the data and
    // ends the exchange once it is here. No highlight: GTK would draw it over the GL frames.
    // NOTE: the list is text/uri-list alone, not gtk_drag_dest_add_uri_targets: GTK 3's adds the document
    // portal's types, and asking for them connects to the session bus, which D-Bus then starts when
    // there is none, and which outlives the program.
    static GtkTargetEntry uriList = {const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(area, static_cast<GtkDestDefaults>(GTK_DEST_DEFAULT_MOTION | GTK_DEST_DEFAULT_DROP),
                      &uriList, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-received", G_CALLBACK(&TOpenGLControl::OnDragDataReceived), this);
  }
  filesDropped_ = std::move(handler);
}

void TOpenGLControl::OnDragDataReceived(void*, void*, int x, int y, void* data, unsigned, unsigned,
                                        void* control) {
  auto* self = static_cast<TOpenGLControl*>(control);
  gchar** uris = gtk_selection_data_get_uris(static_cast<GtkSelectionData*>(data));
  Drop drop{{}, x, y};
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* host = nullptr;
    gchar* file = g_filename_from_uri(*uri, &host, nullptr);
    // A file URI may name another machine's file ("file://other/..."): not one we can open.
    const bool here = host == nullptr || *host == '\0' || g_strcmp0(host, "localhost") == 0 ||
                      g_strcmp0(host, g_get_host_name()) == 0;
    drop.items.push_back({file != nullptr && here ? file : "", *uri});
    g_free(file);
    g_free(host);
  }
  g_strfreev(uris);
  if (drop.items.empty()) return;
  // Delivered once GTK has finished the exchange (it does so when this handler returns): loading a
  // picture may take a while or show the message box, and the source waits for the end meanwhile.
  self->drop_ = std::move(drop);
  if (self->dropIdle_ == 0) self->dropIdle_ = g_idle_add(&TOpenGLControl::DeliverDrop, self);
}

int TOpenGLControl::DeliverDrop(void* control) {
  auto* self = static_cast<TOpenGLControl*>(control);
  self->dropIdle_ = 0;
  const Drop drop = std::move(self->drop_);
  self->drop_ = {};
  if (self->filesDropped_) self->filesDropped_(drop.items, drop.x, drop.y);
  return G_SOURCE_REMOVE;
}
