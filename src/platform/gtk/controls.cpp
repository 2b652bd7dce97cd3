// Form, toolbar, toggle box and timer, on either GTK (what differs is in toolkit.h).
#include "platform/gtk/controls.h"

#include <gdk/gdkkeysyms.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/gtk/gtk_widget.h"
#include "platform/gtk/toolkit.h"

using platform::Gtk;
using platform::Native;

namespace {

// Takes the floating reference, so that the control owns one reference of its own.
platform::NativeWidget* Owned(GtkWidget* widget) {
  g_object_ref_sink(widget);
  return Native(widget);
}

// A GtkToggleButton under a type name of its own, with the style the layout assumes for that name only.
GType ToggleBoxType() {
  static const GType type = [] {
    GTypeQuery query;
    g_type_query(GTK_TYPE_TOGGLE_BUTTON, &query);
    const GType registered =
        g_type_register_static_simple(GTK_TYPE_TOGGLE_BUTTON, "TexsceneToggleBox", query.class_size, nullptr,
                                      query.instance_size, nullptr, GTypeFlags{});
    platform::toolkit::StyleToggleBoxes("TexsceneToggleBox");
    return registered;
  }();
  return type;
}

// The timer's source: a timerfd on the monotonic clock (GLib's own), armed for the absolute time the next
// tick is due. NOTE: not GLib's timeouts, which it rounds up to whole milliseconds: the median interval was
// 39.7 to 40.2 ms from run to run, against 40.0 with the timerfd (bench/RESULTS.md). Arms it for `due`.
void Arm(int fd, std::int64_t due) {
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(due / 1'000'000);
  when.it_value.tv_nsec = static_cast<long>(due % 1'000'000 * 1000);
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;  // 0 disarms
  timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr);
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* form = static_cast<TForm*>(data);
  if (form->OnCloseRequest) form->OnCloseRequest();
  return TRUE;  // closing ends the event loop; the form itself is destroyed later, at shutdown
}

// Escape, Ctrl+W, Ctrl+Q: the window manager's close, a delete event for the window.
gboolean OnCloseKey(GtkAccelGroup*, GObject* window, guint, GdkModifierType, gpointer) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
  return TRUE;
}

GtkAllocation Allocation(platform::NativeWidget* widget) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(Gtk(widget), &allocation);
  return allocation;
}

// The screen's font resolution in dots per inch: GTK's gtk-xft-dpi (Xft.dpi of the X resources, or the
// desktop's setting), else the screen's own; 96 when neither is known.
double ScreenFontDpi() {
  gint dpi = -1;
  g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &dpi, nullptr);
  if (dpi > 0) return dpi / 1024.0;
  const double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
  return resolution > 0 ? resolution : 96.0;
}

}  // namespace

TWinControl::TWinControl(platform::NativeWidget* widget) : widget_(widget) {}

TWinControl::~TWinControl() {
  gtk_widget_destroy(Gtk(widget_));
  g_object_unref(Gtk(widget_));
}

void TWinControl::ApplySize() {
  gtk_widget_set_size_request(Gtk(widget_), align_ == TAlign::alNone ? Width : -1,
                              align_ == TAlign::alClient ? -1 : Height);
}

void TWinControl::SetAlign(TAlign align) {
  align_ = align;
  ApplySize();
  GtkWidget* widget = Gtk(widget_);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (parent != nullptr && GTK_IS_BOX(parent)) {
    const gboolean fill = align == TAlign::alClient;
    gtk_box_set_child_packing(GTK_BOX(parent), widget, fill, fill, 0, GTK_PACK_START);
  }
}

void TWinControl::SetParent(TWinControl* parent) {
  GtkWidget* container = Gtk(parent->ChildContainer());
  ApplySize();
  if (GTK_IS_FIXED(container)) {
    gtk_fixed_put(GTK_FIXED(container), Gtk(widget_), Left, Top);
  } else {
    // Form children are stacked from the top; an undocked one keeps its own size until aligned.
    const bool fill = align_ == TAlign::alClient;
    gtk_box_pack_start(GTK_BOX(container), Gtk(widget_), fill, fill, 0);
  }
  gtk_widget_show(Gtk(widget_));
}

int TWinControl::ClientWidth() const {
  return Allocation(widget_).width;
}

int TWinControl::ClientHeight() const {
  return Allocation(widget_).height;
}

void TWinControl::SetAccessibleText(const std::string& name, const std::string& description) {
  AtkObject* accessible = gtk_widget_get_accessible(Gtk(widget_));
  if (!name.empty()) atk_object_set_name(accessible, name.c_str());
  atk_object_set_description(accessible, description.c_str());
}

void TWinControl::SetHint(const std::string& hint) {
  gtk_widget_set_tooltip_text(Gtk(widget_), hint.c_str());
  SetAccessibleText("", hint);
}

// A fixed container, announced as the tool bar it is (a plain one is a "panel").
TToolBar::TToolBar() : TWinControl(Owned(gtk_fixed_new())) {
  atk_object_set_role(gtk_widget_get_accessible(Gtk(Handle())), ATK_ROLE_TOOL_BAR);
}

TToggleBox::TToggleBox() : TWinControl(Owned(GTK_WIDGET(g_object_new(ToggleBoxType(), nullptr)))) {}

TSize TToggleBox::CaptionSize() const {
  GtkWidget* button = Gtk(Handle());
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(button));
  if (label == nullptr || !GTK_IS_LABEL(label)) return {};
  const GtkRequisition natural = platform::toolkit::NaturalSize(button);
  const GtkRequisition text = platform::toolkit::NaturalSize(label);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(label)), &ink, &logical);
  const platform::CaptionExtent across{natural.width - text.width, text.width, ink.x - logical.x, ink.width,
                                       true};
  const platform::CaptionExtent down{natural.height - text.height, text.height, ink.y - logical.y, ink.height,
                                     false};
  const GtkRequisition least = platform::toolkit::MinimumSize(button);
  return {std::max(platform::SizeShowingCaption(across), least.width),
          std::max(platform::SizeShowingCaption(down), least.height)};
}

void TToggleBox::SetCaption(const std::string& caption) {
  gtk_button_set_label(GTK_BUTTON(Handle()), caption.c_str());
}

bool TToggleBox::Checked() const {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Handle())) != FALSE;
}

void TToggleBox::SetChecked(bool checked) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Handle()), checked ? TRUE : FALSE);
}

TTimer::~TTimer() {
  Disable();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled && source_ == 0) {
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
      throw platform::Error("GTK", std::string("cannot create the frame timer: ") + std::strerror(errno));
    schedule_ = platform::TickSchedule(g_get_monotonic_time(), static_cast<std::int64_t>(Interval) * 1000);
    Arm(fd, schedule_.Due());
    // NOTE: below GTK's resize and redraw priorities. A tick that ends after the next grid time has
    // come is followed by that tick at once; at the default priority a machine too slow for the
    // interval would then run ticks on every turn of the loop and starve GTK's layout (idle
    // priority): the window would stop following resizes.
    source_ = g_unix_fd_add_full(
        G_PRIORITY_DEFAULT_IDLE, fd, G_IO_IN,
        [](gint descriptor, GIOCondition, gpointer timer) -> gboolean { return Tick(descriptor, timer); },
        this, nullptr);
    g_source_set_name_by_id(source_, "TTimer");
    fd_ = fd;
  } else if (!enabled) {
    Disable();
  }
}

void TTimer::Disable() noexcept {
  if (source_ == 0) return;
  g_source_remove(source_);
  close(fd_);
  source_ = 0;
}

int TTimer::Tick(int fd, void* data) {
  std::uint64_t expirations = 0;
  // Clears the descriptor's readiness; how many expirations there were does not matter.
  [[maybe_unused]] const ssize_t got = read(fd, &expirations, sizeof expirations);
  auto* timer = static_cast<TTimer*>(data);
  const unsigned source = timer->source_;
  timer->schedule_.Began(g_get_monotonic_time());
  if (timer->OnTimer) timer->OnTimer(timer);
  // The handler may have disabled the timer (and enabled it again, with a source and a grid of its own).
  if (timer->source_ != source) return G_SOURCE_REMOVE;
  // Due times are on the grid, reckoned from the start and not from this tick; read after the handler
  // has ended, so that grid times it ran over by more than an interval are dropped.
  timer->schedule_.Ended(g_get_monotonic_time());
  Arm(fd, timer->schedule_.Due());
  return G_SOURCE_CONTINUE;
}

TForm::TForm(const TFormLayout& layout) : TWinControl(Owned(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
  box_ = Native(platform::toolkit::NewVerticalBox());
  gtk_container_add(GTK_CONTAINER(Handle()), Gtk(box_));
  gtk_widget_show(Gtk(box_));
  deleteHandler_ = g_signal_connect(Gtk(Handle()), "delete-event", G_CALLBACK(OnDeleteEvent), this);
  // Accelerators come before the focused control, which keeps every other key (the toggle Space, Enter).
  GtkAccelGroup* keys = gtk_accel_group_new();
  for (const auto& [key, modifiers] :
       {std::pair{GDK_KEY_Escape, 0}, {GDK_KEY_w, GDK_CONTROL_MASK}, {GDK_KEY_q, GDK_CONTROL_MASK}}) {
    gtk_accel_group_connect(keys, key, GdkModifierType(modifiers), GtkAccelFlags(0),
                            g_cclosure_new(G_CALLBACK(OnCloseKey), nullptr, nullptr));
  }
  gtk_window_add_accel_group(GTK_WINDOW(Handle()), keys);
  g_object_unref(keys);
  ApplyLayout(layout);
}

// The layout as drawn, scaled for the screen's font resolution; the controls made from it; then the
// room their captions need under the theme, measured in place, and the screen's room for the form.
void TForm::ApplyLayout(const TFormLayout& drawn) {
  const TFormLayout scaled = platform::ScaleLayout(drawn, platform::LayoutScaleForDpi(ScreenFontDpi()));
  Name = scaled.name;
  gtk_window_set_title(GTK_WINDOW(Handle()), scaled.caption);

  std::map<std::string, TSize> needs;
  for (const TComponentLayout& item : scaled.components) {
    TComponent* component = nullptr;
    TWinControl* control = nullptr;
    TToggleBox* toggle = nullptr;
    if (item.kind == TComponentLayout::Kind::Timer) {
      auto* timer = CreateComponent<TTimer>();
      timer->Interval = item.interval;
      timer->SetEnabled(item.enabled);
      component = timer;
    } else if (item.kind == TComponentLayout::Kind::ToolBar) {
      auto* toolBar = CreateComponent<TToolBar>();
      toolBar->Caption = item.caption;
      component = control = toolBar;
    } else {
      toggle = CreateComponent<TToggleBox>();
      toggle->SetCaption(item.caption);
      toggle->SetChecked(item.checked);
      component = control = toggle;
    }
    component->Name = item.name;
    if (control != nullptr) {
      control->SetAlign(item.align);
      control->Left = item.left;
      control->Top = item.top;
      control->Width = item.width;
      control->Height = item.height;
      gtk_widget_set_name(Gtk(control->Handle()), item.name);
      auto* parent = item.parent == nullptr || Name == item.parent ? static_cast<TWinControl*>(this)
                                                                   : FindComponent<TWinControl>(item.parent);
      assert(parent != nullptr && "a layout names its parents before their children");
      control->SetParent(parent);
      if (toggle != nullptr) needs[item.name] = toggle->CaptionSize();
    }
  }

  const TFormLayout fitted = platform::GrowToContent(scaled, needs);
  for (const TComponentLayout& item : fitted.components) {
    auto* control = FindComponent<TWinControl>(item.name);
    if (control == nullptr || (control->Width == item.width && control->Height == item.height)) continue;
    control->Width = item.width;
    control->Height = item.height;
    control->ApplySize();
  }
  // On the monitor the form's top left corner is on (or the nearest).
  const GdkRectangle area = platform::toolkit::MonitorArea(fitted.left, fitted.top);
  const TRect placed = platform::PlaceOnScreen({fitted.left, fitted.top, fitted.width, fitted.height},
                                               {area.x, area.y, area.width, area.height});
  Left = placed.left;
  Top = placed.top;
  Width = placed.width;
  Height = placed.height;
  GtkWindow* window = GTK_WINDOW(Handle());
  gtk_window_set_default_size(window, Width, Height);
  gtk_window_move(window, Left, Top);
}

TForm::~TForm() {
  // OnDestroy belongs to the derived form, which is gone by now: only Release raises it.
  OnDestroy = nullptr;
  Release();
}

std::string TForm::Caption() const {
  return gtk_window_get_title(GTK_WINDOW(Handle()));
}

void TForm::Show() {
  gtk_widget_show(Gtk(Handle()));
}

void TForm::Release() {
  if (released_) return;
  released_ = true;
  gtk_widget_hide(Gtk(Handle()));
  if (OnDestroy) OnDestroy(this);
  g_signal_handler_disconnect(Gtk(Handle()), deleteHandler_);
  for (auto& component : components_) component.reset();
  components_.clear();
}
