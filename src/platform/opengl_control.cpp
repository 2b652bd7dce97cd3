// The OpenGL drawing area on GTK 2 and GLX. GLX is reached through the GL library's handle
// (gl_library), never linked, so that a machine without libGL gets a clear message instead of a
// loader failure.
#include "platform/opengl_control.h"

#include <GL/glx.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/error.h"
#include "platform/gl_library.h"
#include "platform/gtk_widget.h"

using platform::Gtk;

namespace {

NativeWidget* NewDrawingArea() {
  GtkWidget* area = gtk_drawing_area_new();
  g_object_ref_sink(area);
  // GL presents its own frames: GTK must neither paint into an off-screen buffer nor clear.
  gtk_widget_set_double_buffered(area, FALSE);
  return reinterpret_cast<NativeWidget*>(area);
}

// The framebuffer every drawing area asks for. Anything not listed must be exactly zero too; see
// IsExactMatch.
const int kFramebufferAttributes[] = {
    GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
    GLX_DOUBLEBUFFER, True, GLX_RED_SIZE,      8,              GLX_GREEN_SIZE,  8,
    GLX_BLUE_SIZE,    8,    GLX_ALPHA_SIZE,    0,              GLX_DEPTH_SIZE,  24,
    GLX_STENCIL_SIZE, 0,    GLX_AUX_BUFFERS,   0,              GLX_SAMPLE_BUFFERS, 0,
    None};

}  // namespace

// GLX entry points, the display, and what the control made with them.
struct TOpenGLControl::Glx {
  decltype(&glXQueryExtension) queryExtension = nullptr;
  decltype(&glXChooseFBConfig) chooseFBConfig = nullptr;
  decltype(&glXGetFBConfigAttrib) getFBConfigAttrib = nullptr;
  decltype(&glXGetVisualFromFBConfig) getVisualFromFBConfig = nullptr;
  decltype(&glXCreateNewContext) createNewContext = nullptr;
  decltype(&glXMakeCurrent) makeCurrent = nullptr;
  decltype(&glXSwapBuffers) swapBuffers = nullptr;
  decltype(&glXDestroyContext) destroyContext = nullptr;
  decltype(&glXGetCurrentContext) getCurrentContext = nullptr;
  void (*viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;

  Display* display = nullptr;
  GLXFBConfig config = nullptr;
  GLXContext context = nullptr;

  void LoadEntryPoints();
  int Attribute(GLXFBConfig candidate, int attribute) const;
  bool IsExactMatch(GLXFBConfig candidate) const;
  void ChooseConfig(GtkWidget* area);
  void CreateContext();
};

void TOpenGLControl::Glx::LoadEntryPoints() {
  if (makeCurrent != nullptr) return;
  bool complete = true;
  auto load = [&complete](auto& pointer, const char* name) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(gl_library::Symbol(name));
    complete = complete && pointer != nullptr;
  };
  load(queryExtension, "glXQueryExtension");
  load(chooseFBConfig, "glXChooseFBConfig");
  load(getFBConfigAttrib, "glXGetFBConfigAttrib");
  load(getVisualFromFBConfig, "glXGetVisualFromFBConfig");
  load(createNewContext, "glXCreateNewContext");
  load(swapBuffers, "glXSwapBuffers");
  load(destroyContext, "glXDestroyContext");
  load(getCurrentContext, "glXGetCurrentContext");
  load(viewport, "glViewport");
  load(makeCurrent, "glXMakeCurrent");
  if (!complete) {
    makeCurrent = nullptr;
    throw PlatformError("GLX", "the OpenGL library libGL.so.1 could not be loaded");
  }
}

int TOpenGLControl::Glx::Attribute(GLXFBConfig candidate, int attribute) const {
  int value = 0;
  getFBConfigAttrib(display, candidate, attribute, &value);
  return value;
}

bool TOpenGLControl::Glx::IsExactMatch(GLXFBConfig candidate) const {
  return Attribute(candidate, GLX_DOUBLEBUFFER) == True && Attribute(candidate, GLX_RED_SIZE) == 8 &&
         Attribute(candidate, GLX_GREEN_SIZE) == 8 && Attribute(candidate, GLX_BLUE_SIZE) == 8 &&
         Attribute(candidate, GLX_ALPHA_SIZE) == 0 && Attribute(candidate, GLX_DEPTH_SIZE) == 24 &&
         Attribute(candidate, GLX_STENCIL_SIZE) == 0 && Attribute(candidate, GLX_AUX_BUFFERS) == 0 &&
         Attribute(candidate, GLX_SAMPLE_BUFFERS) == 0 && Attribute(candidate, GLX_VISUAL_ID) != 0;
}

void TOpenGLControl::Glx::ChooseConfig(GtkWidget* area) {
  GdkScreen* screen = gtk_widget_get_screen(area);
  display = GDK_SCREEN_XDISPLAY(screen);
  int errorBase = 0;
  int eventBase = 0;
  if (!queryExtension(display, &errorBase, &eventBase)) {
    throw PlatformError("GLX", "the X server has no GLX extension");
  }
  int count = 0;
  GLXFBConfig* configs =
      chooseFBConfig(display, GDK_SCREEN_XNUMBER(screen), kFramebufferAttributes, &count);
  for (int i = 0; i < count && config == nullptr; ++i) {
    if (IsExactMatch(configs[i])) config = configs[i];
  }
  if (configs != nullptr) XFree(configs);
  if (config == nullptr) {
    throw PlatformError("GLX",
                        "no visual with double-buffered RGB 8-8-8, no alpha, 24-bit depth, no stencil, "
                        "no multisampling");
  }

  XVisualInfo* info = getVisualFromFBConfig(display, config);
  GdkVisual* visual = info != nullptr ? gdk_x11_screen_lookup_visual(screen, info->visualid) : nullptr;
  if (info != nullptr) XFree(info);
  if (visual == nullptr) {
    throw PlatformError("GLX", "the chosen framebuffer configuration has no usable X visual");
  }
  GdkColormap* colormap = gdk_colormap_new(visual, FALSE);
  gtk_widget_set_colormap(area, colormap);
  g_object_unref(colormap);
}

void TOpenGLControl::Glx::CreateContext() {
  // A failed context creation is reported by the X server as an asynchronous error; trap it instead
  // of letting the default handler end the process.
  gdk_error_trap_push();
  context = createNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
  XSync(display, False);
  const int error = gdk_error_trap_pop();
  if (context == nullptr || error != 0) {
    if (context != nullptr) destroyContext(display, context);
    context = nullptr;
    throw PlatformError("GLX", "could not create an OpenGL context (X error " + std::to_string(error) + ")");
  }
}

TOpenGLControl::TOpenGLControl() : TWinControl(NewDrawingArea()), glx_(std::make_unique<Glx>()) {
  GtkWidget* area = Gtk(Handle());
  g_signal_connect_after(area, "size-allocate", G_CALLBACK(&TOpenGLControl::OnSizeAllocate), this);
  g_signal_connect(area, "expose-event", G_CALLBACK(&TOpenGLControl::OnExpose), this);
}

TOpenGLControl::~TOpenGLControl() {
  g_signal_handlers_disconnect_by_data(Gtk(Handle()), this);
  if (glx_->context != nullptr) {
    if (glx_->getCurrentContext() == glx_->context) glx_->makeCurrent(glx_->display, None, nullptr);
    glx_->destroyContext(glx_->display, glx_->context);
  }
}

void TOpenGLControl::MakeCurrent() {
  GtkWidget* area = Gtk(Handle());
  if (glx_->context == nullptr) {
    glx_->LoadEntryPoints();
    if (gtk_widget_get_realized(area)) {
      throw PlatformError("GLX", "the drawing area was realised before its visual was chosen");
    }
    if (gtk_widget_get_toplevel(area) == area || gtk_widget_get_parent(area) == nullptr) {
      throw PlatformError("GTK", "the drawing area has no parent window");
    }
    glx_->ChooseConfig(area);
    gtk_widget_realize(area);
    // The X server must not clear the window to a background colour before GL draws.
    gdk_window_set_back_pixmap(gtk_widget_get_window(area), nullptr, FALSE);
    glx_->CreateContext();
  }
  glx_->makeCurrent(glx_->display, GDK_WINDOW_XID(gtk_widget_get_window(area)), glx_->context);
}

void TOpenGLControl::SwapBuffers() {
  GtkWidget* area = Gtk(Handle());
  if (glx_->context != nullptr) glx_->swapBuffers(glx_->display, GDK_WINDOW_XID(gtk_widget_get_window(area)));
}

TPixelFormat TOpenGLControl::PixelFormat() const {
  TPixelFormat format;
  if (glx_->config == nullptr) return format;
  const Glx& g = *glx_;
  format.doubleBuffer = g.Attribute(g.config, GLX_DOUBLEBUFFER) == True;
  format.rgba = (g.Attribute(g.config, GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0;
  format.redBits = g.Attribute(g.config, GLX_RED_SIZE);
  format.greenBits = g.Attribute(g.config, GLX_GREEN_SIZE);
  format.blueBits = g.Attribute(g.config, GLX_BLUE_SIZE);
  format.alphaBits = g.Attribute(g.config, GLX_ALPHA_SIZE);
  format.depthBits = g.Attribute(g.config, GLX_DEPTH_SIZE);
  format.stencilBits = g.Attribute(g.config, GLX_STENCIL_SIZE);
  format.auxBuffers = g.Attribute(g.config, GLX_AUX_BUFFERS);
  format.samples = g.Attribute(g.config, GLX_SAMPLES);
  return format;
}

void TOpenGLControl::UpdateViewport() {
  if (!AutoResizeViewport || glx_->context == nullptr) return;
  GtkWidget* area = Gtk(Handle());
  glx_->makeCurrent(glx_->display, GDK_WINDOW_XID(gtk_widget_get_window(area)), glx_->context);
  GtkAllocation allocation;
  gtk_widget_get_allocation(area, &allocation);
  glx_->viewport(0, 0, allocation.width, allocation.height);
}

void TOpenGLControl::OnSizeAllocate(void*, void*, void* control) {
  static_cast<TOpenGLControl*>(control)->UpdateViewport();
}

int TOpenGLControl::OnExpose(void*, void*, void* control) {
  static_cast<TOpenGLControl*>(control)->UpdateViewport();
  return TRUE;
}
