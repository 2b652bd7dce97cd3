// The OpenGL drawing area, on either GTK: the widget with the window the back end makes with the visual
// the GL context chose (toolkit.h; the rest of the form keeps the screen's default visual), and the
// events that reset the viewport, in device pixels.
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

// The drawing area as the GL context's host: realised by the back end with the visual the context
// chose, under GDK's error trap.
class AreaHost final : public platform::GLWindowHost {
 public:
  explicit AreaHost(GtkWidget* area) : area_(area) {}

  unsigned long RealizeWithVisual(unsigned long visualId) override {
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

platform::NativeWidget* NewDrawingArea() {
  GtkWidget* area = platform::toolkit::NewGLArea();
  g_object_ref_sink(area);
  // Redrawn every frame: for a screen reader an animation (a plain drawing area's role is "unknown").
  atk_object_set_role(gtk_widget_get_accessible(area), ATK_ROLE_ANIMATION);
  return Native(area);
}

}  // namespace

TOpenGLControl::TOpenGLControl() : TWinControl(NewDrawingArea()), context_(platform::CreateGLContext()) {
  GtkWidget* area = Gtk(Handle());
  g_signal_connect_after(area, "size-allocate", G_CALLBACK(&TOpenGLControl::OnSizeAllocate), this);
  g_signal_connect(area, platform::toolkit::kPaintSignal, G_CALLBACK(&TOpenGLControl::OnExpose), this);
}

TOpenGLControl::~TOpenGLControl() {
  if (dropIdle_ != 0) g_source_remove(dropIdle_);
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
