// The OpenGL drawing area on GTK 2 and GLX. GLX is reached through the table of glx_functions,
// resolved from the GL library at the first MakeCurrent, never linked, so that a machine without libGL
// gets a clear message instead of a loader failure. The framebuffer is the screen's configuration
// closest to the request (framebuffer_choice); the area's window gets that configuration's visual and
// a colormap of its own, while the rest of the form keeps the screen's default visual.
#include "platform/opengl_control.h"

#include <GL/glx.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/framebuffer_choice.h"
#include "platform/glx_framebuffer_configs.h"
#include "platform/glx_functions.h"
#include "platform/gtk_widget.h"
#include "platform/x_errors.h"

using platform::Gtk;
using platform::Native;

namespace {

NativeWidget* NewDrawingArea() {
  GtkWidget* area = gtk_drawing_area_new();
  g_object_ref_sink(area);
  // GL presents its own frames: GTK must neither paint into an off-screen buffer nor clear.
  gtk_widget_set_double_buffered(area, FALSE);
  return Native(area);
}

// X errors of the set-up requests, collected by GDK's trap instead of ending the process. Pop() waits
// until the server has answered everything sent so far.
class SetUpErrorTrap {
 public:
  explicit SetUpErrorTrap(Display* display) : display_(display) { gdk_error_trap_push(); }
  ~SetUpErrorTrap() {
    if (!popped_) Pop();
  }
  SetUpErrorTrap(const SetUpErrorTrap&) = delete;
  SetUpErrorTrap& operator=(const SetUpErrorTrap&) = delete;
  int Pop() {
    popped_ = true;
    XSync(display_, False);
    return gdk_error_trap_pop();
  }

 private:
  Display* display_;
  bool popped_ = false;
};

}  // namespace

// The display and what the control made on it.
struct TOpenGLControl::Glx {
  Display* display = nullptr;
  GLXFBConfig config = nullptr;
  platform::FramebufferConfig chosen;
  GLXContext context = nullptr;

  // The screen's usable configurations, and their indices closest first.
  platform::UsableFramebufferConfigs candidates;
  std::vector<std::size_t> order;

  void ReadConfigs(GtkWidget* area);
  bool UseVisual(GtkWidget* area, const platform::FramebufferConfig& c) const;
  std::optional<std::string> TryConfig(GtkWidget* area, std::size_t index);
  void SetUp(GtkWidget* area);
};

void TOpenGLControl::Glx::ReadConfigs(GtkWidget* area) {
  GdkScreen* screen = gtk_widget_get_screen(area);
  display = GDK_SCREEN_XDISPLAY(screen);
  int errorBase = 0;
  int eventBase = 0;
  if (!glx::glXQueryExtension(display, &errorBase, &eventBase)) {
    throw PlatformError("GLX", "the X server has no GLX extension");
  }
  candidates = platform::ReadUsableFramebufferConfigs(
      display, GDK_SCREEN_XNUMBER(screen),
      platform::GlxConfigQueries{glx::glXGetFBConfigs, glx::glXGetFBConfigAttrib});
  order = platform::RankFramebufferConfigs(candidates.configs);
  if (order.empty()) {
    throw PlatformError("GLX",
                        "none of the screen's " + std::to_string(candidates.screenCount) +
                            " framebuffer configurations is a double-buffered TrueColor RGBA one with a "
                            "depth buffer for windows");
  }
}

// Gives the area's (unrealised) window the configuration's visual; false when GDK does not know it.
bool TOpenGLControl::Glx::UseVisual(GtkWidget* area, const platform::FramebufferConfig& c) const {
  GdkVisual* visual =
      gdk_x11_screen_lookup_visual(gtk_widget_get_screen(area), static_cast<VisualID>(c.visualId));
  if (visual == nullptr) return false;
  // A visual other than the screen's default (the depth-32 one of a 16-bit screen) needs a colormap
  // of its own; the area's window is then made with both.
  GdkColormap* colormap = gdk_colormap_new(visual, FALSE);
  gtk_widget_set_colormap(area, colormap);
  g_object_unref(colormap);
  return true;
}

// Realises the area with one configuration's visual and makes a context of it current. Returns what
// went wrong, with the area unrealised and no context left; nullopt when the context is current.
std::optional<std::string> TOpenGLControl::Glx::TryConfig(GtkWidget* area, std::size_t index) {
  const platform::FramebufferConfig& c = candidates.configs[index];
  if (!UseVisual(area, c)) return std::string("the chosen framebuffer configuration has no usable X visual");
  SetUpErrorTrap trap(display);
  gtk_widget_realize(area);
  // The X server must not clear the window to a background colour before GL draws.
  gdk_window_set_back_pixmap(gtk_widget_get_window(area), nullptr, FALSE);
  context = glx::glXCreateNewContext(display, candidates.handles[index], GLX_RGBA_TYPE, nullptr, True);
  const bool current =
      context != nullptr &&
      glx::glXMakeCurrent(display, GDK_WINDOW_XID(gtk_widget_get_window(area)), context) == True;
  const int error = trap.Pop();
  if (context != nullptr && error == 0 && current) {
    config = candidates.handles[index];
    chosen = c;
    return std::nullopt;
  }
  const std::string reason = error != 0 ? " (" + platform::XErrorText(display, error) + ")" : "";
  const bool created = context != nullptr;
  // Undone under a trap of its own: the window may never have been made (BadMatch), and destroying it
  // then fails as well.
  SetUpErrorTrap undo(display);
  if (context != nullptr) {
    glx::glXMakeCurrent(display, None, nullptr);
    glx::glXDestroyContext(display, context);
    context = nullptr;
  }
  gtk_widget_unrealize(area);
  undo.Pop();
  return created ? "could not make the OpenGL context current" + reason
                 : "could not create an OpenGL context" + reason;
}

// NOTE: a configuration the server lists may still fail to make a window or a current context (a 16-bit
// Xinerama server's depth-24 visuals give BadMatch); the next one in rank order is tried then. The
// first failure is the one reported when none works.
void TOpenGLControl::Glx::SetUp(GtkWidget* area) {
  ReadConfigs(area);
  std::optional<std::string> firstFailure;
  for (std::size_t index : order) {
    const std::optional<std::string> failure = TryConfig(area, index);
    if (!failure) return;
    if (!firstFailure) firstFailure = failure;
  }
  throw PlatformError("GLX", *firstFailure);
}

TOpenGLControl::TOpenGLControl() : TWinControl(NewDrawingArea()), glx_(std::make_unique<Glx>()) {
  GtkWidget* area = Gtk(Handle());
  g_signal_connect_after(area, "size-allocate", G_CALLBACK(&TOpenGLControl::OnSizeAllocate), this);
  g_signal_connect(area, "expose-event", G_CALLBACK(&TOpenGLControl::OnExpose), this);
}

TOpenGLControl::~TOpenGLControl() {
  g_signal_handlers_disconnect_by_data(Gtk(Handle()), this);
  if (glx_->context != nullptr) {
    if (glx::glXGetCurrentContext() == glx_->context) glx::glXMakeCurrent(glx_->display, None, nullptr);
    glx::glXDestroyContext(glx_->display, glx_->context);
  }
}

void TOpenGLControl::MakeCurrent() {
  GtkWidget* area = Gtk(Handle());
  if (glx_->context == nullptr) {
    glx::ResolveGLXFunctions();
    if (gtk_widget_get_realized(area)) {
      throw PlatformError("GLX", "the drawing area was realised before its visual was chosen");
    }
    if (gtk_widget_get_toplevel(area) == area || gtk_widget_get_parent(area) == nullptr) {
      throw PlatformError("GTK", "the drawing area has no parent window");
    }
    glx_->SetUp(area);
    return;
  }
  glx::glXMakeCurrent(glx_->display, GDK_WINDOW_XID(gtk_widget_get_window(area)), glx_->context);
}

void TOpenGLControl::SwapBuffers() {
  GtkWidget* area = Gtk(Handle());
  if (glx_->context != nullptr)
    glx::glXSwapBuffers(glx_->display, GDK_WINDOW_XID(gtk_widget_get_window(area)));
}

TPixelFormat TOpenGLControl::PixelFormat() const {
  TPixelFormat format;
  if (glx_->config == nullptr) return format;
  const platform::FramebufferConfig& c = glx_->chosen;
  format.doubleBuffer = c.doubleBuffer;
  format.rgba = c.rgba;
  format.redBits = c.red;
  format.greenBits = c.green;
  format.blueBits = c.blue;
  format.alphaBits = c.alpha;
  format.depthBits = c.depth;
  format.stencilBits = c.stencil;
  format.auxBuffers = c.auxBuffers;
  format.samples = c.samples;
  format.visualDepth = c.visualDepth;
  return format;
}

void TOpenGLControl::UpdateViewport() {
  if (!AutoResizeViewport || glx_->context == nullptr) return;
  GtkWidget* area = Gtk(Handle());
  glx::glXMakeCurrent(glx_->display, GDK_WINDOW_XID(gtk_widget_get_window(area)), glx_->context);
  GtkAllocation allocation;
  gtk_widget_get_allocation(area, &allocation);
  glx::glViewport(0, 0, allocation.width, allocation.height);
}

void TOpenGLControl::OnSizeAllocate(void*, void*, void* control) {
  static_cast<TOpenGLControl*>(control)->UpdateViewport();
}

int TOpenGLControl::OnExpose(void*, void*, void* control) {
  static_cast<TOpenGLControl*>(control)->UpdateViewport();
  return TRUE;
}
