// Fitting the form's layout to its screen: scale, growth to the captions, placement. Pure functions.
#include "platform/gtk/form_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

double LayoutScaleForDpi(double dpi) {
  if (!(dpi >= 120.0)) return 1.0;
  return std::round(dpi / 96.0 * 4.0) / 4.0;
}

TFormLayout ScaleLayout(const TFormLayout& layout, double factor) {
  const auto scaled = [factor](int value) { return static_cast<int>(std::lround(value * factor)); };
  TFormLayout result = layout;
  result.left = scaled(layout.left);
  result.top = scaled(layout.top);
  result.width = scaled(layout.width);
  result.height = scaled(layout.height);
  for (TComponentLayout& item : result.components) {
    item.left = scaled(item.left);
    item.top = scaled(item.top);
    item.width = scaled(item.width);
    item.height = scaled(item.height);
  }
  return result;
}

int SizeShowingCaption(const CaptionExtent& e) {
  // Ink outside the logical extent is cut in a label given its natural size too: not asked for.
  const int inkStart = std::clamp(e.inkStart, 0, e.logical);
  const int inkEnd = std::clamp(e.inkStart + e.inkSize, inkStart, e.logical);
  if (e.clampToStart) return inkEnd + e.chrome;  // cut at the end only
  // Centred, a label c short loses ceil(c / 2) at its start and floor(c / 2) at its end.
  return e.logical - std::min(2 * inkStart, 2 * (e.logical - inkEnd) + 1) + e.chrome;
}

namespace {

TComponentLayout* Find(TFormLayout& layout, const char* name) {
  if (name == nullptr) return nullptr;
  for (TComponentLayout& item : layout.components) {
    if (std::strcmp(item.name, name) == 0) return &item;
  }
  return nullptr;
}

}  // namespace

TFormLayout GrowToContent(const TFormLayout& layout, const std::map<std::string, TSize>& needs) {
  TFormLayout result = layout;
  // Children come after their parents in a layout: walking backwards, a parent grown by one child is
  // seen after all of its children have grown.
  for (auto item = result.components.rbegin(); item != result.components.rend(); ++item) {
    const auto need = needs.find(item->name);
    if (need == needs.end()) continue;
    const TComponentLayout before = *item;
    item->width = std::max(item->width, need->second.width);
    item->height = std::max(item->height, need->second.height);
    TComponentLayout* parent = Find(result, item->parent);
    if (parent == nullptr) continue;
    const TComponentLayout* parentBefore = &layout.components[parent - result.components.data()];
    // The margin kept after the child is the one before it at most: the rest is free room, not margin.
    const int rightMargin = std::min(parentBefore->width - (before.left + before.width), before.left);
    const int bottomMargin = std::min(parentBefore->height - (before.top + before.height), before.top);
    parent->width = std::max(parent->width, item->left + item->width + std::max(rightMargin, 0));
    parent->height = std::max(parent->height, item->top + item->height + std::max(bottomMargin, 0));
  }
  return result;
}

TRect PlaceOnScreen(const TRect& form, const TRect& screen) {
  TRect placed = form;
  placed.width = std::min(form.width, screen.width);
  placed.height = std::min(form.height, screen.height);
  placed.left = std::clamp(form.left, screen.left, screen.left + screen.width - placed.width);
  placed.top = std::clamp(form.top, screen.top, screen.top + screen.height - placed.height);
  return placed;
}

}  // namespace platform
