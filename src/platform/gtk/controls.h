// The controls on GTK: components owned by their form, the form built from its layout, the toolbar,
// the toggle box and the timer. No GTK type appears here (the widget is an opaque handle).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/form_layout.h"
#include "platform/gtk/tick_schedule.h"

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

class TComponent : public TObject {
 public:
  std::string Name;
};

namespace platform {
struct NativeWidget;  // opaque handle to the toolkit's widget; only the platform layer looks inside
}  // namespace platform

// A component with a widget on screen. It holds its own reference to the widget, so components can be
// destroyed in any order, whatever their parents.
class TWinControl : public TComponent {
 public:
  ~TWinControl() override;

  // Puts the control into `parent`: stacked from the top (alTop), filling the rest (alClient), or
  // placed at Left/Top (alNone, toolbar children).
  void SetParent(TWinControl* parent);
  // Alignment takes effect at once, also for a control that already has its parent.
  void SetAlign(TAlign align);
  int Left = 0;
  int Top = 0;
  // The size asked for; after the window is laid out, ClientWidth/ClientHeight give the actual one.
  int Width = 0;
  int Height = 0;
  int ClientWidth() const;
  int ClientHeight() const;
  void ApplySize();  // asks the toolkit for Width/Height, as far as the alignment leaves them

  // What a screen reader says of the control besides its role: its name (unless empty: a caption is one
  // already) and a description. SetHint sets the tooltip and, with it, the description.
  void SetAccessibleText(const std::string& name, const std::string& description);
  void SetHint(const std::string& hint);

  platform::NativeWidget* Handle() const { return widget_; }

 protected:
  explicit TWinControl(platform::NativeWidget* widget);
  // The widget that children are put into (the control's own widget unless it wraps a container).
  virtual platform::NativeWidget* ChildContainer() const { return widget_; }

 private:
  platform::NativeWidget* widget_;
  TAlign align_ = TAlign::alNone;
};

class TToolBar : public TWinControl {
 public:
  TToolBar();
  std::string Caption;  // kept, not displayed
};

class TToggleBox : public TWinControl {
 public:
  TToggleBox();
  void SetCaption(const std::string& caption);
  // The smallest size that shows the caption's ink whole under the current theme and font resolution,
  // and no smaller than the toolkit would give it anyway (the theme's minimum).
  TSize CaptionSize() const;
  bool Checked() const;
  void SetChecked(bool checked);
};

// Ticks on TickSchedule's grid from the moment it is enabled, delivered by the event loop below the
// toolkit's resize and redraw work, never re-entrantly (not even when OnTimer runs a nested loop).
class TTimer : public TComponent {
 public:
  ~TTimer() override;
  unsigned Interval = 1000;  // milliseconds; read when the timer is enabled
  TNotifyEvent OnTimer;
  bool Enabled() const { return source_ != 0; }
  void SetEnabled(bool enabled);
  // The grid (GLib's monotonic clock) while enabled; a seam for timer_test, which checks the ticks on it.
  const platform::TickSchedule& Schedule() const { return schedule_; }

 private:
  static int Tick(int fd, void* timer);
  void Disable() noexcept;  // what SetEnabled(false) does; never throws, so the destructor calls it
  unsigned source_ = 0;     // GLib's id of the source that polls the timer's descriptor fd_
  int fd_ = -1;
  platform::TickSchedule schedule_{0, 0};
};

class TForm : public TWinControl {
 public:
  explicit TForm(const TFormLayout& layout);
  ~TForm() override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

  // Creates a component owned by the form; the form destroys it with itself, in creation order.
  template <class T>
  T* CreateComponent() {
    auto component = std::make_unique<T>();
    T* raw = component.get();
    components_.push_back(std::move(component));
    return raw;
  }
  template <class T>
  T* FindComponent(const std::string& name) const {
    for (const auto& component : components_) {
      if (component->Name == name) return dynamic_cast<T*>(component.get());
    }
    return nullptr;
  }

  std::string Caption() const;
  void Show();
  std::function<void()> OnCloseRequest;  // the user asks to close; the window stays until Release

  // Shutdown: hide the window, raise OnDestroy, then destroy the components in creation order.
  // Runs once; the destructor runs it, without OnDestroy, if nobody did.
  void Release();

 protected:
  platform::NativeWidget* ChildContainer() const override { return box_; }

 private:
  void ApplyLayout(const TFormLayout& layout);
  platform::NativeWidget* box_;
  std::vector<std::unique_ptr<TComponent>> components_;
  bool released_ = false;
  unsigned long deleteHandler_ = 0;
};
