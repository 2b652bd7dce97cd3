// Test support: the height of the program's toolbar under the toolkit's default theme, read from the
// top of the GL area as the program shows it. GTK 2's default theme needs no more than the layout's 26
// pixels; GTK 3's gives a button a minimum size of its own, and the toolbar grows to hold it with the
// layout's margins (layout_test checks the sizes against a plain toggle's).
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "support/build_tree.h"

inline int DefaultThemeToolBar(int areaTop) {
  if (std::string_view(build_tree::Toolkit()) == "gtk2") {
    EXPECT_EQ(areaTop, 26) << "GTK 2's default theme needs no more than the layout's toolbar";
  } else {
    EXPECT_GE(areaTop, 26) << "the toolbar keeps at least the layout's height";
  }
  return areaTop;
}
