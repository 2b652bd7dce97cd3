// The form's layout as data, applied before the form's OnCreate, and the pure steps that fit it to the
// screen: the scale for the font resolution, the room the captions need, the screen's size. No toolkit
// type here; the form (controls.cpp) measures and applies.
#pragma once

#include <map>
#include <string>
#include <vector>

enum class TAlign { alNone, alTop, alClient };

// One component of a layout, written with designated initialisers; a field a kind does not use keeps
// its default.
struct TComponentLayout {
  enum class Kind { Timer, ToolBar, ToggleBox };
  Kind kind;
  const char* name;
  const char* parent = nullptr;  // name of the parent control; null for the form itself or non-visual ones
  TAlign align = TAlign::alNone;
  int left = 0, top = 0, width = 0, height = 0;
  const char* caption = "";
  bool checked = false;   // toggle box only
  bool enabled = false;   // timer only
  unsigned interval = 0;  // timer only
};

struct TFormLayout {
  const char* name;
  const char* caption;
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<TComponentLayout> components;
};

struct TSize {
  int width = 0, height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

struct TRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

namespace platform {

// Layouts are drawn for 96 dpi. From 120 dpi on, the factor is dpi / 96 to the nearest quarter (1.25 at
// 120, 1.5 at 144, 2 at 192); below, 1: a screen that states only its physical size (90 to 110 dpi on
// ordinary monitors, 100 on Xvfb) keeps the layout as drawn.
double LayoutScaleForDpi(double dpi);

// Every position and size of the form and its components times `factor`, rounded to whole pixels.
TFormLayout ScaleLayout(const TFormLayout& layout, double factor);

// One direction of a caption inside a button: GTK gives the label the button's size less `chrome`
// (the theme's border) and centres its `logical` extent there, rounding down; `inkStart`/`inkSize`
// is where the text's pixels lie within that extent. `clampToStart`: an under-sized label keeps its
// start in view (GTK does so across, not down).
struct CaptionExtent {
  int chrome = 0;
  int logical = 0;
  int inkStart = 0;
  int inkSize = 0;
  bool clampToStart = false;
};
// The smallest button size in that direction with no row or column of the text's pixels cut.
int SizeShowingCaption(const CaptionExtent& extent);

// The layout with each control named in `needs` grown to at least that size, and each parent grown
// with it where the child would not fit, keeping the margin after the child (no wider than the one
// before it). The form keeps its size: a docked control that grows takes room from the one that fills.
TFormLayout GrowToContent(const TFormLayout& layout, const std::map<std::string, TSize>& needs);

// The form's place and size so that it lies on `screen`: no larger than the screen, moved no further
// than it needs to be; with room enough it stays where the layout puts it.
TRect PlaceOnScreen(const TRect& form, const TRect& screen);

}  // namespace platform
