// Form, toolbar, toggle box and timer on GTK 2.
#include "platform/controls.h"

#include <gtk/gtk.h>

#include <cassert>

#include "platform/gtk_widget.h"

using platform::Gtk;
using platform::Native;

namespace {

// Takes the floating reference, so that the control owns one reference of its own.
NativeWidget* Owned(GtkWidget* widget) {
  g_object_ref_sink(widget);
  return Native(widget);
}

}  // namespace

// --- TWinControl -------------------------------------------------------------------------------------

TWinControl::TWinControl(NativeWidget* widget) : widget_(widget) {}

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
  GtkAllocation allocation;
  gtk_widget_get_allocation(Gtk(widget_), &allocation);
  return allocation.width;
}

int TWinControl::ClientHeight() const {
  GtkAllocation allocation;
  gtk_widget_get_allocation(Gtk(widget_), &allocation);
  return allocation.height;
}

// --- TToolBar ----------------------------------------------------------------------------------------

TToolBar::TToolBar() : TWinControl(Owned(gtk_fixed_new())) {}

// --- TToggleBox --------------------------------------------------------------------------------------

TToggleBox::TToggleBox() : TWinControl(Owned(gtk_toggle_button_new())) {}

void TToggleBox::SetCaption(const std::string& caption) {
  gtk_button_set_label(GTK_BUTTON(Handle()), caption.c_str());
}

bool TToggleBox::Checked() const {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Handle())) != FALSE;
}

void TToggleBox::SetChecked(bool checked) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Handle()), checked ? TRUE : FALSE);
}

// --- TTimer ------------------------------------------------------------------------------------------

TTimer::~TTimer() { SetEnabled(false); }

void TTimer::SetEnabled(bool enabled) {
  if (enabled && source_ == 0) {
    // NOTE: below GTK's resize and redraw priorities. GLib re-arms a timeout from the time its
    // dispatch began, so a tick that takes longer than the interval is due again at once; at the
    // default priority it would then run on every turn of the loop and starve GTK's layout (idle
    // priority): on a slow machine the window would stop following resizes.
    source_ = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, Interval, reinterpret_cast<GSourceFunc>(&TTimer::Tick),
                                 this, nullptr);
  } else if (!enabled && source_ != 0) {
    g_source_remove(source_);
    source_ = 0;
  }
}

int TTimer::Tick(void* data) {
  auto* timer = static_cast<TTimer*>(data);
  // A handler that runs a nested main loop must not receive the next tick inside this one.
  if (!timer->inTick_ && timer->OnTimer) {
    timer->inTick_ = true;
    timer->OnTimer(timer);
    timer->inTick_ = false;
  }
  return G_SOURCE_CONTINUE;
}

// --- TForm -------------------------------------------------------------------------------------------

namespace {

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* form = static_cast<TForm*>(data);
  if (form->OnCloseRequest) form->OnCloseRequest();
  return TRUE;  // closing ends the event loop; the form itself is destroyed later, at shutdown
}

}  // namespace

TForm::TForm(const TFormLayout& layout) : TWinControl(Owned(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
  box_ = Native(gtk_vbox_new(FALSE, 0));
  gtk_container_add(GTK_CONTAINER(Handle()), Gtk(box_));
  gtk_widget_show(Gtk(box_));
  deleteHandler_ = g_signal_connect(Gtk(Handle()), "delete-event", G_CALLBACK(OnDeleteEvent), this);
  ApplyLayout(layout);
}

void TForm::ApplyLayout(const TFormLayout& layout) {
  Name = layout.name;
  Left = layout.left;
  Top = layout.top;
  Width = layout.width;
  Height = layout.height;
  GtkWindow* window = GTK_WINDOW(Handle());
  gtk_window_set_title(window, layout.caption);
  gtk_window_set_default_size(window, Width, Height);
  gtk_window_move(window, Left, Top);

  for (const TComponentLayout& item : layout.components) {
    TComponent* component = nullptr;
    TWinControl* control = nullptr;
    switch (item.kind) {
      case TComponentLayout::Kind::Timer: {
        auto* timer = CreateComponent<TTimer>();
        timer->Interval = item.interval;
        timer->SetEnabled(item.flag);
        component = timer;
        break;
      }
      case TComponentLayout::Kind::ToolBar: {
        auto* toolBar = CreateComponent<TToolBar>();
        toolBar->Caption = item.caption;
        component = control = toolBar;
        break;
      }
      case TComponentLayout::Kind::ToggleBox: {
        auto* toggle = CreateComponent<TToggleBox>();
        toggle->SetCaption(item.caption);
        toggle->SetChecked(item.flag);
        component = control = toggle;
        break;
      }
    }
    component->Name = item.name;
    if (control != nullptr) {
      control->SetAlign(item.align);
      control->Left = item.left;
      control->Top = item.top;
      control->Width = item.width;
      control->Height = item.height;
      gtk_widget_set_name(Gtk(control->Handle()), item.name);
      auto* parent = item.parent == nullptr || Name == item.parent
                         ? static_cast<TWinControl*>(this)
                         : FindComponent<TWinControl>(item.parent);
      assert(parent != nullptr && "a layout names its parents before their children");
      control->SetParent(parent);
    }
  }
}

TForm::~TForm() {
  // OnDestroy belongs to the derived form, which is gone by now: only Release raises it.
  OnDestroy = nullptr;
  Release();
}

std::string TForm::Caption() const { return gtk_window_get_title(GTK_WINDOW(Handle())); }

void TForm::Show() { gtk_widget_show(Gtk(Handle())); }

void TForm::Release() {
  if (released_) return;
  released_ = true;
  gtk_widget_hide(Gtk(Handle()));
  if (OnDestroy) OnDestroy(this);
  g_signal_handler_disconnect(Gtk(Handle()), deleteHandler_);
  for (auto& component : components_) component.reset();
  components_.clear();
}
