// The OpenGL drawing area: a child control with its own GL context (platform::GLContext), made with its
// native window on the first MakeCurrent. The control is the GTK side only: the context takes the
// framebuffer, has the control make the window with its visual and does the rest.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/controls.h"

namespace platform {
class GLContext;

// One item of a drop: the file on this computer it names, and the URI it came as. `fileName` is empty
// for a URI that names no local file (another scheme, another host).
struct DroppedItem {
  std::string fileName;
  std::string uri;
};
}  // namespace platform

class TOpenGLControl : public TWinControl {
 public:
  TOpenGLControl();
  ~TOpenGLControl() override;

  // When true, every resize and every exposure of the control's window makes the context current and
  // sets the viewport to the control's full size; a paint does nothing else.
  bool AutoResizeViewport = false;

  // Makes the control's context current, creating and realising the native window and the context
  // first when they do not exist yet. Throws platform::Error when they cannot be made.
  void MakeCurrent();
  void SwapBuffers();
  // Whether a frame drawn now would reach the screen: false while the window is iconified or was
  // unmapped after it had been shown (as a window manager iconifies it). Before the first show it is
  // true: the form is drawn into as soon as it exists.
  bool Showing() const;

  // Takes files dropped on the control from now on (XDND through the toolkit's drag-and-drop: the
  // text/uri-list that file managers send; copied only, so a source never deletes its file after a
  // "move"). `handler` gets the items and the drop point in the control's pixels from the top left, on
  // the main loop after the exchange has ended: between ticks, never inside one.
  using FilesDroppedEvent =
      std::function<void(const std::vector<platform::DroppedItem>& items, int x, int y)>;
  void AcceptFileDrops(FilesDroppedEvent handler);

 private:
  struct Drop {
    std::vector<platform::DroppedItem> items;
    int x = 0, y = 0;
  };
  static void OnDragDataReceived(void* widget, void* context, int x, int y, void* data, unsigned info,
                                 unsigned time, void* control);
  static int DeliverDrop(void* control);
  static void OnSizeAllocate(void* widget, void* allocation, void* control);
  static int OnExpose(void* widget, void* event, void* control);
  static int OnXEvent(void* xEvent, void* event, void* control);
  void CreateContext();
  void UpdateViewport();
  std::unique_ptr<platform::GLContext> context_;
  // The size the viewport was last set to, in device pixels; a resize is a change of it.
  bool viewportSet_ = false;
  int viewportWidth_ = 0, viewportHeight_ = 0;
  // The area's window (a GdkWindow), whose X events are watched once the context exists; null when it
  // is gone.
  void* watchedWindow_ = nullptr;
  FilesDroppedEvent filesDropped_;
  Drop drop_;              // the last drop received, until it is delivered
  unsigned dropIdle_ = 0;  // GLib's id of the source that delivers it; 0: none pending
};
